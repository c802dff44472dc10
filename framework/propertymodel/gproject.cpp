/*
 * Builds the root of a property tree, with its undo stack and its list of preset collections, and
 * finds a collection by type name.
 */
#include "gproject.h"

#include "error.h"
#include "propertyvisitor.h"

#include <QCoreApplication>

GUndoStack *projectUndoStack(GProject *project)
{
    return project->undoStack();
}

GProject::GProject(const QList<PropertyDescription *> &descriptions)
    : PropertyStructDynamic(this, descriptions), m_undoStack(std::make_unique<GUndoStack>())
{
    // The unique_ptr keeps the list from leaking if addProperty throws; release comes only after
    // it has returned, so that the list is not deleted here.
    std::unique_ptr<PropertyListT<PropertyPresetCollection>> collections(
        new PropertyListT<PropertyPresetCollection>(this, false, QStringLiteral("item")));
    addProperty(QStringLiteral("preset_collections"), collections.get());
    collections.release();
}

GProject::~GProject()
{
    // The commands refer to the properties, so they go first.
    m_undoStack.reset();
}

void GProject::accept(PropertyVisitor *visitor)
{
    visitor->visitProject(this);
}

PropertyListT<PropertyPresetCollection> *GProject::presetCollections() const
{
    return property<PropertyListT<PropertyPresetCollection>>(QStringLiteral("preset_collections"));
}

// Searches in list order for an exact type name and returns the first match; if there is none it
// throws, so callers never get null.
PropertyPresetCollection *GProject::presetCollection(const QString &typeName) const
{
    PropertyListT<PropertyPresetCollection> *collections = presetCollections();
    for (int i = 0; i < collections->count(); ++i) {
        // Items that are not a PropertyPresetCollection give null in the cast and are passed over.
        auto *collection = dynamic_cast<PropertyPresetCollection *>(collections->PropertyList::at(i));
        if (collection && collection->typeName() == typeName)
            return collection;
    }
    throw ErrorDoesNotExist(
        QCoreApplication::translate("GProject", "preset collection of type '%1' does not exist")
            .arg(typeName));
}
