#ifndef GGRAPHICSPOLYGONITEM_H
#define GGRAPHICSPOLYGONITEM_H

#include "solodrag.h"

#include <QGraphicsPolygonItem>

class Shape;

// The outline item of a polygon shape: turns its mouse and context-menu events into calls of
// the shape. Owned by its shape.
class GGraphicsPolygonItem : public QGraphicsPolygonItem
{
public:
    explicit GGraphicsPolygonItem(Shape *shape);

    Shape *ownerShape() const { return m_shape; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    Shape *m_shape;
    // Only a press without modifiers moves the item: a Ctrl press or a double click edits.
    SoloDrag m_drag;
};

#endif
