/*
 * Builds a preset as a dynamic structure with two fixed members, its name and a nested structure
 * of values. The accessors look these members up by name at each call.
 */
#include "propertypreset.h"

#include "propertydescription.h"
#include "propertyvalues.h"
#include "propertyvisitor.h"

#include <memory>

namespace {

QList<PropertyDescription *> memberDescriptions(const PropertyDescriptionPreset *description)
{
    return description ? description->descriptions() : QList<PropertyDescription *>();
}

} // namespace

PropertyPreset::PropertyPreset(GProject *project, PropertyDescriptionPreset *description)
    : PropertyStructDynamic(project, {}), m_description(description)
{
    addProperty(QStringLiteral("name"), new PropertyString(project, QString()));
    // The unique_ptr deletes the structure if adding it throws. It lets go only after the add has
    // succeeded, since from then on the preset owns it.
    std::unique_ptr<PropertyStructDynamic> data(
        new PropertyStructDynamic(project, memberDescriptions(description)));
    addProperty(QStringLiteral("data"), data.get());
    data.release();
}

PropertyPreset::~PropertyPreset() = default;

void PropertyPreset::accept(PropertyVisitor *visitor)
{
    visitor->visitPreset(this);
}

PropertyString *PropertyPreset::nameProperty() const
{
    // The typed lookup throws instead of returning null, so callers use the result without a test.
    return property<PropertyString>(QStringLiteral("name"));
}

PropertyStruct *PropertyPreset::data() const
{
    return property<PropertyStruct>(QStringLiteral("data"));
}

bool PropertyPreset::hasName() const
{
    return !nameProperty()->value().isEmpty();
}
