#include "shapehandle.h"

#include "handleposlistener.h"
#include "shape.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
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

// The text "%1" gives a coordinate. Vertices rest on whole units, and below a million those
// read as plain integers, which are far cheaper to format; thousands of handles are made at once.
QString coordinateText(double value)
{
    if (value == std::trunc(value) && std::abs(value) < 1e6 && !(value == 0.0 && std::signbit(value)))
        return QString::number(qint64(value));
    return QStringLiteral("%1").arg(value);
}

QString positionText(double x, double y)
{
    return QLatin1Char('(') + coordinateText(x) + QLatin1Char(',') + coordinateText(y) + QLatin1Char(')');
}

void paintDisc(QPainter *painter, const QRectF &rect, bool selected)
{
    painter->setPen(QColor(0, 0, 0, 196));
    painter->setBrush(selected ? QColor(255, 0, 0, 196) : QColor(255, 255, 255, 196));
    painter->drawEllipse(rect);
}

// Room around the disc for the half of the outline that lies outside it.
constexpr double DiscMargin = 1.0;

// The disc drawn once per look and device: every handle of a large polygon is painted again when
// the outline changes, and copying a few pixels is much cheaper than filling an ellipse.
const QImage &discImage(const QRectF &rect, bool selected, qreal ratio, bool antialiased)
{
    struct Cached
    {
        QImage image;
        QRectF rect;
        qreal ratio = 0;
        bool antialiased = false;
    };
    static Cached cached[2];
    Cached &entry = cached[selected ? 1 : 0];
    if (entry.image.isNull() || entry.rect != rect || entry.ratio != ratio || entry.antialiased != antialiased) {
        const QRectF area = rect.adjusted(-DiscMargin, -DiscMargin, DiscMargin, DiscMargin);
        QImage image((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.translate(-area.topLeft());
        paintDisc(&painter, rect, selected);
        painter.end();
        entry = {image, rect, ratio, antialiased};
    }
    return entry.image;
}
} // namespace

ShapeHandle::ShapeHandle(Shape *shape, double x, double y)
    : m_shape(shape)
{
    setData(0, QStringLiteral("ShapeHandle"));
    setPos(x, y);
    setToolTip(positionText(x, y));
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
    const QRectF rect = boundingRect();
    // The handle keeps its screen size, so on screen the painter only moves it; any other
    // transformation (a scaled rendering of the scene) gets the disc drawn afresh.
    if (painter->worldTransform().type() > QTransform::TxTranslate || !painter->device()) {
        paintDisc(painter, rect, isSelected());
        return;
    }
    const QImage &disc = discImage(rect, isSelected(), painter->device()->devicePixelRatioF(),
                                   painter->testRenderHint(QPainter::Antialiasing));
    painter->drawImage(rect.topLeft() - QPointF(DiscMargin, DiscMargin), disc);
}

void ShapeHandle::snapPosition(QPointF &position)
{
    position = QPointF(snapCoordinate(position.x()), snapCoordinate(position.y()));
    reportPosition(position);
}

void ShapeHandle::reportPosition(const QPointF &position)
{
    setToolTip(positionText(position.x(), position.y()));
    if (m_listener)
        m_listener->handlePositionChanged(position);
}

void ShapeHandle::placeAt(const QPointF &position)
{
    m_placing = true;
    setPos(position);
    m_placing = false;
}

QVariant ShapeHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        QPointF position = value.toPointF();
        if (m_placing)
            reportPosition(position);
        else if (!m_dragging || position != m_dragStart)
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
