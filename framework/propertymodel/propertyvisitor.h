/*
 * Declares the double dispatch by which code acts on a property according to its concrete class.
 * The caller passes a visitor to accept, and a leaf property calls back the operation for its own
 * class with itself as argument, so the override gets a typed pointer. The operations return
 * nothing, so a visitor has to keep its results itself.
 */
#ifndef PROPERTYVISITOR_H
#define PROPERTYVISITOR_H

// Names are enough here because the operations take pointers; an override that uses a node needs
// that node's full definition.
class GProject;
class PropertyBool;
class PropertyColor;
class PropertyDouble;
class PropertyEnum;
class PropertyFilename;
class PropertyInt;
class PropertyList;
class PropertyPointF;
class PropertyPreset;
class PropertyPresetCollection;
class PropertyReference;
class PropertySizeF;
class PropertyString;
class PropertyStruct;
class PropertyUnsignedInt;
class PropertyUnsignedLongLong;
class PropertyVector3D;

// Visitor over the property tree, one operation per kind of node; every operation does nothing
// unless a subclass overrides it. The model itself implements none.
class PropertyVisitor
{
public:
    // Virtual, so that a visitor can be deleted through a base pointer.
    virtual ~PropertyVisitor();

    virtual void visitProject(GProject *project);
    virtual void visitPreset(PropertyPreset *preset);
    virtual void visitPresetCollection(PropertyPresetCollection *collection);
    virtual void visitStruct(PropertyStruct *structure);
    virtual void visitList(PropertyList *list);
    virtual void visitReference(PropertyReference *reference);
    virtual void visitFilename(PropertyFilename *property);
    virtual void visitEnum(PropertyEnum *property);
    virtual void visitColor(PropertyColor *property);
    virtual void visitVector3D(PropertyVector3D *property);
    virtual void visitSizeF(PropertySizeF *property);
    virtual void visitPointF(PropertyPointF *property);
    virtual void visitDouble(PropertyDouble *property);
    virtual void visitUnsignedLongLong(PropertyUnsignedLongLong *property);
    virtual void visitUnsignedInt(PropertyUnsignedInt *property);
    virtual void visitInt(PropertyInt *property);
    virtual void visitString(PropertyString *property);
    virtual void visitBool(PropertyBool *property);
};

#endif
