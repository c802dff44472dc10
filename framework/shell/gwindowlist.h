#ifndef GWINDOWLIST_H
#define GWINDOWLIST_H

#include <QList>
#include <QStringList>

class GMainWindow;
class QAction;
class QMenu;
class QObject;
class QString;

// The application object's list of document windows, the Window menu built from it and the
// files to record as open at exit. Held by the application object; the windows are not owned.
class GWindowList
{
public:
    GWindowList();
    ~GWindowList();
    GWindowList(const GWindowList &) = delete;
    GWindowList &operator=(const GWindowList &) = delete;

    const QList<GMainWindow *> &windows() const { return m_windows; }
    bool isEmpty() const { return m_windows.isEmpty(); }

    void add(GMainWindow *window);
    // Whether the event loop ends now: the last window went after any had registered.
    bool remove(GMainWindow *window);
    // Windows deleted without a prompt do not end the event loop.
    void deleteAll();
    void quitWhenLastWindowCloses() { m_quitWhenLastWindowCloses = true; }

    QStringList openFilesAtExit() const { return m_openFilesAtExit; }
    void rememberOpenFiles();

    QMenu *menu() const { return m_menu; }
    void createMenu(const QString &title);
    void deleteMenu();
    QList<QAction *> menuActions() const { return m_menuActions; }
    // One entry per window in list order, the active one checked; actionParent owns them.
    void rebuildMenu(GMainWindow *active, QObject *actionParent);

private:
    QList<GMainWindow *> m_windows;
    QStringList m_openFilesAtExit;
    bool m_quitWhenLastWindowCloses = false;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_menuActions;
};

#endif
