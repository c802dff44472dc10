#include "giconwidget.h"

#include <QPainter>

GIconWidget::GIconWidget(QWidget *parent)
    : QWidget(parent)
{
}

void GIconWidget::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void GIconWidget::paintEvent(QPaintEvent *)
{
    const QPixmap pixmap = m_icon.pixmap(size(), QIcon::Normal, QIcon::Off);
    QPainter painter(this);
    painter.drawPixmap(rect(), pixmap);
}
