/*
 * Draws a crosshair marker and keeps its position and the element's anchor point in step both
 * ways. Moves of the item pass through itemChange into the element, and changes of the element
 * come back through observableChanged to setPos. The m_writing flag breaks the loop between the
 * two.
 */
#include "anchorpoint.h"

#include "element.h"

#include <QPainter>

AnchorPoint::AnchorPoint(double x, double y)
{
    setPos(x, y);
    setData(0, QStringLiteral("Anchorpoint"));
    // ItemIgnoresTransformations keeps the marker's size on screen when the view zooms; without
    // ItemSendsGeometryChanges, itemChange would not be told of moves.
    setFlags(ItemIsMovable | ItemIgnoresTransformations | ItemSendsGeometryChanges);
}

AnchorPoint::~AnchorPoint()
{
    if (m_element)
        m_element->removeObserver(this);
}

QRectF AnchorPoint::boundingRect() const
{
    return QRectF(-6, -6, 12, 12);
}

void AnchorPoint::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(QColor(128, 128, 255, 128));
    painter->drawEllipse(boundingRect());
    painter->drawLine(QPointF(-6, 0), QPointF(6, 0));
    painter->drawLine(QPointF(0, -6), QPointF(0, 6));
}

void AnchorPoint::setElement(Element *element)
{
    // Leaves the old element before joining the new one, so one element at most is observed; null
    // only detaches.
    if (m_element)
        m_element->removeObserver(this);
    m_element = element;
    if (m_element) {
        m_element->addObserver(this);
        anchorPointChanged();
    }
}

void AnchorPoint::anchorPointChanged()
{
    // While the marker itself writes the point, its own position is already the new one.
    if (m_element && !m_writing)
        setPos(m_element->anchorPointAbs());
}

void AnchorPoint::observableChanged(Observable *)
{
    anchorPointChanged();
}

QVariant AnchorPoint::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && m_element && !m_writing) {
        const QPointF proposed = value.toPointF();
        // A setPos made by anchorPointChanged arrives here with the point the element already has,
        // and is not written back.
        if (proposed != m_element->anchorPointAbs()) {
            m_writing = true;
            m_element->setAnchorPointAbs(proposed);
            m_writing = false;
        }
    }
    return QGraphicsItem::itemChange(change, value);
}

void AnchorPoint::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Read before the drag can move the item, as this becomes the old point of the edit on
    // release.
    if (m_element)
        m_pressPosition = m_element->anchorPointAbs();
    QGraphicsItem::mousePressEvent(event);
    m_drag.start(this, event);
}

void AnchorPoint::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    m_drag.follow(this, event);
}

void AnchorPoint::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    m_drag.stop();
    // A click without movement is no edit and leaves the undo history alone.
    if (m_element && m_element->anchorPointAbs() != m_pressPosition)
        m_element->moveAnchorPointAbs(m_pressPosition, m_element->anchorPointAbs());
}
