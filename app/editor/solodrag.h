#ifndef SOLODRAG_H
#define SOLODRAG_H

#include <QPointF>

class QGraphicsItem;
class QGraphicsSceneMouseEvent;

// Drags one top-level item by the pointer's travel since the press. Qt's own item drag carries
// every selected item along, which would move the selected vertex handles with an outline, a
// disc or the anchor marker. Held by the item it moves.
class SoloDrag
{
public:
    void start(const QGraphicsItem *item, const QGraphicsSceneMouseEvent *event);
    void stop() { m_active = false; }
    void follow(QGraphicsItem *item, const QGraphicsSceneMouseEvent *event) const;

private:
    QPointF m_itemOrigin;
    QPointF m_pressPoint;
    bool m_active = false;
};

#endif
