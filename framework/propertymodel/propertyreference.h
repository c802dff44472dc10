#ifndef PROPERTYREFERENCE_H
#define PROPERTYREFERENCE_H

#include "propertypreset.h"
#include "propertyt.h"

#include <QSharedPointer>

class PropertyDescriptionReference;

// Points to a preset of the type its description names; it starts with a fresh, unnamed preset
// of that type. Never comparable, so a container holding one never compares equal.
class PropertyReference : public PropertyT<QSharedPointer<PropertyPreset>>
{
public:
    // Throws when the description names no preset type, or one whose presets would hold
    // references leading back to it: such a preset could never be made.
    PropertyReference(GProject *project, PropertyDescriptionReference *description);
    ~PropertyReference() override;

    void accept(PropertyVisitor *visitor) override;
    bool isComparable() const override;
    void setValue(const QSharedPointer<PropertyPreset> &value, const QString &undoText) override;

    PropertyDescriptionReference *description() const { return m_description; }

private:
    PropertyDescriptionReference *m_description;
};

#endif
