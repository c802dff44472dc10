/*
 * Shows a widget's tool tip at the cursor on the enter event, which still goes on to the widget
 * afterwards.
 */
#include "tooltiponenter.h"

#include <QCursor>
#include <QEvent>
#include <QRect>
#include <QToolTip>
#include <QWidget>

bool ToolTipOnEnter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            QToolTip::showText(QCursor::pos(), widget->toolTip(), widget, QRect());
    }
    return QObject::eventFilter(watched, event);
}
