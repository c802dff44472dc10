/*
 * Draws a title row by hand and keeps its hover and expanded state, with a text button for the
 * title and optional tool buttons after it. A click on the text button runs toggle, which flips
 * the state, repaints and tells the listeners; setExpanded changes the state without a signal. The
 * paint step works out the triangle from the row's height and also moves the title text clear of
 * it.
 */
#include "gexpandingtitle.h"

#include "gtextbutton.h"
#include "stylesheets.h"
#include "theme.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPolygonF>
#include <QToolButton>

GExpandingTitle::GExpandingTitle(const QString &text, QWidget *parent, int style)
    : QWidget(parent)
    , m_button(nullptr)
    , m_layout(nullptr)
    , m_style(style)
{
    m_layout = new QHBoxLayout(this);
    setAttribute(Qt::WA_MacSmallSize);
    m_layout->setSpacing(2);
    QMargins margins = m_layout->contentsMargins();
    margins.setTop(0);
    margins.setBottom(0);
    m_layout->setContentsMargins(margins);

    m_button = new GTextButton(this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_button->setPadding(m_padding);
    connect(m_button, &GTextButton::clicked, this, &GExpandingTitle::toggle);
    // The large stretch gives the title all spare width, which pushes tool buttons added later to
    // the right edge.
    m_layout->addWidget(m_button, 100);
    m_button->setText(text);

    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void GExpandingTitle::addToolButton(QAction *action)
{
    auto *toolButton = new QToolButton(this);
    toolButton->setDefaultAction(action);
    toolButton->setFocusPolicy(Qt::NoFocus);
    setDynamicStyleSheet(toolButton, flatHoverButtonStyleSheet);
    m_layout->addWidget(toolButton);
}

void GExpandingTitle::setExpandable(bool expandable)
{
    m_expandable = expandable;
}

void GExpandingTitle::setExpanded(bool expanded)
{
    // No toggleExpanded here, so an owner can set the state from its own code without being called
    // back.
    m_expanded = expanded;
    update();
}

void GExpandingTitle::toggle()
{
    if (!m_expandable)
        return;
    m_expanded = !m_expanded;
    update();
    emit toggleExpanded(m_expanded);
}

void GExpandingTitle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void GExpandingTitle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void GExpandingTitle::paintEvent(QPaintEvent *event)
{
    const QRect r = rect();
    const double h = r.height();
    // The triangle fills the middle third of the height and is d deep, 0.85 of its side c. A row
    // 24 high gives b = 8, c = 8 and d = 6.8, and with the padding of 10 an indent of int(6.8 + 12
    // - 5) = 13.
    const double b = h / 3;
    const double c = h - 2 * b;
    const double d = c * 1.7 * 0.5;

    // The text starts right of the triangle.
    m_button->setIndent(m_expandable ? int(d + h / 2 - m_padding / 2.0) : 0);

    QWidget::paintEvent(event);
    QPainter painter(this);
    const QPalette palette = QGuiApplication::palette();

    // The hover colour marks a row that reacts to a click, so a fixed title keeps the panel
    // colour.
    const QColor background(m_hovered && m_expandable ? themeHoverColor() : themePanelColor());
    painter.setPen(background);
    painter.fillRect(r, background);

    if (m_expandable) {
        QPolygonF triangle;
        if (m_expanded) {
            // Points down when expanded, right when collapsed. For a height of 24 the expanded
            // corners are about (8, 9.3), (12, 16.1) and (16, 9.3); the collapsed ones are (10,
            // 8), (16.8, 12) and (10, 16).
            const double y0 = h / 2 - c / 3;
            triangle << QPointF(b, y0) << QPointF(b + c / 2, y0 + d) << QPointF(b + c, y0);
        } else {
            const double x0 = h / 2 - c / 4;
            triangle << QPointF(x0, b) << QPointF(x0 + d, b + c / 2) << QPointF(x0, b + c);
        }
        painter.save();
        painter.setPen(palette.color(QPalette::Text));
        painter.setBrush(palette.color(QPalette::Text));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolygon(triangle, Qt::OddEvenFill);
        painter.restore();
    }

    // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
    painter.setPen(QPen(QBrush(QColor(themeBorderColor())), 0, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    if (m_style == 1)
        painter.drawLine(r.topLeft(), r.topRight());
    // Keep the bottom hairline one device pixel thin on high-density screens.
    const double offset = 1 - 1 / devicePixelRatioF();
    // At ratio 1 the offset is 0. At ratio 2 it is 0.5, so a row 24 high gets its line at 23.5,
    // the last row of device pixels.
    const double bottom = r.bottom() + offset;
    painter.drawLine(QPointF(r.left(), bottom), QPointF(r.right(), bottom));
}
