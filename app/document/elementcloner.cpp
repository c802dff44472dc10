/*
 * Copies a body by sending the cloner through it as a visitor: clone() creates the target and the
 * visits fill it with values and new fixtures.
 */
#include "elementcloner.h"

#include "element.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"

Element *ElementCloner::clone(Element *source)
{
    m_target = new Element(source->model());
    source->accept(*this);
    Element *result = m_target;
    // The caller takes the copy over, so the cloner keeps no pointer to it.
    m_target = nullptr;
    return result;
}

void ElementCloner::visitElement(Element *element)
{
    m_target->setValues(element->values());
    ProjectVisitorTraverse::visitElement(element);
}

void ElementCloner::visitPolygon(FixturePolygon *polygon)
{
    auto *copy = new FixturePolygon(m_target);
    copy->setPoints(polygon->points());
    copy->setValues(polygon->values());
    m_target->addFixture(copy);
}

void ElementCloner::visitCircle(FixtureCircle *circle)
{
    auto *copy = new FixtureCircle(m_target);
    copy->setCircle(circle->circle());
    copy->setValues(circle->values());
    m_target->addFixture(copy);
}
