#ifndef PROPERTYENUM_H
#define PROPERTYENUM_H

#include "propertydescription.h"
#include "propertyt.h"

// An enumeration value: only the elements its description lists are accepted, read afresh at
// every set, so an element added later is accepted at once. The description is not owned.
class PropertyEnum : public PropertyT<PropertyEnumElement>
{
public:
    PropertyEnum(GProject *project, PropertyDescriptionEnum *description);
    ~PropertyEnum() override;

    void accept(PropertyVisitor *visitor) override;
    void setValue(const PropertyEnumElement &value, const QString &undoText) override;

    PropertyDescriptionEnum *description() const { return m_description; }

private:
    PropertyDescriptionEnum *m_description;
};

#endif
