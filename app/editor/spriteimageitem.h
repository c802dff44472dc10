#ifndef SPRITEIMAGEITEM_H
#define SPRITEIMAGEITEM_H

#include <QGraphicsPixmapItem>

// The sprite image of an editor scene. Zoomed out, a large sprite is drawn from a copy scaled once
// per zoom level, so that a repaint copies screen pixels instead of sampling the full image again;
// at 100 % and above it is drawn as the plain pixmap item draws it, pixel for pixel.
class SpriteImageItem : public QGraphicsPixmapItem
{
public:
    explicit SpriteImageItem(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The scaled copy last drawn from; null while the sprite is drawn directly.
    QPixmap scaledCopy() const { return m_scaled; }

private:
    QPixmap m_scaled;
    qint64 m_scaledFrom = 0;
};

#endif
