#pragma once

#include <QWidget>

class GTextButton;
class QAction;
class QHBoxLayout;

// Painted title row of a side-bar box: the title text, an optional disclosure triangle that a
// click turns, and tool buttons at the right. Owned by its box.
class GExpandingTitle : public QWidget
{
    Q_OBJECT

public:
    GExpandingTitle(const QString &text, QWidget *parent, int style);

    void addToolButton(QAction *action);
    void setExpandable(bool expandable);
    bool isExpandable() const { return m_expandable; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void toggle();

    GTextButton *button() const { return m_button; }

signals:
    void toggleExpanded(bool showContent);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    GTextButton *m_button;
    QHBoxLayout *m_layout;
    int m_padding = 10;
    bool m_expandable = true;
    bool m_expanded = true;
    bool m_hovered = false;
    int m_style;
};
