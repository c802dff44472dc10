/*
 * Paints a two-colour checkerboard with an optional frame. paint first tries fillOnScreen, which
 * copies a cached pixmap in device pixels, and falls back to a scaled 2x2 image brush when the
 * painter is rotated or sheared or has no device. setColors refreshes the small image at once,
 * while the pixmap is rebuilt during a later paint when its size or colours no longer match.
 */
#include "checkeredbackgroundrect.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {
int roundedCoordinate(double value)
{
    return int(std::lround(value));
}

// The positive remainder, so tiles line up left of and above the anchor too.
int wrapped(int value, int period)
{
    // In C++ a remainder takes the sign of the dividend: for value -3 and period 16, r is -3 and
    // the result 13.
    const int r = value % period;
    return r < 0 ? r + period : r;
}
} // namespace

CheckeredBackgroundRect::CheckeredBackgroundRect(const QSize &size, int tileSize, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , m_size(size)
    , m_tileSize(tileSize)
{
    fillTile();
}

QRectF CheckeredBackgroundRect::boundingRect() const
{
    return QRectF(0, 0, m_size.width(), m_size.height());
}

void CheckeredBackgroundRect::setColors(const QColor &color1, const QColor &color2)
{
    m_color1 = color1;
    m_color2 = color2;
    fillTile();
    update();
}

void CheckeredBackgroundRect::setFrame(bool visible, int width, const QColor &color)
{
    m_frameVisible = visible;
    m_frameWidth = width;
    m_frameColor = color;
    update();
}

void CheckeredBackgroundRect::setSize(const QSize &size)
{
    // Must come before m_size changes, because the scene still needs the old bounding rectangle
    // for its index and repaint.
    prepareGeometryChange();
    m_size = size;
}

void CheckeredBackgroundRect::fillTile()
{
    // One pixel stands for one square; paint scales the pixels up to tile size.
    m_tile = QImage(2, 2, QImage::Format_ARGB32);
    m_tile.setPixelColor(0, 0, m_color1);
    m_tile.setPixelColor(1, 1, m_color1);
    m_tile.setPixelColor(0, 1, m_color2);
    m_tile.setPixelColor(1, 0, m_color2);
}

void CheckeredBackgroundRect::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    // Dividing by the zoom keeps sizes constant on screen: a tile size of 8 at scale 4 gives t = 2
    // item units. A zero m11, as after a quarter turn, counts as 1 to avoid a division by zero.
    const double s = qAbs(painter->transform().m11()) > 0 ? qAbs(painter->transform().m11()) : 1.0;
    const double t = m_tileSize / s;
    if (m_frameVisible && m_frameWidth > 0) {
        // The pen is centred on the edge and the fill then covers its inner half, so the doubled
        // width leaves m_frameWidth pixels showing outside.
        painter->setPen(QPen(QBrush(m_frameColor), 2.0 * m_frameWidth / s, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->drawRect(rect);
    }
    if (!fillOnScreen(painter, rect)) {
        painter->save();
        painter->scale(t, t);
        // The painter is scaled by t here, so the rectangle is divided by t to keep its place.
        painter->fillRect(QRectF(rect.topLeft() / t, QSizeF(rect.width() / t, rect.height() / t)), QBrush(m_tile));
        painter->restore();
    }
    // Width 0 means a one-pixel line at any zoom, drawn after the fill so that it stays on top.
    if (m_frameVisible && m_frameWidth == 0) {
        painter->setClipping(false);
        painter->setPen(QPen(m_frameColor, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
    }
}

bool CheckeredBackgroundRect::fillOnScreen(QPainter *painter, const QRectF &rect)
{
    // Scaled and moved only, as the editor's views show it: the squares are copied in screen
    // pixels from a tile made once, instead of sampling a scaled texture on every repaint.
    const QTransform world = painter->worldTransform();
    if (world.type() > QTransform::TxScale || !painter->device())
        return false;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const int square = qMax(1, roundedCoordinate(m_tileSize * ratio));
    // Zoom does not matter here, only tile size, pixel ratio and colours: size 8 at ratio 1.5
    // gives squares of 12 and a tile of 24.
    if (m_screenTile.isNull() || m_screenTile.width() != 2 * square || m_screenTileColors != qMakePair(m_color1, m_color2)) {
        QImage tile(2 * square, 2 * square, QImage::Format_ARGB32_Premultiplied);
        tile.fill(m_color1);
        QPainter tilePainter(&tile);
        tilePainter.fillRect(square, 0, square, square, m_color2);
        tilePainter.fillRect(0, square, square, square, m_color2);
        tilePainter.end();
        m_screenTile = QPixmap::fromImage(tile);
        m_screenTileColors = qMakePair(m_color1, m_color2);
    }
    const QRectF mapped = world.mapRect(rect);
    // QRect's second corner is inclusive, hence the minus one: edges at 10 and 20 cover pixels 10
    // to 19.
    const QRect device(QPoint(roundedCoordinate(mapped.left() * ratio), roundedCoordinate(mapped.top() * ratio)),
                       QPoint(roundedCoordinate(mapped.right() * ratio) - 1,
                              roundedCoordinate(mapped.bottom() * ratio) - 1));
    // The first square of the tile lies at the item's origin, growing along the item's axes; an
    // axis that runs backwards on screen starts one square over.
    const QPointF origin = world.map(QPointF(0, 0)) * ratio;
    const int anchorX = roundedCoordinate(origin.x()) + (world.m11() < 0 ? square : 0);
    const int anchorY = roundedCoordinate(origin.y()) + (world.m22() < 0 ? square : 0);
    const QPoint offset(wrapped(device.left() - anchorX, 2 * square), wrapped(device.top() - anchorY, 2 * square));
    painter->save();
    // Cancels the pixel ratio, so one painter unit is one device pixel and the tile is copied
    // unscaled.
    painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->drawTiledPixmap(device, m_screenTile, offset);
    painter->restore();
    return true;
}
