/*
 * Records where the item and the pointer were at the press, then places the item by the pointer's
 * total travel, so rounding never accumulates between moves.
 */
#include "solodrag.h"

#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>

void SoloDrag::start(const QGraphicsItem *item, const QGraphicsSceneMouseEvent *event)
{
    m_itemOrigin = item->pos();
    m_pressPoint = event->scenePos();
    m_active = true;
}

void SoloDrag::follow(QGraphicsItem *item, const QGraphicsSceneMouseEvent *event) const
{
    // Moves without the left button held change nothing.
    if (!m_active || !(event->buttons() & Qt::LeftButton) || !(item->flags() & QGraphicsItem::ItemIsMovable))
        return;
    // A top-level item's position is a scene position.
    item->setPos(m_itemOrigin + event->scenePos() - m_pressPoint);
}
