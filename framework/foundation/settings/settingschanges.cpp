/*
 * Holds the changes to a settings file that are still to be written, as set values and removals,
 * and answers lookups from them. Each change takes the next serial, and the later of a set value
 * and a removal covering it wins; a key with neither falls to the values kept from the last write,
 * then to the file. Once a write lands, the changes up to its serial are dropped and their set
 * values become the kept ones, which last while the file's stamp stays the same.
 */
#include "settingschanges.h"

#include "sidefiles.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>
#include <utility>

// "//a//b/" becomes "a/b", and a key of slashes alone becomes the empty key; a key already normal
// is returned without being split.
QString SettingsChanges::normalizedKey(const QString &key)
{
    return isNormalKey(key) ? key : key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// One pass over the characters, since every key of a check comes here: a part before the first
// slash, after the last and between any two.
bool SettingsChanges::isNormalKey(const QString &key)
{
    bool partEmpty = true;
    for (const QChar c : key) {
        if (c != QLatin1Char('/'))
            partEmpty = false;
        else if (std::exchange(partEmpty, true))
            return false;
    }
    return !partEmpty;
}

// Links are followed first, so the stamp is that of the file behind them. A file that cannot be
// looked up gives an empty stamp.
QByteArray SettingsChanges::stampOf(const QString &path)
{
    QByteArray stamp;
    QDataStream stream(&stamp, QIODevice::WriteOnly);
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(SideFiles::resolvedPath(path)).constData(), &info) == 0)
        stream << quint64(info.st_dev) << quint64(info.st_ino) << qint64(info.st_size) << qint64(info.st_mtim.tv_sec)
               << qint64(info.st_mtim.tv_nsec);
#else
    const QFileInfo info(path);
    if (info.exists())
        stream << info.size() << info.lastModified().toMSecsSinceEpoch();
#endif
    return stamp;
}

QMutex &SettingsChanges::Registry::mutex()
{
    static QMutex mutex;
    return mutex;
}

// The first call for a file makes its empty set of changes. The text of the name is the hash key,
// so two spellings of one path would get separate sets.
SettingsChanges &SettingsChanges::Registry::of(const QString &file)
{
    static QHash<QString, SettingsChanges> files;
    return files[file];
}

// A key is removed by a removal of itself or of any key above it: "" (everything), "a", "a/b"
// for "a/b/c". A removal of the key alone covers that very key only.
const SettingsChanges::Removal *SettingsChanges::removalOf(const QHash<QString, Removal> &removals, const QString &key)
{
    if (removals.isEmpty())
        return nullptr;
    const Removal *found = nullptr;
    const auto consider = [&](const QString &path, bool exact) {
        const auto it = removals.constFind(path);
        if (it != removals.constEnd() && (it->atOrBelow || exact) && (!found || it->serial > found->serial))
            found = &*it;
    };
    // For "a/b/c" this tries "", "a" and "a/b", which count only if they take what is below them,
    // then "a/b/c" itself; the highest serial wins.
    consider(QString(), key.isEmpty());
    for (qsizetype slash = key.indexOf(QLatin1Char('/')); slash >= 0; slash = key.indexOf(QLatin1Char('/'), slash + 1))
        consider(key.left(slash), false);
    if (!key.isEmpty())
        consider(key, true);
    return found;
}

SettingsChanges::Seen SettingsChanges::seen(const QString &key, QVariant *value) const
{
    const auto set = m_set.constFind(key);
    const Removal *removal = removalOf(m_removed, key);
    // After remove("a") with serial 1 and set("a/b") with serial 2, "a/b" is set while "a/c" is
    // still removed.
    if (set != m_set.constEnd() && (!removal || removal->serial < set->serial)) {
        *value = set->value;
        return Seen::Set;
    }
    if (removal)
        return Seen::Removed;
    const auto written = m_written.constFind(key);
    if (written == m_written.constEnd())
        return Seen::FromFile;
    *value = *written;
    return Seen::Set;
}

