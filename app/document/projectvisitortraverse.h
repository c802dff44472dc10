#ifndef PROJECTVISITORTRAVERSE_H
#define PROJECTVISITORTRAVERSE_H

#include "projectvisitor.h"

// Visitor that walks the document: rows in order, each body's fixtures in order. Subclasses
// that override a visit call the walk themselves to go on.
class ProjectVisitorTraverse : public ProjectVisitor
{
public:
    void visitElement(Element *element) override;
    void visitModel(ElementListModel *model) override;

protected:
    ~ProjectVisitorTraverse() = default;
};

#endif
