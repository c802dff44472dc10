#ifndef PROPERTYPRESET_H
#define PROPERTYPRESET_H

#include "propertystructdynamic.h"

class PropertyDescriptionPreset;
class PropertyString;

// A named, reusable set of values of one preset type: the members "name" and "data", the latter
// made from the preset description's member descriptions. The description is not owned and may
// be null (no data members).
class PropertyPreset : public PropertyStructDynamic
{
public:
    PropertyPreset(GProject *project, PropertyDescriptionPreset *description);
    ~PropertyPreset() override;

    void accept(PropertyVisitor *visitor) override;

    PropertyString *nameProperty() const;
    PropertyStruct *data() const;
    PropertyDescriptionPreset *description() const { return m_description; }
    bool hasName() const;

private:
    PropertyDescriptionPreset *m_description;
};

#endif
