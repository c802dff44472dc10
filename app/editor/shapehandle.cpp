#include "shapehandle.h"

#include "handleposlistener.h"
#include "shape.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>
#include <utility>

namespace {
double snapCoordinate(double value)
{
    if (std::isnan(value))
        return 0.0;
    const double rounded = std::round(value);
    constexpr double low = std::numeric_limits<qint32>::min();
    constexpr double high = std::numeric_limits<qint32>::max();
    return rounded < low ? low : (rounded > high ? high : rounded);
}
} // namespace

ShapeHandle::ShapeHandle(Shape *shape, double x, double y)
    : m_shape(shape)
{
    setData(0, QStringLiteral("ShapeHandle"));
    setPos(x, y);
    setToolTip(QStringLiteral("(%1,%2)").arg(x).arg(y));
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIgnoresTransformations | ItemSendsGeometryChanges);
    setCursor(Qt::PointingHandCursor);
    setParentItem(shape->graphicsItem());
}

ShapeHandle::~ShapeHandle()
{
    if (m_listener)
        m_listener->shapeHandleDeactivated(this);
}

QRectF ShapeHandle::boundingRect() const
{
    return QRectF(-4, -4, 8, 8);
}

void ShapeHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QColor(0, 0, 0, 196));
    painter->setBrush(isSelected() ? QColor(255, 0, 0, 196) : QColor(255, 255, 255, 196));
    painter->drawEllipse(boundingRect());
}

void ShapeHandle::snapPosition(QPointF &position)
{
    position = QPointF(snapCoordinate(position.x()), snapCoordinate(position.y()));
    setToolTip(QStringLiteral("(%1,%2)").arg(position.x()).arg(position.y()));
    if (m_listener)
        m_listener->handlePositionChanged(position);
}

QVariant ShapeHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        QPointF position = value.toPointF();
        if (!m_dragging || position != m_dragStart)
            snapPosition(position);
        if (m_shape)
            m_shape->scheduleUpdateShape();
        return QGraphicsItem::itemChange(change, position);
    }
    if (change == ItemSelectedChange && m_shape) {
        if (value.toBool())
            m_shape->handleActivated(this);
        else
            m_shape->handleDeactivated(this);
    }
    if (m_shape)
        m_shape->scheduleUpdateShape();
    return QGraphicsItem::itemChange(change, value);
}

void ShapeHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        m_removalPress = true;
        if (m_shape)
            m_shape->requestRemoveHandle(this, event);
        return;
    }
    m_removalPress = false;
    m_dragStart = pos();
    m_dragging = true;
    if (m_shape)
        m_shape->handlePressed(this);
    QGraphicsItem::mousePressEvent(event);
}

void ShapeHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_removalPress)
        QGraphicsItem::mouseMoveEvent(event);
}

void ShapeHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base release would toggle the selection of a Ctrl click.
    if (!std::exchange(m_removalPress, false))
        QGraphicsItem::mouseReleaseEvent(event);
    m_dragging = false;
    if (m_shape)
        m_shape->handleReleased(this);
}

void ShapeHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_shape)
        m_shape->requestRemoveHandle(this, event);
}

void ShapeHandle::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_shape)
        m_shape->handleContextMenu(this, event);
}
