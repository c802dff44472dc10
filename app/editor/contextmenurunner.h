#ifndef CONTEXTMENURUNNER_H
#define CONTEXTMENURUNNER_H

#include <functional>

class QAction;
class QMenu;
class QPoint;

// Runs the editor's context menus. The default executes the menu modally at the screen position;
// tests install a runner that picks an action directly, so no menu ever blocks them.
using ContextMenuRunner = std::function<QAction *(QMenu &menu, const QPoint &screenPos)>;

// An empty runner restores the modal default.
void setContextMenuRunner(const ContextMenuRunner &runner);
QAction *runContextMenu(QMenu &menu, const QPoint &screenPos);

#endif
