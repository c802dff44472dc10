/*
 * Holds one in-memory map of keys per settings file, with the changes not yet on disk, in a static
 * hash that callers guard with mutex(). Lookups and changes touch only that memory; refresh
 * compares the file's stamp and, when it differs, reads the file and replays the pending changes
 * over it. A writer takes pendingChanges with its generation, writes the file, then reports
 * through written or notWritten, so the mutex can be free during the disk work.
 */
#include "settingsfilecopy.h"

#include "sidefiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace SettingsFileCopy {

namespace {

struct SharedFile
{
    bool loaded = false;
    SettingsText::Values values;
    // In the order they were made, which replay depends on.
    QList<Change> changes;
    // Counts the changes made, so that a writer can tell whether changes came while it wrote.
    quint64 generation = 0;
    FileStamp stamp;
};

// The settings files in use, by the name the store gives them.
QHash<QString, SharedFile> &files()
{
    static QHash<QString, SharedFile> files;
    return files;
}

// Atomic because readFromDisk and readsFromDisk also run without the settings mutex held.
std::atomic<quint64> reads{0};

bool isAtOrBelow(const QString &key, const QString &path)
{
    // The slash test keeps "ab" out when path is "a". Reading at path.size() stays in range, since
    // a longer key is the only kind left after the equality test.
    return path.isEmpty() || key == path || (key.startsWith(path) && key.at(path.size()) == QLatin1Char('/'));
}

} // namespace

bool FileStamp::operator==(const FileStamp &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified == other.modified;
}

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info;
    // A failed stat leaves the default stamp, so a file that stays missing compares equal and is
    // not read again.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp = {true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
             qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
#else
    const QFileInfo info(path);
    if (info.exists())
        stamp = {true, 0, 0, info.size(), info.lastModified().toMSecsSinceEpoch()};
#endif
    return stamp;
}

SettingsText::Contents readFromDisk(const QString &path, bool *exists)
{
    ++reads;
    *exists = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    *exists = true;
    return SettingsText::read(file.readAll());
}

quint64 readsFromDisk()
{
    return reads;
}

QRecursiveMutex &mutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

void refresh(const QString &file)
{
    SharedFile &shared = files()[file];
    // Taken before the read: if another process writes in between, the kept stamp is the older one
    // and the next refresh reads again.
    const FileStamp now = stampOf(SideFiles::resolvedPath(file));
    if (shared.loaded && now == shared.stamp)
        return;
    bool exists = false;
    SettingsText::Values values = readFromDisk(file, &exists).values;
    replay(values, shared.changes);
    shared.values = values;
    shared.stamp = now;
    shared.loaded = true;
}

bool contains(const QString &file, const QString &key)
{
    return files()[file].values.contains(key);
}

QVariant value(const QString &file, const QString &key, const QVariant &defaultValue)
{
    return files()[file].values.value(key, defaultValue);
}

QStringList keysBelow(const QString &file, const QString &group)
{
    const QString prefix = group.isEmpty() ? group : group + QLatin1Char('/');
    const SettingsText::Values &values = files()[file].values;
    QStringList keys;
    // Sorted keys put those with one prefix side by side. For group "a", the keys "a", "a/b" and
    // "a/c/d" give "b" and "c/d".
    for (auto it = values.lowerBound(prefix); it != values.cend() && it.key().startsWith(prefix); ++it)
        keys.append(it.key().mid(prefix.size()));
    return keys;
}

void setValue(const QString &file, const QString &key, const QVariant &value)
{
    SharedFile &shared = files()[file];
    shared.values.insert(key, value);
    // A later change of a key makes its earlier ones moot.
    shared.changes.removeIf([&key](const Change &change) { return !change.removal && change.key == key; });
    // Earlier removals stay ahead of it: after remove("a") and setValue("a/b"), replay first
    // clears the file's keys under "a", then inserts "a/b".
    shared.changes.append({false, key, value});
    ++shared.generation;
}

void remove(const QString &file, const QString &key)
{
    SharedFile &shared = files()[file];
    removeAtOrBelow(shared.values, key);
    shared.changes.removeIf([&key](const Change &change) { return isAtOrBelow(change.key, key); });
    // Recorded even if the copy lacks the key, since another process may have added it to the
    // file.
    shared.changes.append({true, key, QVariant()});
    ++shared.generation;
}

void removeExactly(const QString &file, const QString &key)
{
    SharedFile &shared = files()[file];
    shared.values.remove(key);
    shared.changes.removeIf([&key](const Change &change) { return change.key == key; });
    shared.changes.append({true, key, QVariant(), true});
    ++shared.generation;
}

QList<Change> pendingChanges(const QString &file, quint64 *generation)
{
    const SharedFile &shared = files()[file];
    *generation = shared.generation;
    return shared.changes;
}

void written(const QString &file, const SettingsText::Values &merged, const FileStamp &stamp, quint64 generation)
{
    SharedFile &shared = files()[file];
    SettingsText::Values values = merged;
    // Replaying a change that was written again changes nothing.
    replay(values, shared.changes);
    shared.values = values;
    // If generation 5 was written and the count is now 6, the whole list stays and goes out again
    // with the next write.
    if (shared.generation == generation)
        shared.changes.clear();
    shared.stamp = stamp;
}

void notWritten(const QString &file, const FileStamp &stamp)
{
    files()[file].stamp = stamp;
}

void removeAtOrBelow(SettingsText::Values &values, const QString &path)
{
    // Scans the whole map because matches need not be adjacent: "a-b" sorts between "a" and "a/b".
    for (auto it = values.begin(); it != values.end();) {
        if (isAtOrBelow(it.key(), path))
            it = values.erase(it);
        else
            ++it;
    }
}

void replay(SettingsText::Values &values, const QList<Change> &changes)
{
    for (const Change &change : changes) {
        if (change.removal && change.exact)
            values.remove(change.key);
        else if (change.removal)
            removeAtOrBelow(values, change.key);
        else
            values.insert(change.key, change.value);
    }
}

} // namespace SettingsFileCopy
