/*
 * Puts a title above a replaceable content widget and keeps the two in step. A toggle in the title
 * reaches the content through the signal connected in the constructor, while setExpanded drives
 * both directly. m_content is filled before the constructor ends, and the layout and visibility
 * methods use it without a null test.
 */
#include "gsidebarbox.h"

#include "gexpandingtitle.h"
#include "stylesheets.h"
#include "theme.h"

#include <QVBoxLayout>

GSideBarBox::GSideBarBox(const QString &title, QWidget *parent, int titleStyle)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_title(nullptr)
    , m_content(nullptr)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title = new GExpandingTitle(title, this, titleStyle);
    m_layout->addWidget(m_title);
    connect(m_title, &GExpandingTitle::toggleExpanded, this, &GSideBarBox::setContentVisible);
    setContent(new QWidget);
    setDynamicStyleSheet(this, comboPopupStyleSheet);
}

// Takes over the widget, which must not be null, and deletes the old content at once, so earlier
// pointers from content() go stale.
void GSideBarBox::setContent(QWidget *content)
{
    // Installing the current content again must not delete it first.
    if (content == m_content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    m_content->setParent(this);
    m_layout->addWidget(m_content);
}

QLayout *GSideBarBox::contentLayout() const
{
    return m_content->layout();
}

void GSideBarBox::setContentLayout(QLayout *layout)
{
    // QWidget refuses a second layout, so this works once per content widget unless the old layout
    // is deleted first.
    m_content->setLayout(layout);
}

void GSideBarBox::setExpandable(bool expandable)
{
    m_title->setExpandable(expandable);
}

bool GSideBarBox::isExpandable() const
{
    return m_title->isExpandable();
}

void GSideBarBox::setExpanded(bool expanded)
{
    m_title->setExpanded(expanded);
    m_content->setVisible(expanded);
}

bool GSideBarBox::isExpanded() const
{
    return m_title->isExpanded();
}

void GSideBarBox::addToolButton(QAction *action)
{
    m_title->addToolButton(action);
}

void GSideBarBox::setContentVisible(bool visible)
{
    m_content->setVisible(visible);
}

// Activating both layouts at once lets the box take its new height without waiting for the
// next layout pass.
void GSideBarBox::setContentWidgetVisible(QWidget *widget, bool visible)
{
    widget->setVisible(visible);
    if (m_content->layout())
        m_content->layout()->activate();
    m_layout->activate();
}
