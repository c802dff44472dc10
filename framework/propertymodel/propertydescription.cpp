/*
 * Implements the schema objects from which properties are made, and the double dispatch over them.
 * A caller hands a visitor to accept, and the concrete kind passes itself on to its own visit
 * method, so code can treat the kinds differently without casts. Enum descriptions also keep an
 * ordered list of elements, while preset descriptions own their member descriptions and hold them
 * both in order and in a hash by name. Lookups by name throw ErrorDoesNotExist when nothing
 * matches instead of returning a null or empty result.
 */
#include "propertydescription.h"

#include "error.h"

#include <QCoreApplication>

PropertyDescription::PropertyDescription(const QString &name, const QString &label,
                                         const QString &toolTip)
    : m_name(name), m_label(label), m_toolTip(toolTip)
{
}

PropertyDescription::~PropertyDescription() = default;

// Each value type needs its own accept, because the template has no general body. A new type takes
// a declaration in the header, so that no other file instantiates the general form, a definition
// here and a visit method to call.
template<> void PropertyDescriptionT<QColor>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitColor(this);
}

template<> void PropertyDescriptionT<QVector3D>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitVector3D(this);
}

template<> void PropertyDescriptionT<QSizeF>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitSizeF(this);
}

template<> void PropertyDescriptionT<GFileName>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitFilename(this);
}

template<> void PropertyDescriptionT<bool>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitBool(this);
}

template<> void PropertyDescriptionT<QString>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitString(this);
}

template<> void PropertyDescriptionT<double>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitDouble(this);
}

template<> void PropertyDescriptionT<quint64>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitUnsignedLongLong(this);
}

template<> void PropertyDescriptionT<quint32>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitUnsignedInt(this);
}

template<> void PropertyDescriptionT<qint32>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitInt(this);
}

// The body is empty but needed: the base class's virtual table refers to it, even though enum
// descriptions dispatch through their own override.
template<> void PropertyDescriptionT<PropertyEnumElement>::accept(PropertyDescriptionVisitor *)
{
}

// The QPointF version is a full specialisation of the class, so its members are defined without
// the template<> prefix used above.
PropertyDescriptionT<QPointF>::PropertyDescriptionT(const QString &name, const QString &label,
                                                    const QString &toolTip,
                                                    const QPointF &defaultValue,
                                                    const QPointF &minimum, const QPointF &maximum,
                                                    int decimals)
    : PropertyDescription(name, label, toolTip), m_defaultValue(defaultValue), m_minimum(minimum),
      m_maximum(maximum), m_decimals(decimals)
{
}

void PropertyDescriptionT<QPointF>::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitPointF(this);
}

PropertyDescriptionEnum::PropertyDescriptionEnum(const QString &name, const QString &label,
                                                 const QString &toolTip,
                                                 const PropertyEnumElement &defaultElement)
    : PropertyDescriptionT<PropertyEnumElement>(name, label, toolTip, defaultElement)
{
    // A named default becomes the first element: with default "a" and a later addElement("B", "b")
    // the order is a, b.
    if (!defaultElement.name().isEmpty())
        m_elements.append(defaultElement);
}

void PropertyDescriptionEnum::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitEnum(this);
}

// Names are not compared with those already in the list; if two elements share a name, element()
// returns the earlier one.
void PropertyDescriptionEnum::addElement(const PropertyEnumElement &element)
{
    m_elements.append(element);
}

void PropertyDescriptionEnum::addElement(const QString &text, const QString &name)
{
    m_elements.append(PropertyEnumElement(text, name));
}

PropertyEnumElement PropertyDescriptionEnum::element(const QString &name) const
{
    for (const PropertyEnumElement &candidate : m_elements) {
        if (candidate.name() == name)
            return candidate;
    }
    // The parameter hides the name() method, so this-> is needed to get the name of the enum
    // itself.
    throw ErrorDoesNotExist(QStringLiteral("Enumeration type '%1' does not have '%2' element")
                                .arg(this->name(), name));
}

