/*
 * Routes activated links through a hash keyed by exact text; an unknown text, or one stored with a
 * null action, goes to the desktop.
 */
#include "glinkdispatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

GLinkDispatcher::GLinkDispatcher(QObject *parent) : QObject(parent) {}

void GLinkDispatcher::addLink(const QString &link, QAction *action)
{
    m_links.insert(link, action);
}

void GLinkDispatcher::linkActivated(const QString &link)
{
    if (QAction *action = m_links.value(link)) {
        action->trigger();
        return;
    }
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}
