#ifndef CHECKEREDBACKGROUNDRECT_H
#define CHECKEREDBACKGROUNDRECT_H

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QPair>
#include <QPixmap>
#include <QSize>

// The checkerboard under a sprite image, so that transparent pixels show; its squares keep their
// screen size at every zoom. An item of the image scene, deleted with it.
class CheckeredBackgroundRect : public QGraphicsItem
{
public:
    CheckeredBackgroundRect(const QSize &size, int tileSize, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setColors(const QColor &color1, const QColor &color2);
    void setFrame(bool visible, int width, const QColor &color);
    void setSize(const QSize &size);
    QSize size() const { return m_size; }
    QColor color1() const { return m_color1; }
    QColor color2() const { return m_color2; }

private:
    void fillTile();
    bool fillOnScreen(QPainter *painter, const QRectF &rect);

    QSize m_size;
    double m_tileSize;
    bool m_frameVisible = true;
    int m_frameWidth = 1;
    QColor m_frameColor = Qt::black;
    QColor m_color1 = Qt::white;
    QColor m_color2 = Qt::lightGray;
    QImage m_tile;
    QPixmap m_screenTile;
    QPair<QColor, QColor> m_screenTileColors;
};

#endif
