#include "ggraphicsellipseitem.h"

#include "shape.h"

#include <QGraphicsSceneMouseEvent>

GGraphicsEllipseItem::GGraphicsEllipseItem(Shape *shape)
    : m_shape(shape)
{
}

void GGraphicsEllipseItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::NoModifier) {
        QGraphicsEllipseItem::mousePressEvent(event);
        emit m_shape->activated(m_shape);
    }
    if (m_shape->isActive())
        m_shape->itemMousePressed(event);
    else
        event->ignore();
}

void GGraphicsEllipseItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsEllipseItem::mouseMoveEvent(event);
    m_shape->itemMouseMoved(event);
}

void GGraphicsEllipseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    m_shape->itemMouseReleased(event);
}
