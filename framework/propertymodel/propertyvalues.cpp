/*
 * Holds the out-of-line code of the leaf properties, whose accept passes the property to the
 * visitor operation for its own type.
 */
#include "propertyvalues.h"

#include "propertyvisitor.h"

// Matches the extern declarations in the header, which rely on these instantiations.
template class PropertyT<QRectF>;
template class PropertyT<QList<int>>;
template class PropertyT<QStringList>;

// visit is a macro parameter: PropertyColor with visitColor expands to visitor->visitColor(this).
#define OSTREL_PROPERTY_LEAF(Class, visit)                                                       \
    Class::~Class() = default;                                                                   \
    void Class::accept(PropertyVisitor *visitor) { visitor->visit(this); }

OSTREL_PROPERTY_LEAF(PropertyColor, visitColor)
OSTREL_PROPERTY_LEAF(PropertyVector3D, visitVector3D)
OSTREL_PROPERTY_LEAF(PropertySizeF, visitSizeF)
OSTREL_PROPERTY_LEAF(PropertyPointF, visitPointF)
OSTREL_PROPERTY_LEAF(PropertyFilename, visitFilename)
OSTREL_PROPERTY_LEAF(PropertyBool, visitBool)
OSTREL_PROPERTY_LEAF(PropertyString, visitString)
OSTREL_PROPERTY_LEAF(PropertyDouble, visitDouble)
OSTREL_PROPERTY_LEAF(PropertyUnsignedLongLong, visitUnsignedLongLong)
OSTREL_PROPERTY_LEAF(PropertyUnsignedInt, visitUnsignedInt)
OSTREL_PROPERTY_LEAF(PropertyInt, visitInt)
