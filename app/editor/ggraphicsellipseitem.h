#ifndef GGRAPHICSELLIPSEITEM_H
#define GGRAPHICSELLIPSEITEM_H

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
};

#endif
