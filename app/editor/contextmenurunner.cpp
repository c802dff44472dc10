/*
 * Sends a menu through a replaceable function kept in one static, or through the blocking
 * QMenu::exec, which returns null when nothing is picked.
 */
#include "contextmenurunner.h"

#include <QMenu>

namespace {
ContextMenuRunner &installedRunner()
{
    static ContextMenuRunner runner;
    return runner;
}
} // namespace

void setContextMenuRunner(const ContextMenuRunner &runner)
{
    installedRunner() = runner;
}

QAction *runContextMenu(QMenu &menu, const QPoint &screenPos)
{
    if (const ContextMenuRunner &runner = installedRunner())
        return runner(menu, screenPos);
    return menu.exec(screenPos);
}
