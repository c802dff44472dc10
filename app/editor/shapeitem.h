#ifndef SHAPEITEM_H
#define SHAPEITEM_H

#include "shape.h"
#include "solodrag.h"

#include <QGraphicsSceneMouseEvent>

// The mouse handling that the graphics item of every shape shares, over the Qt item class that
// draws it: a press activates the shape and starts a drag, and each event goes on to the
// shape. Owned by its shape.
template <typename Item>
class ShapeItem : public Item
{
public:
    explicit ShapeItem(Shape *shape)
        : m_shape(shape)
    {
    }

    Shape *ownerShape() const { return m_shape; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_drag.stop();
        if (event->modifiers() == Qt::NoModifier) {
            Item::mousePressEvent(event);
            m_drag.start(this, event);
            emit m_shape->activated(m_shape);
        }
        // An inactive shape leaves the press to the items below it.
        if (m_shape->isActive())
            m_shape->itemMousePressed(event);
        else
            event->ignore();
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_drag.follow(this, event);
        m_shape->itemMouseMoved(event);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        Item::mouseReleaseEvent(event);
        m_drag.stop();
        m_shape->itemMouseReleased(event);
    }

    void stopDrag() { m_drag.stop(); }

private:
    Shape *m_shape;
    // Only a press without modifiers moves the item: a Ctrl press or a double click edits.
    SoloDrag m_drag;
};

#endif
