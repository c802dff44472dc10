/*
 * Stacks boxes and plain widgets in one scrolled column, and carries the open boxes and splitter
 * sizes through a settings object. The constructor sets either m_splitter or m_layout and leaves
 * the other null, and later methods branch on which one exists. Only what comes through addBox is
 * remembered in m_boxes, so restoreState has to run after the boxes are added.
 */
#include "gsidebar.h"

#include "gsettingsbase.h"
#include "gsidebarbox.h"

#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

GSideBar::GSideBar(QWidget *parent, bool useSplitter)
    : QScrollArea(parent)
{
    QWidget *column = nullptr;
    if (useSplitter) {
        m_splitter = new QSplitter(Qt::Vertical, this);
        m_splitter->setChildrenCollapsible(false);
        column = m_splitter;
    } else {
        column = new QWidget(this);
        m_layout = new QVBoxLayout(column);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    // The layout is already installed on the column here, as QScrollArea requires; setWidget also
    // makes the scroll area the column's owner.
    setWidget(column);
    setWidgetResizable(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GSideBar::onScroll);
}

void GSideBar::addBox(GSideBarBox *box)
{
    m_boxes.append(box);
    if (m_splitter)
        m_splitter->addWidget(box);
    else
        m_layout->addWidget(box);
}

void GSideBar::addStretch()
{
    if (m_layout)
        m_layout->addStretch(100);
}

void GSideBar::addWidget(QWidget *widget)
{
    if (m_splitter)
        m_splitter->addWidget(widget);
    else
        m_layout->addWidget(widget, 0, Qt::AlignBottom);
}

// The width always reserves room for the scroll bar; the height never comes from the content.
QSize GSideBar::minimumSizeHint() const
{
    const QSize s = m_splitter ? m_splitter->minimumSizeHint() : m_layout->minimumSize();
    // With the bar switched off no width is added, and the content's own height is returned too.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return s;
    return QSize(s.width() + verticalScrollBar()->sizeHint().width(), minimumHeight());
}

void GSideBar::saveState(GSettingsBase &settings) const
{
    for (const GSideBarBox *box : m_boxes) {
        // Keys come from object names, so expandable boxes need distinct ones: a box named layers
        // is stored as layers-expanded.
        if (box->isExpandable())
            settings.setValue(box->objectName() + QLatin1String("-expanded"), box->isExpanded());
    }
    if (m_splitter && !objectName().isEmpty())
        settings.setValue(objectName() + QLatin1String("Splitter"), m_splitter->saveState());
}

void GSideBar::restoreState(GSettingsBase &settings)
{
    // A box without a stored value opens.
    for (GSideBarBox *box : std::as_const(m_boxes))
        box->setExpanded(
            settings.value(box->objectName() + QLatin1String("-expanded"), true).toBool());
    if (m_splitter && !objectName().isEmpty())
        m_splitter->restoreState(
            settings.value(objectName() + QLatin1String("Splitter"), QVariant()).toByteArray());
}

void GSideBar::onScroll(int)
{
}
