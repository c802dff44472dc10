#ifndef PROPERTYDESCRIPTION_H
#define PROPERTYDESCRIPTION_H

#include "gfilename.h"
#include "propertyenumelement.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVector3D>

class PropertyDescriptionVisitor;

class PropertyDescriptionVisitorAcceptor
{
public:
    virtual void accept(PropertyDescriptionVisitor *visitor) = 0;

protected:
    ~PropertyDescriptionVisitorAcceptor() = default;
};

// The schema of one property: its member name, the label editors show and a tool tip. Built by
// the application; properties made from a description keep pointing to it, so it outlives them.
class PropertyDescription : public PropertyDescriptionVisitorAcceptor
{
public:
    PropertyDescription(const QString &name, const QString &label, const QString &toolTip);
    virtual ~PropertyDescription();

    QString name() const { return m_name; }
    QString label() const { return m_label; }
    QString toolTip() const { return m_toolTip; }

private:
    QString m_name;
    QString m_label;
    QString m_toolTip;
};

// A value description: the initial value of every property made from it. accept is defined for
// each value type the model describes.
template<typename T>
class PropertyDescriptionT : public PropertyDescription
{
public:
    PropertyDescriptionT(const QString &name, const QString &label, const QString &toolTip,
                         const T &defaultValue)
        : PropertyDescription(name, label, toolTip), m_defaultValue(defaultValue)
    {
    }

    void accept(PropertyDescriptionVisitor *visitor) override;
    T defaultValue() const { return m_defaultValue; }
    virtual void setDefaultValue(T value) { m_defaultValue = std::move(value); }

private:
    T m_defaultValue;
};

template<> void PropertyDescriptionT<QColor>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<QVector3D>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<QSizeF>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<GFileName>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<bool>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<QString>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<double>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<quint64>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<quint32>::accept(PropertyDescriptionVisitor *visitor);
template<> void PropertyDescriptionT<qint32>::accept(PropertyDescriptionVisitor *visitor);
// Only ever the base of PropertyDescriptionEnum, whose accept replaces this one.
template<> void PropertyDescriptionT<PropertyEnumElement>::accept(PropertyDescriptionVisitor *visitor);

// Points also carry the range and precision an editor offers.
template<>
class PropertyDescriptionT<QPointF> : public PropertyDescription
{
public:
    PropertyDescriptionT(const QString &name, const QString &label, const QString &toolTip,
                         const QPointF &defaultValue,
                         const QPointF &minimum = QPointF(-1000000.0, -1000000.0),
                         const QPointF &maximum = QPointF(1000000.0, 1000000.0), int decimals = 2);

    void accept(PropertyDescriptionVisitor *visitor) override;
    QPointF defaultValue() const { return m_defaultValue; }
    virtual void setDefaultValue(QPointF value) { m_defaultValue = value; }

    QPointF minimum() const { return m_minimum; }
    QPointF maximum() const { return m_maximum; }
    int decimals() const { return m_decimals; }

private:
    QPointF m_defaultValue;
    QPointF m_minimum;
    QPointF m_maximum;
    int m_decimals;
};

class PropertyDescriptionEnum : public PropertyDescriptionT<PropertyEnumElement>
{
public:
    // A default element with an empty name is not an element of the list.
    PropertyDescriptionEnum(const QString &name, const QString &label, const QString &toolTip,
                            const PropertyEnumElement &defaultElement);

    void accept(PropertyDescriptionVisitor *visitor) override;

    void addElement(const PropertyEnumElement &element);
    void addElement(const QString &text, const QString &name);
    QList<PropertyEnumElement> elements() const { return m_elements; }
    PropertyEnumElement element(const QString &name) const;
    void setDefaultElement(const QString &name);

private:
    QList<PropertyEnumElement> m_elements;
};

class PropertyDescriptionPreset;

// A reference to a preset of the named preset type; the preset description is not owned.
class PropertyDescriptionReference : public PropertyDescription
{
public:
    PropertyDescriptionReference(PropertyDescriptionPreset *presetDescription, const QString &name,
                                 const QString &label, const QString &toolTip);

    void accept(PropertyDescriptionVisitor *visitor) override;
    PropertyDescriptionPreset *presetDescription() const { return m_presetDescription; }

private:
    PropertyDescriptionPreset *m_presetDescription;
};

// A preset type: a type name and the ordered member descriptions of its presets' data, which it
// owns.
class PropertyDescriptionPreset : public PropertyDescription
{
public:
    PropertyDescriptionPreset(const QString &typeName, const QString &toolTip);
    ~PropertyDescriptionPreset() override;
    PropertyDescriptionPreset(const PropertyDescriptionPreset &) = delete;
    PropertyDescriptionPreset &operator=(const PropertyDescriptionPreset &) = delete;

    void accept(PropertyDescriptionVisitor *visitor) override;

    QString typeName() const { return m_typeName; }
    QList<PropertyDescription *> descriptions() const { return m_descriptions; }
    void addDescription(PropertyDescription *description);
    PropertyDescription *description(const QString &name) const;

private:
    QString m_typeName;
    QList<PropertyDescription *> m_descriptions;
    QHash<QString, PropertyDescription *> m_index;
};

// Dispatch over the description kinds; every operation does nothing unless overridden.
class PropertyDescriptionVisitor
{
public:
    virtual ~PropertyDescriptionVisitor();

    virtual void visitColor(PropertyDescriptionT<QColor> *description);
    virtual void visitVector3D(PropertyDescriptionT<QVector3D> *description);
    virtual void visitSizeF(PropertyDescriptionT<QSizeF> *description);
    virtual void visitPointF(PropertyDescriptionT<QPointF> *description);
    virtual void visitPreset(PropertyDescriptionPreset *description);
    virtual void visitFilename(PropertyDescriptionT<GFileName> *description);
    virtual void visitReference(PropertyDescriptionReference *description);
    virtual void visitEnum(PropertyDescriptionEnum *description);
    virtual void visitBool(PropertyDescriptionT<bool> *description);
    virtual void visitString(PropertyDescriptionT<QString> *description);
    virtual void visitDouble(PropertyDescriptionT<double> *description);
    virtual void visitUnsignedLongLong(PropertyDescriptionT<quint64> *description);
    virtual void visitUnsignedInt(PropertyDescriptionT<quint32> *description);
    virtual void visitInt(PropertyDescriptionT<qint32> *description);
};

#endif
