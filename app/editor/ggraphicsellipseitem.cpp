/*
 * Hands the circle's shape to the ShapeItem base and adds no behaviour of its own.
 */
#include "ggraphicsellipseitem.h"

GGraphicsEllipseItem::GGraphicsEllipseItem(Shape *shape)
    : ShapeItem(shape)
{
}
