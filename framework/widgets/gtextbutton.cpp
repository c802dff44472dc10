/*
 * Paints a button as plain text and sizes it from the font's bounds. The setters store what
 * paintEvent reads, while hover is not stored but asked for at each paint, so entering and leaving
 * merely request a repaint. In link style the colour and underline respond to the pointer, and the
 * underline also to focus.
 */
#include "gtextbutton.h"

#include "widgethelpers.h"

#include <QFontMetrics>
#include <QPainter>

GTextButton::GTextButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    QAbstractButton::setText(text);
}

GTextButton::GTextButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

void GTextButton::setText(const QString &text)
{
    QAbstractButton::setText(text);
    update();
}

void GTextButton::setAlignment(int alignment)
{
    m_alignment = alignment;
    update();
}

void GTextButton::setPadding(int padding)
{
    m_padding = padding;
    update();
}

void GTextButton::setIndent(int indent)
{
    m_indent = indent;
}

void GTextButton::setLinkStyle()
{
    m_linkStyle = true;
}

QSize GTextButton::sizeHint() const
{
    const QRect bounds = QFontMetrics(font()).boundingRect(text());
    // Padding is a total per direction, not per side: text 40 wide with padding 2 and indent 10
    // asks for 52.
    return QSize(bounds.width() + m_padding + m_indent, bounds.height() + m_padding);
}

QSize GTextButton::minimumSizeHint() const
{
    return sizeHint();
}

void GTextButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void GTextButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void GTextButton::paintEvent(QPaintEvent *)
{
    const bool hovered = underMouse();
    QColor colour = palette().color(QPalette::Text);
    if (m_linkStyle) {
        colour = palette().color(QPalette::Link);
        // darker() below 100 lightens: links brighten on dark panels and deepen on light ones.
        if (hovered)
            colour = colour.darker(isDarkMode() ? 70 : 140);
    }
    QFont textFont = font();
    textFont.setUnderline(m_linkStyle && (hovered || hasFocus()));

    QPainter painter(this);
    painter.setPen(colour);
    painter.setFont(textFont);
    // Only the left edge moves, so centred text shifts by half the indent.
    painter.drawText(rect().adjusted(m_indent, 0, 0, 0), m_alignment, text());
}
