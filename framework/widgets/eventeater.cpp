/*
 * eats decides from the event's type, the flags and the key list; eventFilter turns a yes into an
 * ignored event that the watched object does not get. Other events go on to the base class filter.
 */
#include "eventeater.h"

#include <QKeyEvent>

#include <algorithm>

EventEater::EventEater(QObject *parent, bool eatWheel, bool eatShortcutOverride)
    : QObject(parent), m_eatWheel(eatWheel), m_eatShortcutOverride(eatShortcutOverride)
{
}

EventEater::EventEater(QObject *parent, const QList<QKeySequence::StandardKey> &shortcutKeys)
    : QObject(parent), m_eatWheel(false), m_eatShortcutOverride(true), m_shortcutKeys(shortcutKeys)
{
    // An empty list would make eats swallow the override of every key.
    Q_ASSERT(!m_shortcutKeys.isEmpty());
}

bool EventEater::eats(QEvent *event) const
{
    if (event->type() == QEvent::Wheel)
        return m_eatWheel;
    if (event->type() != QEvent::ShortcutOverride || !m_eatShortcutOverride)
        return false;
    if (m_shortcutKeys.isEmpty())
        return true;
    // Qt delivers ShortcutOverride as a QKeyEvent, so the type test above is what makes this cast
    // valid.
    auto *key = static_cast<QKeyEvent *>(event);
    return std::any_of(m_shortcutKeys.cbegin(), m_shortcutKeys.cend(),
                       [key](QKeySequence::StandardKey keys) { return key->matches(keys); });
}

bool EventEater::eventFilter(QObject *watched, QEvent *event)
{
    if (eats(event)) {
        // Left unaccepted, a wheel event travels on to the parents and a shortcut override
        // lets the window's shortcuts fire.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
