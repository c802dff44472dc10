#include "checkeredbackgroundrect.h"

#include <QPainter>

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
    prepareGeometryChange();
    m_size = size;
}

void CheckeredBackgroundRect::fillTile()
{
    m_tile = QImage(2, 2, QImage::Format_ARGB32);
    m_tile.setPixelColor(0, 0, m_color1);
    m_tile.setPixelColor(1, 1, m_color1);
    m_tile.setPixelColor(0, 1, m_color2);
    m_tile.setPixelColor(1, 0, m_color2);
}

void CheckeredBackgroundRect::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    const double s = qAbs(painter->transform().m11()) > 0 ? qAbs(painter->transform().m11()) : 1.0;
    const double t = m_tileSize / s;
    if (m_frameVisible && m_frameWidth > 0) {
        painter->setPen(QPen(QBrush(m_frameColor), 2.0 * m_frameWidth / s, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->drawRect(rect);
    }
    painter->save();
    painter->scale(t, t);
    painter->fillRect(QRectF(rect.topLeft() / t, QSizeF(rect.width() / t, rect.height() / t)), QBrush(m_tile));
    painter->restore();
    if (m_frameVisible && m_frameWidth == 0) {
        painter->setClipping(false);
        painter->setPen(QPen(m_frameColor, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
    }
}
