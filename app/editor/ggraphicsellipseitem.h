#ifndef GGRAPHICSELLIPSEITEM_H
#define GGRAPHICSELLIPSEITEM_H

#include "solodrag.h"

#include <QGraphicsEllipseItem>

class Shape;

// The disc item of a circle shape: turns its mouse events into calls of the shape. Owned by its
// shape.
class GGraphicsEllipseItem : public QGraphicsEllipseItem
{
public:
    explicit GGraphicsEllipseItem(Shape *shape);

    Shape *ownerShape() const { return m_shape; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    Shape *m_shape;
    // Only a press without modifiers moves the item: a Ctrl press or a double click edits.
    SoloDrag m_drag;
};

#endif
