#include "ggraphicspolygonitem.h"

#include "shape.h"

#include <QGraphicsSceneMouseEvent>

GGraphicsPolygonItem::GGraphicsPolygonItem(Shape *shape)
    : m_shape(shape)
{
}

void GGraphicsPolygonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::NoModifier) {
        QGraphicsPolygonItem::mousePressEvent(event);
        emit m_shape->activated(m_shape);
    }
    if (m_shape->isActive())
        m_shape->itemMousePressed(event);
    else
        event->ignore();
}

void GGraphicsPolygonItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPolygonItem::mouseMoveEvent(event);
    m_shape->itemMouseMoved(event);
}

void GGraphicsPolygonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPolygonItem::mouseReleaseEvent(event);
    m_shape->itemMouseReleased(event);
}

void GGraphicsPolygonItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    m_shape->itemMouseDoubleClicked(event);
}

void GGraphicsPolygonItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    QGraphicsPolygonItem::contextMenuEvent(event);
    m_shape->itemContextMenu(event);
}
