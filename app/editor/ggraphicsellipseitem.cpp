#include "ggraphicsellipseitem.h"

#include "shape.h"

#include <QGraphicsSceneMouseEvent>

GGraphicsEllipseItem::GGraphicsEllipseItem(Shape *shape)
    : m_shape(shape)
{
}

void GGraphicsEllipseItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_drag.stop();
    if (event->modifiers() == Qt::NoModifier) {
        QGraphicsEllipseItem::mousePressEvent(event);
        m_drag.start(this, event);
        emit m_shape->activated(m_shape);
    }
    if (m_shape->isActive())
        m_shape->itemMousePressed(event);
    else
        event->ignore();
}

void GGraphicsEllipseItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    m_drag.follow(this, event);
    m_shape->itemMouseMoved(event);
}

void GGraphicsEllipseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    m_drag.stop();
    m_shape->itemMouseReleased(event);
}
