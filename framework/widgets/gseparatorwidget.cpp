/*
 * Paints a separator as two one-pixel rows, a dark one above a light one, each filled with its own
 * horizontal gradient. The maximum height and the minimum size hint are both 2, matching the two
 * rows.
 */
#include "gseparatorwidget.h"

#include <QLinearGradient>
#include <QPainter>

GSeparatorWidget::GSeparatorWidget(QWidget *parent)
    : QWidget(parent)
{
    setMaximumHeight(2);
}

QSize GSeparatorWidget::minimumSizeHint() const
{
    return QSize(1, 2);
}

void GSeparatorWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 0));

    // The gradient spans the current width, so the darkest point stays in the middle: at x = 100
    // for a width of 200.
    QLinearGradient upper(0, 0, w, 0);
    upper.setColorAt(0, QColor(0, 0, 0, 0));
    upper.setColorAt(0.5, QColor(0, 0, 0, 196));
    upper.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, w, 1), upper);

    QLinearGradient lower(0, 0, w, 0);
    lower.setColorAt(0, QColor(255, 255, 255, 0));
    lower.setColorAt(0.5, QColor(255, 255, 255, 196));
    lower.setColorAt(1, QColor(255, 255, 255, 255));
    painter.fillRect(QRect(0, 1, w, 1), lower);
}
