#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLayout;

// Where a bubble goes for an anchor: its top-left corner and how far its chevron sits right of
// the bubble's centre.
struct GPopupPlacement
{
    QPoint position;
    int arrowOffset = 0;
};

// A frameless tool-tip window drawn as an outlined box with an upward chevron that points at
// an anchor rectangle, kept inside the screen horizontally. Owned by its parent widget.
class GFancyPopup : public QWidget
{
    Q_OBJECT

public:
    explicit GFancyPopup(QWidget *parent);

    void showAt(const QPoint &anchorGlobalPos, const QSize &anchorSize);
    QWidget *contentWidget() const { return m_contentWidget; }
    void setContentLayout(QLayout *layout);
    void setBackgroundBrush(const QBrush &brush);
    void setBorderPen(const QPen &pen);
    int arrowOffset() const { return m_arrowOffset; }

    // Centred under the anchor, three pixels below it; shifted sideways to stay ten pixels
    // inside the available area. The vertical position is never corrected.
    static GPopupPlacement placement(const QPoint &anchorGlobalPos, const QSize &anchorSize,
                                     const QSize &popupSize, const QRect &availableArea);
    static QPainterPath bubblePath(const QRectF &rect);

signals:
    void enterWidget();
    void leaveWidget();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_contentWidget;
    int m_arrowOffset = 0;
    QBrush m_backgroundBrush;
    QPen m_borderPen;
};
