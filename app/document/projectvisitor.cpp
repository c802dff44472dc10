/*
 * Gives each visit an empty default, so subclasses override only what they need.
 */
#include "projectvisitor.h"

void ProjectVisitor::visitPolygon(FixturePolygon *) {}
void ProjectVisitor::visitCircle(FixtureCircle *) {}
void ProjectVisitor::visitElement(Element *) {}
void ProjectVisitor::visitModel(ElementListModel *) {}
