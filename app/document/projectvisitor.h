#ifndef PROJECTVISITOR_H
#define PROJECTVISITOR_H

class Element;
class ElementListModel;
class FixtureCircle;
class FixturePolygon;

// Visitor over the project document; every visit does nothing here. Visitors live on the stack
// or as members and are never deleted through this type.
class ProjectVisitor
{
public:
    virtual void visitPolygon(FixturePolygon *polygon);
    virtual void visitCircle(FixtureCircle *circle);
    virtual void visitElement(Element *element);
    virtual void visitModel(ElementListModel *model);

protected:
    ~ProjectVisitor() = default;
};

#endif
