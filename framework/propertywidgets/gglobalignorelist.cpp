/*
 * Keeps the ids of ignored warnings in two places: a temporary list in memory, emptied by a timer,
 * and a permanent one in the settings. The permanent list is read from the settings on each use,
 * so there is no cached copy to keep in step. Changes are announced through
 * ignoredWarningsChanged().
 */
#include "gglobalignorelist.h"

#include "gsettings.h"

namespace {
const QString settingsKey = QStringLiteral("ignoredWarnings");
}

GGlobalIgnoreList::GGlobalIgnoreList()
{
    m_resetTimer.setSingleShot(true);
    m_resetTimer.setInterval(defaultResetInterval);
    connect(&m_resetTimer, &QTimer::timeout, this, &GGlobalIgnoreList::onResetTimerTimeout);
}

GGlobalIgnoreList *GGlobalIgnoreList::instance()
{
    // A function-local static is created once, also when first calls race.
    static GGlobalIgnoreList list;
    return &list;
}

void GGlobalIgnoreList::ignoreGlobally(const QString &id)
{
    QStringList stored = storedIgnoredWarnings();
    if (stored.contains(id))
        return;
    stored.append(id);
    store(stored);
    emit ignoredWarningsChanged();
}

void GGlobalIgnoreList::ignoreTemporarily(const QString &id)
{
    if (m_temporary.contains(id))
        return;
    m_temporary.append(id);
    // Restarts the countdown for the whole list: with an interval of 1000, ids added at 0 and 600
    // both expire at 1600. Repeating a listed id returns earlier and extends nothing.
    m_resetTimer.start();
    emit ignoredWarningsChanged();
}

bool GGlobalIgnoreList::contains(const QString &id) const
{
    return m_temporary.contains(id) || storedIgnoredWarnings().contains(id);
}

QStringList GGlobalIgnoreList::storedIgnoredWarnings() const
{
    return GSettings().value(settingsKey).toStringList();
}

void GGlobalIgnoreList::remove(const QString &id)
{
    QStringList stored = storedIgnoredWarnings();
    const qsizetype removedTemporary = m_temporary.removeAll(id);
    const qsizetype removedStored = stored.removeAll(id);
    if (removedTemporary == 0 && removedStored == 0)
        return;
    store(stored);
    emit ignoredWarningsChanged();
}

void GGlobalIgnoreList::clear()
{
    m_temporary.clear();
    GSettings().remove(settingsKey);
    emit ignoredWarningsChanged();
}

void GGlobalIgnoreList::setResetInterval(int milliseconds)
{
    // Qt restarts a running timer with the new interval.
    m_resetTimer.setInterval(milliseconds);
}

void GGlobalIgnoreList::onResetTimerTimeout()
{
    // The timer may still fire after clear() or remove() has emptied the list; nothing changed
    // then, so nothing is announced.
    if (m_temporary.isEmpty())
        return;
    m_temporary.clear();
    emit ignoredWarningsChanged();
}

void GGlobalIgnoreList::store(const QStringList &ids)
{
    GSettings().setValue(settingsKey, ids);
}
