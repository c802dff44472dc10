#ifndef ELEMENTCLONER_H
#define ELEMENTCLONER_H

#include "projectvisitortraverse.h"

// Makes a deep copy of a body: every value and a new object for every fixture. The caller owns
// the copy, which is not yet a row of the document.
class ElementCloner : public ProjectVisitorTraverse
{
public:
    Element *clone(Element *source);

    void visitPolygon(FixturePolygon *polygon) override;
    void visitCircle(FixtureCircle *circle) override;
    void visitElement(Element *element) override;

private:
    Element *m_target = nullptr;
};

#endif
