#ifndef SETTINGSFILELOCK_H
#define SETTINGSFILELOCK_H

#include <QLockFile>
#include <QString>

// Holds the lock that every writer of a settings file takes, the store's own included: the name
// beside the file with ".lock" added. Owned by the one write of the
// file that takes it, for as long as that write lasts.
class SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString &file);

    // Waits up to a minute for another writer; false with the reason when the lock cannot be had.
    bool acquire(QString *reason);

private:
    static void removeIfLeftOver(const QString &name);

    QLockFile m_lock;
};

#endif
