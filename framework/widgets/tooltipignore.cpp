/*
 * Swallows tool tip events by returning true for them; other events pass.
 */
#include "tooltipignore.h"

#include <QEvent>

bool ToolTipIgnore::eventFilter(QObject *, QEvent *event)
{
    return event->type() == QEvent::ToolTip;
}
