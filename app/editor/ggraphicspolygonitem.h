#ifndef GGRAPHICSPOLYGONITEM_H
#define GGRAPHICSPOLYGONITEM_H

#include "shapeitem.h"

#include <QGraphicsPolygonItem>

// The outline item of a polygon shape: turns its mouse and context-menu events into calls of
// the shape. Owned by its shape.
class GGraphicsPolygonItem : public ShapeItem<QGraphicsPolygonItem>
{
public:
    explicit GGraphicsPolygonItem(Shape *shape);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
};

#endif
