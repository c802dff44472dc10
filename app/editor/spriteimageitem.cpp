/*
 * Paints a large sprite shown below full size from a cached, downscaled pixmap, and leaves all
 * other cases to the base class.
 */
#include "spriteimageitem.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace {
// Below this many pixels drawing the sprite directly costs less than keeping a copy.
constexpr qint64 LargeSpritePixels = 1024 * 1024;
} // namespace

SpriteImageItem::SpriteImageItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent)
{
}

void SpriteImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QPixmap full = pixmap();
    const QTransform world = painter->worldTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal sx = world.m11() * ratio;
    const qreal sy = world.m22() * ratio;
    const bool large = qint64(full.width()) * full.height() >= LargeSpritePixels;
    // The copy serves only unrotated, unmirrored shrinking with fast sampling; dropping it
    // otherwise frees its memory.
    if (!large || world.type() > QTransform::TxScale || sx <= 0 || sy <= 0 || sx >= 1 || sy >= 1
        || transformationMode() != Qt::FastTransformation) {
        m_scaled = QPixmap();
        QGraphicsPixmapItem::paint(painter, option, widget);
        return;
    }
    // Sizes are in device pixels: a 4000 x 2000 sprite at zoom 0.25 on a ratio 2 screen gives 2000
    // x 1000.
    const QSize size(qMax(1, int(std::lround(full.width() * sx))), qMax(1, int(std::lround(full.height() * sy))));
    // The cache key changes with the pixmap's content, so a replaced image of equal size still
    // refreshes the copy.
    if (m_scaled.isNull() || m_scaled.size() != size || m_scaledFrom != full.cacheKey()) {
        m_scaled = full.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledFrom = full.cacheKey();
    }
    // On whole device pixels, so the copy is blitted rather than sampled again.
    const QPointF origin = world.map(offset()) * ratio;
    painter->save();
    // The copy is already scaled, so the world transform must not apply again.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(QPointF(std::round(origin.x()), std::round(origin.y())) / ratio, m_scaled);
    painter->restore();
}
