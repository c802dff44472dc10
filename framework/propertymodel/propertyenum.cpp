/*
 * An enum property that starts with its description's default and accepts only elements of that
 * description.
 */
#include "propertyenum.h"

#include "error.h"
#include "propertyvisitor.h"

PropertyEnum::PropertyEnum(GProject *project, PropertyDescriptionEnum *description)
    : PropertyT(project, description->defaultValue()), m_description(description)
{
}

PropertyEnum::~PropertyEnum() = default;

void PropertyEnum::accept(PropertyVisitor *visitor)
{
    visitor->visitEnum(this);
}

void PropertyEnum::setValue(const PropertyEnumElement &value, const QString &undoText)
{
    // Checked before the base class is called, so a rejected value throws and leaves the property
    // unchanged.
    if (!m_description->elements().contains(value))
        throw ErrorTypeConflict(QStringLiteral("%1 (%2) is not an element of enum %3")
                                    .arg(value.name(), value.text(), m_description->name()));
    PropertyT::setValue(value, undoText);
}
