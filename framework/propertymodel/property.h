#ifndef PROPERTY_H
#define PROPERTY_H

#include "observable.h"

#include <QString>

class GProject;
class GUndoStack;
class PropertyVisitor;

// The stack that records the undoable changes of a project's properties; lets the property
// headers stay free of the project's.
GUndoStack *projectUndoStack(GProject *project);

// A node of the typed property tree. It knows its project (whose undo stack records its
// undoable changes) and the container that currently holds it; it owns neither.
class Property : public Observable
{
public:
    explicit Property(GProject *project);
    ~Property() override;

    virtual void accept(PropertyVisitor *visitor) = 0;
    virtual bool valueEquals(const Property *other) const = 0;
    virtual bool isComparable() const;
    virtual QString text() const;
    virtual bool lessThan(const QString &key) const;

    GProject *project() const { return m_project; }
    Property *parent() const { return m_parent; }
    void setParent(Property *parent) { m_parent = parent; }
    qint32 id() const { return m_id; }

private:
    GProject *m_project;
    Property *m_parent = nullptr;
    qint32 m_id;
};

#endif
