/*
 * Supplies the empty default bodies of the visitor, so a subclass overrides just the kinds of node
 * it handles and a call for another kind passes without effect.
 */
#include "propertyvisitor.h"

PropertyVisitor::~PropertyVisitor() = default;

void PropertyVisitor::visitProject(GProject *) {}
void PropertyVisitor::visitPreset(PropertyPreset *) {}
void PropertyVisitor::visitPresetCollection(PropertyPresetCollection *) {}
// This default does not descend into the structure's members, and those for lists and preset
// collections likewise leave the children alone.
void PropertyVisitor::visitStruct(PropertyStruct *) {}
void PropertyVisitor::visitList(PropertyList *) {}
void PropertyVisitor::visitReference(PropertyReference *) {}
void PropertyVisitor::visitFilename(PropertyFilename *) {}
void PropertyVisitor::visitEnum(PropertyEnum *) {}
void PropertyVisitor::visitColor(PropertyColor *) {}
void PropertyVisitor::visitVector3D(PropertyVector3D *) {}
void PropertyVisitor::visitSizeF(PropertySizeF *) {}
void PropertyVisitor::visitPointF(PropertyPointF *) {}
void PropertyVisitor::visitDouble(PropertyDouble *) {}
void PropertyVisitor::visitUnsignedLongLong(PropertyUnsignedLongLong *) {}
void PropertyVisitor::visitUnsignedInt(PropertyUnsignedInt *) {}
void PropertyVisitor::visitInt(PropertyInt *) {}
void PropertyVisitor::visitString(PropertyString *) {}
void PropertyVisitor::visitBool(PropertyBool *) {}
