#include "ggraphicspolygonitem.h"

#include "shape.h"

#include <QGraphicsSceneMouseEvent>

GGraphicsPolygonItem::GGraphicsPolygonItem(Shape *shape)
    : m_shape(shape)
{
}

void GGraphicsPolygonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_drag.stop();
    if (event->modifiers() == Qt::NoModifier) {
        QGraphicsPolygonItem::mousePressEvent(event);
        m_drag.start(this, event);
        emit m_shape->activated(m_shape);
    }
    if (m_shape->isActive())
        m_shape->itemMousePressed(event);
    else
        event->ignore();
}

void GGraphicsPolygonItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    m_drag.follow(this, event);
    m_shape->itemMouseMoved(event);
}

void GGraphicsPolygonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPolygonItem::mouseReleaseEvent(event);
    m_drag.stop();
    m_shape->itemMouseReleased(event);
}

void GGraphicsPolygonItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // The double click inserts a vertex; the rest of the gesture moves nothing.
    m_drag.stop();
    m_shape->itemMouseDoubleClicked(event);
}

void GGraphicsPolygonItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    QGraphicsPolygonItem::contextMenuEvent(event);
    m_shape->itemContextMenu(event);
}
