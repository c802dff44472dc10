/*
 * Looks after the presets of one type and after the list that holds such collections. Adding a
 * preset by plain pointer with an undo text passes the class, name and duplicate checks before the
 * list takes ownership. Lookups walk the items in list order, read each preset's current name and
 * skip items of another class. The specialisations at the end serve the outer list: they make room
 * for a new collection of the same type and derive its tag from the type name.
 */
#include "propertypresetcollection.h"

#include "error.h"
#include "propertydescription.h"
#include "propertyvalues.h"
#include "propertyvisitor.h"

#include <QCoreApplication>

namespace {

QString presetName(const PropertyPreset *preset)
{
    return preset->nameProperty()->value();
}

QString translated(const char *text)
{
    return QCoreApplication::translate("PropertyPresetCollection", text);
}

} // namespace

PropertyPresetCollection::PropertyPresetCollection(GProject *project,
                                                   PropertyDescriptionPreset *description)
    : PropertyListT<PropertyPreset>(project, false, QStringLiteral("preset")),
      m_description(description)
{
    // Tested once here, because typeName reads the description without a test of its own, also
    // while building error texts.
    if (!m_description)
        throw Error(translated("a preset collection needs a preset type"));
}

PropertyPresetCollection::~PropertyPresetCollection() = default;

void PropertyPresetCollection::accept(PropertyVisitor *visitor)
{
    visitor->visitPresetCollection(this);
}

QString PropertyPresetCollection::typeName() const
{
    return m_description->typeName();
}

void PropertyPresetCollection::add(Property *item, const QString &undoText)
{
    // This throws for null and for other classes, so the static cast below always meets a preset.
    // All checks come before the shared pointer is made, so a refused preset still belongs to the
    // caller.
    checkClass(item);
    auto *newPreset = static_cast<PropertyPreset *>(item);
    const QString name = presetName(newPreset);
    if (name.isEmpty())
        throw Error(translated("cannot add unnamed property preset to collection '%1'")
                        .arg(typeName()));
    if (contains(name))
        throw ErrorAlreadyExists(
            translated("property preset '%1' already exists in '%2'").arg(name, typeName()));
    // Both values go into a single arg call, which fills the places in one pass: a type name that
    // contains "%2" is not filled in again with the preset's name.
    const QString text =
        undoText.isEmpty() ? QStringLiteral("Add %1 %2").arg(typeName(), name) : undoText;
    addShared(QSharedPointer<Property>(item), text);
}

void PropertyPresetCollection::add(PropertyPreset *preset, const QString &undoText)
{
    // The cast selects the checking overload; without it the call would resolve to this same
    // method and never end.
    add(static_cast<Property *>(preset), undoText);
}

bool PropertyPresetCollection::contains(const QString &name) const
{
    return presetNames().contains(name);
}

QSharedPointer<PropertyPreset> PropertyPresetCollection::preset(const QString &name) const
{
    for (const QSharedPointer<Property> &item : items()) {
        // The result shares ownership, so the preset stays valid for the caller even after it
        // leaves the collection. Among presets of the same name the first one wins.
        const QSharedPointer<PropertyPreset> candidate = item.dynamicCast<PropertyPreset>();
        if (candidate && presetName(candidate.data()) == name)
            return candidate;
    }
    throw ErrorDoesNotExist(
        translated("property preset '%1' not found in '%2'").arg(name, typeName()));
}

QStringList PropertyPresetCollection::presetNames() const
{
    QStringList names;
    for (const QSharedPointer<Property> &item : items()) {
        if (const auto *candidate = dynamic_cast<const PropertyPreset *>(item.data()))
            names.append(presetName(candidate));
    }
    return names;
}

void PropertyPresetCollection::removePreset(const QString &name, const QString &undoText)
{
    bool removed = false;
    // The loop runs over a copy, because each remove replaces the collection's item list. The copy
    // also keeps the removed presets alive until the method ends.
    const Items before = items();
    for (const QSharedPointer<Property> &item : before) {
        auto *candidate = dynamic_cast<PropertyPreset *>(item.data());
        if (!candidate || presetName(candidate) != name)
            continue;
        const QString text =
            undoText.isEmpty() ? QStringLiteral("Remove %1 %2").arg(typeName(), name) : undoText;
        remove(candidate, text);
        // The loop goes on after a match, since renaming can leave several presets with one name:
        // two presets called A are both removed, in two undo steps.
        removed = true;
    }
    if (!removed)
        throw ErrorDoesNotExist(
            translated("property preset '%1' not found in '%2'").arg(name, typeName()));
}

namespace {

// Removes empty collections of the new one's type; refuses when a filled one, or the new
// collection itself, is already there.
void makeRoomForCollection(PropertyList *list, const PropertyPresetCollection *collection)
{
    const QString typeName = collection->typeName();
    for (int i = 0; i < list->count();) {
        const auto *present = dynamic_cast<const PropertyPresetCollection *>(list->at(i));
        if (!present || present->typeName() != typeName) {
            ++i;
            continue;
        }
        // Without the pointer comparison, an empty collection added a second time would be taken
        // out of the list, and perhaps destroyed, in the middle of its own add.
        if (present->isEmpty() && present != collection) {
            // The index stays put after a removal because the next item has moved into its place:
            // with an empty collection at 0 and another type at 1, the latter is examined next, at
            // 0.
            list->removeAtWithoutUndo(i);
            continue;
        }
        throw ErrorAlreadyExists(
            QCoreApplication::translate("QObject", "preset collection of type '%1' already exists")
                .arg(typeName));
    }
}

} // namespace

template<>
void PropertyListT<PropertyPresetCollection>::addWithoutUndo(Property *item)
{
    // The class check has to come first, as making room reads the type name of the new item. Room
    // is made before the insertion, so the scan does not run into the newcomer.
    checkClass(item);
    makeRoomForCollection(this, static_cast<PropertyPresetCollection *>(item));
    addSharedWithoutUndo(QSharedPointer<Property>(item));
}

template<>
void PropertyListT<PropertyPresetCollection>::add(PropertyPresetCollection *item,
                                                   const QString &undoText)
{
    makeRoomForCollection(this, item);
    addShared(QSharedPointer<Property>(item), undoText);
}

template<>
QString PropertyListT<PropertyPresetCollection>::tagForItem(const Property *item) const
{
    const auto *collection = dynamic_cast<const PropertyPresetCollection *>(item);
    // The tag depends on the item rather than on the list's own item tag: type "color" gives
    // "color_list", and null or an item of another class gives just "_list".
    return (collection ? collection->typeName() : QString()) + QStringLiteral("_list");
}
