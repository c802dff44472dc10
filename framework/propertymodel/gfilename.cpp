/*
 * Registers GFileName and its QString conversions with Qt's meta-type system.
 */
#include "gfilename.h"

int GFileName::registerMetaType()
{
    // The static's initialiser runs once, even with concurrent callers, so no converter is
    // registered twice.
    static const int id = [] {
        const int type = qRegisterMetaType<GFileName>("GFileName");
        QMetaType::registerConverter<GFileName, QString>(&GFileName::toString);
        QMetaType::registerConverter<QString, GFileName>(
                [](const QString &path) { return GFileName(path); });
        return type;
    }();
    return id;
}
