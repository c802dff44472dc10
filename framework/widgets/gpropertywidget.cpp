/*
 * Looks up a property's notify signal and a slot by name at run time and connects them. Either
 * lookup may fail and leave its QMetaMethod invalid, so a single test before connecting covers
 * null arguments, unknown names and unfitting signatures.
 */
#include "gpropertywidget.h"

#include "glogstream.h"

#include <QMetaProperty>

void connectPropertyToSlot(QObject *source, const char *propertyName, QObject *receiver,
                           const char *slot)
{
    QMetaMethod signal;
    if (source && propertyName) {
        const int index = source->metaObject()->indexOfProperty(propertyName);
        if (index >= 0) {
            const QMetaProperty property = source->metaObject()->property(index);
            if (property.hasNotifySignal())
                signal = property.notifySignal();
        }
    }
    QMetaMethod method;
    if (receiver && slot) {
        const int index = receiver->metaObject()->indexOfMethod(slot);
        if (index >= 0)
            method = receiver->metaObject()->method(index);
    }
    if (!signal.isValid() || !method.isValid() || !QMetaObject::checkConnectArgs(signal, method)) {
        G_CRIT(Q_FUNC_INFO) << "connection to property " << propertyName << " failed.";
        // Asking Qt to connect the pair anyway would only add its own warning line.
        return;
    }
    // UniqueConnection keeps a repeated binding of the same pair from calling the slot twice per
    // change.
    QObject::connect(source, signal, receiver, method, Qt::UniqueConnection);
}
