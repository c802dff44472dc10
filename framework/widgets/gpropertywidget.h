#pragma once

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>

// Connects the notify signal of the source's named property to the receiver's slot (a slot
// signature in normalized form, such as "setValue(bool)"), once. A property without notify
// signal, a missing slot or arguments that do not fit are logged at CRIT and connect nothing.
void connectPropertyToSlot(QObject *source, const char *propertyName, QObject *receiver,
                           const char *slot);

// Mix-in of the input widgets that mirror one named property of a model object. The widget
// keeps a guarded pointer to the bound object, so it writes back only while that object lives;
// the object stays its owner's. The property name is kept as passed (a string literal in
// practice), not copied.
class GPropertyWidget
{
public:
    virtual void bindProperty(QObject *object, const char *propertyName, bool writeOnly) = 0;

    QObject *boundObject() const { return m_boundObject; }
    const char *boundPropertyName() const { return m_propertyName; }

protected:
    GPropertyWidget() = default;
    // Only ever destroyed as a base of a widget, never through this interface.
    ~GPropertyWidget() = default;

    // Records the binding; unless writeOnly, shows the property's value once through the
    // receiver's value slot and follows its notify signal from then on.
    template <typename T>
    void bindProperty(QObject *object, const char *propertyName, QObject *receiver,
                      const char *valueSlot, bool writeOnly)
    {
        m_boundObject = object;
        m_propertyName = propertyName;
        if (writeOnly)
            return;
        T value = readProperty<T>(object, propertyName);
        const QMetaObject *meta = receiver->metaObject();
        const int index = meta->indexOfMethod(valueSlot);
        if (index >= 0) {
            meta->method(index).invoke(receiver, Qt::DirectConnection,
                                       QGenericArgument(QMetaType::fromType<T>().name(), &value));
        }
        connectPropertyToSlot(object, propertyName, receiver, valueSlot);
    }

    // The property converted to T; T's default for an unknown property or one that does not
    // convert.
    template <typename T>
    static T readProperty(QObject *object, const char *propertyName)
    {
        if (!object)
            return T();
        QVariant value = object->property(propertyName);
        if (value.metaType() == QMetaType::fromType<T>())
            return value.value<T>();
        if (!value.isValid() || !value.convert(QMetaType::fromType<T>()))
            return T();
        return value.value<T>();
    }

    bool isBoundObjectAlive() const { return !m_boundObject.isNull(); }

    // Writes the value to the bound property while the bound object lives; false otherwise.
    bool writeBoundProperty(const QVariant &value)
    {
        if (m_boundObject.isNull() || !m_propertyName)
            return false;
        m_boundObject->setProperty(m_propertyName, value);
        return true;
    }

    QPointer<QObject> m_boundObject;
    const char *m_propertyName = nullptr;
};
