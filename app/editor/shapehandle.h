#ifndef SHAPEHANDLE_H
#define SHAPEHANDLE_H

#include <QGraphicsItem>
#include <QMetaType>

class HandlePosListener;
class Shape;

// A draggable 8-pixel disc on a vertex of a shape; it keeps its screen size at every zoom and
// rests on whole scene units. A child of its shape's graphics item.
class ShapeHandle : public QGraphicsItem
{
public:
    ShapeHandle(Shape *shape, double x, double y);
    ~ShapeHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Moves a proposed position onto whole units (halves away from zero) and reports it.
    virtual void snapPosition(QPointF &position);
    // Puts a vertex handle on a stored vertex as it stands: a vertex that was never moved keeps
    // its exact coordinates when its shape follows its fixture.
    void placeAt(const QPointF &position);

    void setListener(HandlePosListener *listener) { m_listener = listener; }
    HandlePosListener *listener() const { return m_listener; }
    void setShape(Shape *shape) { m_shape = shape; }
    Shape *ownerShape() const { return m_shape; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    void reportPosition(const QPointF &position);

    Shape *m_shape;
    HandlePosListener *m_listener = nullptr;
    // A drag that comes back to where it began leaves the vertex exactly where it was, so a
    // vertex that was never snapped does not turn into an undo step by being touched.
    QPointF m_dragStart;
    bool m_dragging = false;
    // A Ctrl press asks for removal; the rest of that gesture moves nothing.
    bool m_removalPress = false;
    bool m_placing = false;
};

Q_DECLARE_METATYPE(ShapeHandle *)

#endif
