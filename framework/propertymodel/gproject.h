#ifndef GPROJECT_H
#define GPROJECT_H

#include "gundostack.h"
#include "propertypresetcollection.h"
#include "propertystructdynamic.h"

#include <memory>

// The root of a property tree and its document: the members made from the application's
// descriptions, the list "preset_collections", and the undo stack that records every undoable
// change in the tree. Every property under it, and the project itself, names it as project.
class GProject : public PropertyStructDynamic
{
public:
    explicit GProject(const QList<PropertyDescription *> &descriptions);
    ~GProject() override;

    void accept(PropertyVisitor *visitor) override;

    GUndoStack *undoStack() const { return m_undoStack.get(); }
    PropertyListT<PropertyPresetCollection> *presetCollections() const;
    PropertyPresetCollection *presetCollection(const QString &typeName) const;

private:
    std::unique_ptr<GUndoStack> m_undoStack;
};

#endif
