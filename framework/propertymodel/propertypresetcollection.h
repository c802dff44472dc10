#ifndef PROPERTYPRESETCOLLECTION_H
#define PROPERTYPRESETCOLLECTION_H

#include "propertylistt.h"
#include "propertypreset.h"

#include <QStringList>

// The presets of one preset type, in the order they were added. Its checking add keeps names
// non-empty and unique; renaming a preset later is not watched. The description is not owned.
class PropertyPresetCollection : public PropertyListT<PropertyPreset>
{
public:
    // Throws when no preset description is given: a collection without a type could not name
    // its presets' type anywhere.
    PropertyPresetCollection(GProject *project, PropertyDescriptionPreset *description);
    ~PropertyPresetCollection() override;

    using PropertyListT<PropertyPreset>::add;
    void accept(PropertyVisitor *visitor) override;
    // An empty undo text becomes "Add <type> <name>".
    void add(Property *item, const QString &undoText) override;
    void add(PropertyPreset *preset, const QString &undoText);

    PropertyDescriptionPreset *description() const { return m_description; }
    QString typeName() const;
    bool contains(const QString &name) const;
    QSharedPointer<PropertyPreset> preset(const QString &name) const;
    QStringList presetNames() const;
    // One undo step per removed preset; an empty undo text becomes "Remove <type> <name>".
    void removePreset(const QString &name, const QString &undoText);

private:
    PropertyDescriptionPreset *m_description;
};

// The project's list of collections holds one collection per preset type in its checking adds:
// an empty collection of the same type is replaced, a filled one refused.
template<>
void PropertyListT<PropertyPresetCollection>::addWithoutUndo(Property *item);
template<>
void PropertyListT<PropertyPresetCollection>::add(PropertyPresetCollection *item,
                                                   const QString &undoText);
template<>
QString PropertyListT<PropertyPresetCollection>::tagForItem(const Property *item) const;

#endif