// The name is looked up first, so an unknown one throws and leaves the old default in place.
// Elements must therefore be added before one of them is made the default.
void PropertyDescriptionEnum::setDefaultElement(const QString &name)
{
    setDefaultValue(element(name));
}

PropertyDescriptionReference::PropertyDescriptionReference(
    PropertyDescriptionPreset *presetDescription, const QString &name, const QString &label,
    const QString &toolTip)
    : PropertyDescription(name, label, toolTip), m_presetDescription(presetDescription)
{
}

void PropertyDescriptionReference::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitReference(this);
}

// The inherited name and label stay empty; a preset type is identified by its type name.
PropertyDescriptionPreset::PropertyDescriptionPreset(const QString &typeName,
                                                     const QString &toolTip)
    : PropertyDescription(QString(), QString(), toolTip), m_typeName(typeName)
{
}

PropertyDescriptionPreset::~PropertyDescriptionPreset()
{
    // The index holds the same pointers as the list, so deleting through the list alone frees each
    // description once.
    qDeleteAll(m_descriptions);
}

// Visits only the preset itself; a visitor that wants the members must walk descriptions() on its
// own.
void PropertyDescriptionPreset::accept(PropertyDescriptionVisitor *visitor)
{
    visitor->visitPreset(this);
}

// Takes ownership on success. If the name is already taken it throws before anything is stored, so
// the description still belongs to the caller.
void PropertyDescriptionPreset::addDescription(PropertyDescription *description)
{
    if (m_index.contains(description->name()))
        throw ErrorAlreadyExists(
            QCoreApplication::translate("PropertyDescription",
                                        "property '%1' already exists in preset '%2'")
                .arg(description->name(), m_typeName));
    // The list keeps the order and the index serves lookups by name; both must be updated
    // together.
    m_descriptions.append(description);
    m_index.insert(description->name(), description);
}

PropertyDescription *PropertyDescriptionPreset::description(const QString &name) const
{
    // QHash::value gives a null pointer for a missing key. Null is never stored, since
    // addDescription dereferences its argument, so null here means the name is unknown.
    PropertyDescription *found = m_index.value(name);
    if (!found)
        throw ErrorDoesNotExist(
            QCoreApplication::translate("PropertyDescription",
                                        "property '%1' does not exist in preset '%2'")
                .arg(name, m_typeName));
    return found;
}

PropertyDescriptionVisitor::~PropertyDescriptionVisitor() = default;

// A visitor that does not override a kind skips it silently, so adding a kind here causes no
// compile error in existing visitors.
void PropertyDescriptionVisitor::visitColor(PropertyDescriptionT<QColor> *) {}
void PropertyDescriptionVisitor::visitVector3D(PropertyDescriptionT<QVector3D> *) {}
void PropertyDescriptionVisitor::visitSizeF(PropertyDescriptionT<QSizeF> *) {}
void PropertyDescriptionVisitor::visitPointF(PropertyDescriptionT<QPointF> *) {}
void PropertyDescriptionVisitor::visitPreset(PropertyDescriptionPreset *) {}
void PropertyDescriptionVisitor::visitFilename(PropertyDescriptionT<GFileName> *) {}
void PropertyDescriptionVisitor::visitReference(PropertyDescriptionReference *) {}
void PropertyDescriptionVisitor::visitEnum(PropertyDescriptionEnum *) {}
void PropertyDescriptionVisitor::visitBool(PropertyDescriptionT<bool> *) {}
void PropertyDescriptionVisitor::visitString(PropertyDescriptionT<QString> *) {}
void PropertyDescriptionVisitor::visitDouble(PropertyDescriptionT<double> *) {}
void PropertyDescriptionVisitor::visitUnsignedLongLong(PropertyDescriptionT<quint64> *) {}
void PropertyDescriptionVisitor::visitUnsignedInt(PropertyDescriptionT<quint32> *) {}
void PropertyDescriptionVisitor::visitInt(PropertyDescriptionT<qint32> *) {}
