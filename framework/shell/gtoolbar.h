#ifndef GTOOLBAR_H
#define GTOOLBAR_H

#include <QPointer>
#include <QSize>
#include <QString>
#include <QToolBar>

class QAction;
class QMainWindow;
class QWidget;

// A tool bar with the framework's look: text under the icons, fixed in place, the framework's
// button style sheet, icon texts free of bracketed mnemonics and no tool tips on its buttons.
// The QToolBar is a child of the parent widget; destroying the GToolBar deletes it unless the
// widget tree already did.
class GToolBar
{
public:
    GToolBar(const QString &title, QWidget *parent);
    virtual ~GToolBar();

    GToolBar(const GToolBar &) = delete;
    GToolBar &operator=(const GToolBar &) = delete;

    QToolBar *toolBar() const { return m_toolBar; }

    void addAction(QAction *action);
    // expanding: the spacer pushes the following buttons to the far end; else 50 pixels wide.
    QAction *addSpacer(bool expanding);
    void addToMainWindow(QMainWindow *window);
    void setIconSize(const QSize &size);

    // The icon text addAction sets for an action with this text; null when the toolkit's own
    // icon text is kept.
    static QString iconTextFor(const QString &text);

private:
    QPointer<QToolBar> m_toolBar;
};

#endif
