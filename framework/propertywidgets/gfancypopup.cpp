/*
 * Shows a bubble beside an anchor and draws its outline and chevron. The caller installs a layout
 * in the inner content widget and then calls showAt(), which sizes the window, computes its place
 * with placement() and moves it there. The resulting arrow offset is kept for paintEvent(), so
 * that the chevron still points at the anchor when the bubble had to shift sideways.
 */
#include "gfancypopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

GFancyPopup::GFancyPopup(QWidget *parent)
    : QWidget(parent, Qt::ToolTip)
    , m_contentWidget(new QWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Both colours are read from the palette once; a later palette change does not reach them.
    m_backgroundBrush = QBrush(palette().color(QPalette::Base));
    m_borderPen = QPen(palette().color(QPalette::Shadow));
    // These margins keep the content clear of the chevron, which is drawn between 3 and 11 pixels
    // from the top.
    setContentsMargins(0, 10, 0, 10);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_contentWidget);
}

void GFancyPopup::setContentLayout(QLayout *layout)
{
    // Qt refuses a second layout while the widget still has one, so the first one set stays.
    m_contentWidget->setLayout(layout);
}

void GFancyPopup::setBackgroundBrush(const QBrush &brush)
{
    m_backgroundBrush = brush;
    update();
}

void GFancyPopup::setBorderPen(const QPen &pen)
{
    m_borderPen = pen;
    update();
}

GPopupPlacement GFancyPopup::placement(const QPoint &anchorGlobalPos, const QSize &anchorSize,
                                       const QSize &popupSize, const QRect &availableArea)
{
    const int x = anchorGlobalPos.x() + anchorSize.width() / 2 - popupSize.width() / 2;
    const int y = anchorGlobalPos.y() + anchorSize.height() + 3;
    const int right = availableArea.right();
    const int left = availableArea.left();
    GPopupPlacement result;
    // With right at 1919, an anchor at x 1880 of width 20 and a bubble 200 wide, x is 1790 and the
    // offset 1990 - 1919 + 10 = 81. The bubble moves to 1709, and its centre plus 81 is 1890, the
    // anchor's centre. On the left side the offset is negative.
    if (x + popupSize.width() > right)
        result.arrowOffset = x + popupSize.width() - right + 10;
    else if (x < left)
        result.arrowOffset = x - left - 10;
    result.position = QPoint(x - result.arrowOffset, y);
    return result;
}

void GFancyPopup::showAt(const QPoint &anchorGlobalPos, const QSize &anchorSize)
{
    // Shown first, so that the layout has given the bubble its final width.
    show();
    // The anchor selects the screen, because the bubble has not been moved there yet.
    QScreen *screen = QGuiApplication::screenAt(anchorGlobalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const GPopupPlacement where = placement(anchorGlobalPos, anchorSize, size(), area);
    m_arrowOffset = where.arrowOffset;
    move(where.position);
    update();
}

QPainterPath GFancyPopup::bubblePath(const QRectF &rect)
{
    const qreal left = rect.x();
    const qreal top = 0;
    const qreal bottom = int(rect.y() + rect.height() - 1) - 1;
    const qreal right = int(rect.x() + rect.width() - 1) - 1;
    QPainterPath path;
    // Runs counter-clockwise from the top left corner; arcTo() adds the straight sides between the
    // corners. The top edge stays open until the caller closes the path.
    path.arcMoveTo(QRectF(left, top, 1, 1), 90);
    path.arcTo(QRectF(left, top, 1, 1), 90, 90);
    path.arcTo(QRectF(left, bottom, 1, 1), 180, 90);
    path.arcTo(QRectF(right, bottom, 1, 1), 270, 90);
    path.arcTo(QRectF(right, top, 1, 1), 0, 90);
    return path;
}

void GFancyPopup::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit enterWidget();
}

void GFancyPopup::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit leaveWidget();
}

void GFancyPopup::paintEvent(QPaintEvent *event)
{
    const QRectF r(0, 0, width(), height());
    {
        QPainter painter(this);
        // Half a pixel puts a one-pixel line on pixel centres, which keeps it sharp.
        painter.translate(0.5, 0.5);
        QPainterPath path = bubblePath(r);
        path.closeSubpath();
        painter.setPen(m_borderPen);
        painter.setBrush(m_backgroundBrush);
        painter.drawPath(path);

        // A bubble 200 wide with offset 81 gets its chevron tip at 181.
        const int ax = int(r.x() + m_arrowOffset + r.width() * 0.5);
        painter.setPen(QPalette().color(QPalette::Dark));
        painter.drawLine(QPointF(ax, 3), QPointF(ax - 8, 11));
        painter.drawLine(QPointF(ax, 3), QPointF(ax + 8, 11));
    }
    // The painter's block has ended by now, as a widget takes only one active painter at a time.
    QWidget::paintEvent(event);
}
