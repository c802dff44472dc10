#include "eventeater.h"

#include <QEvent>

EventEater::EventEater(QObject *parent, bool eatWheel, bool eatShortcutOverride)
    : QObject(parent), m_eatWheel(eatWheel), m_eatShortcutOverride(eatShortcutOverride)
{
}

bool EventEater::eventFilter(QObject *watched, QEvent *event)
{
    if ((m_eatWheel && event->type() == QEvent::Wheel)
        || (m_eatShortcutOverride && event->type() == QEvent::ShortcutOverride)) {
        // Left unaccepted, a wheel event travels on to the parents and a shortcut override
        // lets the window's shortcuts fire.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
