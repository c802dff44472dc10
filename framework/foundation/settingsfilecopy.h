#ifndef SETTINGSFILECOPY_H
#define SETTINGSFILECOPY_H

#include "settingstext.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>

// The one copy of a settings file's keys that every settings object of this process on that file
// shares, with the changes of this process not yet written. Owned by the process; every call but
// mutex() and readsFromDisk() is made with mutex() held.
namespace SettingsFileCopy {

// A change of this process not yet in the file, replayed over what the file holds when it is read
// again, as the store merges its changes into another writer's file.
struct Change
{
    bool removal = false;
    QString key;
    QVariant value;
    // A removal of the key alone, not of the keys below it.
    bool exact = false;
};

// What a file is, to tell whether it changed since it was read.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

FileStamp stampOf(const QString &path);

// What the file holds now, read whole; exists tells whether there was a file to read.
SettingsText::Contents readFromDisk(const QString &path, bool *exists);
// How many times this process read a settings file, for tests to see that a copy that is
// current is not read again.
quint64 readsFromDisk();

// The process-wide settings mutex: recursive, because removeAllExcept holds it while it calls
// allKeys and remove, which take it again.
QRecursiveMutex &mutex();

// Reads the file again when it changed since it was read (another process wrote it); this
// process's changes not yet written go over what it holds.
void refresh(const QString &file);

bool contains(const QString &file, const QString &key);
QVariant value(const QString &file, const QString &key, const QVariant &defaultValue);
// Every key at or below the group path (a key without a trailing slash, empty for the top),
// relative to it.
QStringList keysBelow(const QString &file, const QString &group);
void setValue(const QString &file, const QString &key, const QVariant &value);
// Removes the key and every key below it.
void remove(const QString &file, const QString &key);
// Removes the key alone, as a file lists it.
void removeExactly(const QString &file, const QString &key);

// The changes not yet written, and the count of changes made so far.
QList<Change> pendingChanges(const QString &file, quint64 *generation);
// The file now holds merged, the changes counted by generation included: it becomes the copy, with
// the changes made since over it; those stay to be written.
void written(const QString &file, const SettingsText::Values &merged, const FileStamp &stamp, quint64 generation);
// The file is as stamped, and the changes are still to be written.
void notWritten(const QString &file, const FileStamp &stamp);

// Every key at or below path (empty for every key) removed from values.
void removeAtOrBelow(SettingsText::Values &values, const QString &path);
void replay(SettingsText::Values &values, const QList<Change> &changes);

} // namespace SettingsFileCopy

#endif
