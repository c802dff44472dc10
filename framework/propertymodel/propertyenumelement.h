#ifndef PROPERTYENUMELEMENT_H
#define PROPERTYENUMELEMENT_H

#include <QString>

// One element of an enumeration: a shown text, a name by which it is looked up, and an integer
// that the model carries along without ever reading it.
class PropertyEnumElement
{
public:
    PropertyEnumElement() = default;
    PropertyEnumElement(const QString &text, const QString &name, int value = -1)
        : m_text(text), m_name(name), m_value(value)
    {
    }

    QString text() const { return m_text; }
    QString name() const { return m_name; }
    int value() const { return m_value; }

    // The integer takes no part: two elements with the same texts are the same element.
    bool operator==(const PropertyEnumElement &other) const
    {
        return m_text == other.m_text && m_name == other.m_name;
    }
    bool operator!=(const PropertyEnumElement &other) const { return !(*this == other); }

private:
    QString m_text;
    QString m_name;
    int m_value = -1;
};

#endif
