#pragma once

#include <QWidget>

class GExpandingTitle;
class QAction;
class QLayout;
class QVBoxLayout;

// One titled box of a side bar: an expanding title above one content widget, which the box
// owns. Owned by the side bar's column.
class GSideBarBox : public QWidget
{
public:
    GSideBarBox(const QString &title, QWidget *parent = nullptr, int titleStyle = 0);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QLayout *contentLayout() const;
    void setContentLayout(QLayout *layout);

    void setExpandable(bool expandable);
    bool isExpandable() const;
    void setExpanded(bool expanded);
    bool isExpanded() const;
    void addToolButton(QAction *action);

    void setContentVisible(bool visible);
    void setContentWidgetVisible(QWidget *widget, bool visible);

    GExpandingTitle *title() const { return m_title; }

private:
    QVBoxLayout *m_layout;
    GExpandingTitle *m_title;
    QWidget *m_content;
};
