#include "ggraphicspolygonitem.h"

GGraphicsPolygonItem::GGraphicsPolygonItem(Shape *shape)
    : ShapeItem(shape)
{
}

void GGraphicsPolygonItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // The double click inserts a vertex; the rest of the gesture moves nothing.
    stopDrag();
    ownerShape()->itemMouseDoubleClicked(event);
}

void GGraphicsPolygonItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    QGraphicsPolygonItem::contextMenuEvent(event);
    ownerShape()->itemContextMenu(event);
}
