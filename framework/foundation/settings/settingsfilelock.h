#ifndef SETTINGSFILELOCK_H
#define SETTINGSFILELOCK_H

#include <QLockFile>
#include <QString>

// Holds the lock that every writer of a settings file takes, the store's own included: the name
// beside the file with ".lock" added, made and judged by QLockFile. Owned by the one write of the
// file that takes it, for as long as that write lasts.
class SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString &file);

    // Waits up to waitMs (a minute) for another writer; false with the reason when the lock cannot
    // be had.
    bool acquire(QString *reason, int waitMs = 60000);
    // Whether acquire found a lock there: another writer's, or one that a writer killed on the
    // way left.
    bool wasFound() const { return m_found; }

    // Whether the lock at name was made but never filled in by a maker that has let it go: QLockFile
    // cannot read who holds it, no one holds it locked, and it is older than a second. QLockFile
    // would wait out its stale time (half a minute) for such a lock; a maker fills it in at once.
    static bool isLeftUnfilled(const QString &name);

private:
    static void removeIfLeftUnfilled(const QString &name);

    QLockFile m_lock;
    bool m_found = false;
};

#endif