QStringList SettingsChanges::keysBelow(const QString &prefix, const QStringList &fileKeys) const
{
    QStringList keys;
    keys.reserve(fileKeys.size());
    for (const QString &key : fileKeys) {
        QVariant ignored;
        if (m_removed.isEmpty() || seen(prefix + key, &ignored) != Seen::Removed)
            keys.append(key);
    }
    // Every set key is current: a later removal takes it out of the set ones.
    bool added = false;
    // The map is sorted, so the keys that share the prefix stand together and the walk ends at the
    // first without it.
    for (auto it = m_set.lowerBound(prefix); it != m_set.cend() && it.key().startsWith(prefix); ++it) {
        keys.append(it.key().mid(prefix.size()));
        added = true;
    }
    // A set key the file holds already is listed once.
    if (added) {
        keys.sort(Qt::CaseSensitive);
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    return keys;
}

void SettingsChanges::eraseSetAtOrBelow(const QString &key)
{
    if (m_set.isEmpty())
        return;
    if (key.isEmpty()) {
        m_set.clear();
        return;
    }
    m_set.remove(key);
    // The slash keeps "ab" when "a" is removed. "a-b" sorts between "a" and "a/", so one walk
    // starting at "a" would stop before reaching "a/b".
    const QString below = key + QLatin1Char('/');
    for (auto it = m_set.lowerBound(below); it != m_set.end() && it.key().startsWith(below);)
        it = m_set.erase(it);
}

void SettingsChanges::set(const QString &key, const QVariant &value)
{
    // Earlier removals stay: one of a group above still hides the group's other keys in the file.
    m_set.insert(key, {value, ++m_serial});
}

void SettingsChanges::remove(const QString &key)
{
    eraseSetAtOrBelow(key);
    m_removed.insert(key, {true, ++m_serial});
}

void SettingsChanges::removeAll(const QStringList &keys, const QStringList &exactKeys)
{
    const quint64 serial = ++m_serial;
    m_removed.reserve(m_removed.size() + keys.size() + exactKeys.size());
    for (const QString &key : keys) {
        eraseSetAtOrBelow(key);
        m_removed.insert(key, {true, serial});
    }
    for (const QString &key : exactKeys) {
        m_set.remove(key);
        m_removed.insert(key, {false, serial});
    }
}

void SettingsChanges::written(quint64 serial, const QByteArray &stamp)
{
    if (stamp != m_writtenStamp)
        m_written.clear();
    // Nothing came since: the removals go whole, without a walk.
    if (serial == m_serial && m_written.isEmpty())
        m_removed.clear();
    for (auto it = m_removed.begin(); it != m_removed.end();) {
        // A change made after the serial that was written has not reached the file, so it stays
        // pending.
        if (it->serial > serial) {
            ++it;
            continue;
        }
        if (m_written.isEmpty()) {
            it = m_removed.erase(it);
            continue;
        }
        const QString below = it.key() + QLatin1Char('/');
        if (it.key().isEmpty())
            m_written.clear();
        else if (it->atOrBelow)
            m_written.remove(it.key());
        for (auto w = m_written.lowerBound(below); it->atOrBelow && w != m_written.end() && w.key().startsWith(below);)
            w = m_written.erase(w);
        it = m_removed.erase(it);
    }
    // Set values move only after the removals are applied; otherwise an older removal of "a" would
    // drop an "a/b" set after it.
    for (auto it = m_set.begin(); it != m_set.end();) {
        if (it->serial > serial) {
            ++it;
            continue;
        }
        m_written.insert(it.key(), it->value);
        it = m_set.erase(it);
    }
    m_writtenStamp = stamp;
    ++m_writes;
}

void SettingsChanges::fileIs(const QByteArray &stamp)
{
    // Pending changes are untouched and still lie over the new file.
    if (stamp != m_writtenStamp)
        m_written.clear();
}
