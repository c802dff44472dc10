#pragma once

#include <QObject>
#include <QPointer>

// Mix-in of the input widgets that mirror one named property of a model object; the widget
// owns the binding, the bound object stays its owner's.
class GPropertyWidget
{
public:
    virtual void bindProperty(QObject *object, const char *propertyName, bool writeOnly) = 0;

protected:
    GPropertyWidget() = default;
    // Only ever destroyed as a base of a widget, never through this interface.
    ~GPropertyWidget() = default;

    QPointer<QObject> m_boundObject;
    const char *m_propertyName = nullptr;
};
