#ifndef GGRAPHICSELLIPSEITEM_H
#define GGRAPHICSELLIPSEITEM_H

#include "shapeitem.h"

#include <QGraphicsEllipseItem>

// The disc item of a circle shape: turns its mouse events into calls of the shape. Owned by its
// shape.
class GGraphicsEllipseItem : public ShapeItem<QGraphicsEllipseItem>
{
public:
    explicit GGraphicsEllipseItem(Shape *shape);
};

#endif
