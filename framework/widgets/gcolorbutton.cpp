#include "gcolorbutton.h"

#include <QColorDialog>
#include <QPainter>

GColorButton::GColorButton(QWidget *parent)
    : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, [this] { chooseColor(); });
}

GColorButton::~GColorButton() = default;

void GColorButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void GColorButton::chooseColor()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, QString());
    if (chosen.isValid())
        setColor(chosen);
}

void GColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect swatch = rect().adjusted(2, 2, -2, -2);
    painter.fillRect(swatch, m_color);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // A pen outline of a QRect covers its right and bottom edge pixels too, so draw one smaller.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
