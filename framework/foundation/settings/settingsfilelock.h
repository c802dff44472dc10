#ifndef SETTINGSFILELOCK_H
#define SETTINGSFILELOCK_H

#include <QLockFile>
#include <QString>

// Holds the lock that every writer of a settings file takes, Qt's own settings code included: the
// name beside the file with ".lock" added, made, judged and let go through QLockFile's public
// functions. Owned by the one write of the file that takes it, for as long as that write lasts.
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

private:
    void removeIfLeftUnfilled();

    QLockFile m_lock;
    bool m_found = false;
};

#endif
