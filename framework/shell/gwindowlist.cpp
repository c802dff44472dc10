/*
 * Tracks the open windows, the files to remember at exit and a menu with one entry per window. add
 * and remove keep the list, and remove's result tells the caller whether to quit; the menu follows
 * only when rebuildMenu is called.
 */
#include "gwindowlist.h"

#include "gaction.h"
#include "gapplication.h"
#include "gmainwindow.h"

#include <QMenu>

GWindowList::GWindowList() = default;

GWindowList::~GWindowList()
{
    deleteMenu();
}

void GWindowList::add(GMainWindow *window)
{
    m_windows.append(window);
    m_openFilesAtExit.clear();
    m_quitWhenLastWindowCloses = true;
}

bool GWindowList::remove(GMainWindow *window)
{
    m_windows.removeAll(window);
    // A list made by rememberOpenFiles is kept; without one, the last window to close leaves its
    // own file.
    if (m_windows.isEmpty() && m_openFilesAtExit.isEmpty())
        m_openFilesAtExit.append(window->currentFile());
    return m_quitWhenLastWindowCloses && m_windows.isEmpty();
}

void GWindowList::deleteAll()
{
    m_quitWhenLastWindowCloses = false;
    // Walks a copy, so that a window calling remove while it is deleted cannot change the list
    // under the loop.
    const QList<GMainWindow *> windows = m_windows;
    qDeleteAll(windows);
    m_windows.clear();
}

void GWindowList::rememberOpenFiles()
{
    m_openFilesAtExit.clear();
    for (GMainWindow *window : std::as_const(m_windows)) {
        if (!window->currentFile().isEmpty())
            m_openFilesAtExit.append(window->currentFile());
    }
}

void GWindowList::createMenu(const QString &title)
{
    m_menu = new QMenu(title);
}

void GWindowList::deleteMenu()
{
    delete m_menu;
    m_menu = nullptr;
}

void GWindowList::rebuildMenu(GMainWindow *active, QObject *actionParent)
{
    if (!m_menu)
        return;
    // Deleting an action also takes it out of the menu.
    qDeleteAll(m_menuActions);
    m_menuActions.clear();
    for (GMainWindow *window : std::as_const(m_windows)) {
        const QString file = window->currentFile();
        QString text = file.isEmpty() ? GApplication::tr("untitled document") : file;
        auto *action = new GAction(text.replace(QLatin1Char('&'), QLatin1String("&&")), actionParent);
        if (window == active) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        QObject::connect(action, &QAction::triggered, window, &GMainWindow::showRaiseActivateWindow);
        m_menu->addAction(action);
        m_menuActions.append(action);
    }
}
