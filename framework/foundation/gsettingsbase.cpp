#include "gsettingsbase.h"

#include "filetools.h"
#include "glogstream.h"
#include "settingstext.h"
#include "sidefiles.h"
#include "userfilewrite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QMap>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSettings>
#include <QSysInfo>

#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Values = SettingsText::Values;

// The INI file that holds the store of settings, or empty when the store is no such file.
QString storeFile(const QSettings &settings)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return settings.format() == QSettings::IniFormat || settings.format() == QSettings::NativeFormat
            ? settings.fileName()
            : QString();
#else
    Q_UNUSED(settings);
    return QString();
#endif
}

// A key as the store keeps it: its parts between slashes, empty ones dropped.
QString normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool isAtOrBelow(const QString &key, const QString &path)
{
    return path.isEmpty() || key == path || (key.startsWith(path) && key.at(path.size()) == QLatin1Char('/'));
}

void removeAtOrBelow(Values &values, const QString &path)
{
    for (auto it = values.begin(); it != values.end();) {
        if (isAtOrBelow(it.key(), path))
            it = values.erase(it);
        else
            ++it;
    }
}

// A change of this process not yet in the file, replayed over what the file holds when it is
// read again, as the store merges its changes into another writer's file.
struct Change
{
    bool removal = false;
    QString key;
    QVariant value;
};

void replay(Values &values, const QList<Change> &changes)
{
    for (const Change &change : changes) {
        if (change.removal)
            removeAtOrBelow(values, change.key);
        else
            values.insert(change.key, change.value);
    }
}

// What a file is, to tell whether it changed since it was read.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
                && modified == other.modified;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info;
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

// The one copy of a settings file's keys that every settings object of this process on it
// shares, with the changes not yet written.
struct SharedFile
{
    bool loaded = false;
    Values values;
    QList<Change> changes;
    // Counts the changes made, so that a writer can tell whether changes came while it wrote.
    quint64 generation = 0;
    FileStamp stamp;
};

// Process-wide state shared by every settings object. The mutex is recursive because
// removeAllExcept holds it while calling allKeys and remove, which take it again.
struct SettingsState
{
    QRecursiveMutex mutex;
    // Held by the one writer of the settings files at a time, taken before mutex; mutex is not
    // held while a writer waits for another process's lock or for the disk.
    QRecursiveMutex writing;
    QString settingsFile;
    bool cacheEnabled = false;
    QHash<QString, QVariant> cache;
    // The settings files in use, by the name the store gives them.
    QHash<QString, SharedFile> files;
    std::function<void(const QString &)> failureListener;
    bool failureTold = false;
};

SettingsState &state()
{
    static SettingsState s;
    return s;
}

std::unique_ptr<QSettings> makeSettings()
{
    QString file;
    {
        QMutexLocker locker(&state().mutex);
        file = state().settingsFile;
    }
    std::unique_ptr<QSettings> settings = file.isEmpty()
            ? std::make_unique<QSettings>()
            : std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

bool cacheOn()
{
    return state().cacheEnabled;
}


// What the file holds now, read whole and taken apart in memory as the store's own reader does.
SettingsText::Contents contentsOnDisk(const QString &path, bool *exists)
{
    *exists = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    *exists = true;
    return SettingsText::read(file.readAll());
}

// Holds the lock that every writer of the settings file takes, the store's own included: the
// name beside the file with ".lock" added. A lock left by a process of this user that is gone,
// or that was killed before it wrote who holds it, is taken away, so that it holds the next
// writer up for about a second at most.
class SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString &file)
        : m_lock(file + QStringLiteral(".lock"))
    {
        // A writer that lives holds the lock for as long as one write takes.
        m_lock.setStaleLockTime(30000);
    }

    bool acquire(QString *reason)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_lock.tryLock(100)) {
            if (m_lock.error() == QLockFile::PermissionError) {
                *reason = FileTools::systemErrorText(EACCES);
                return false;
            }
            if (m_lock.error() != QLockFile::LockFailedError) {
                *reason = reasonNotMade(m_lock.fileName());
                return false;
            }
            removeIfLeftOver(m_lock.fileName());
            if (waited.hasExpired(60000)) {
                *reason = QCoreApplication::translate("GSettingsBase", "another process holds the settings file");
                return false;
            }
        }
        return true;
    }

private:
    // The lock tells no reason when it cannot be filled in; the system tells it for a small
    // file made beside it and removed again.
    static QString reasonNotMade(const QString &name)
    {
        QString reason;
#ifdef Q_OS_UNIX
        const QByteArray probe = QFile::encodeName(SideFiles::makeName(name, SideFiles::Kind::Staged));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            reason = FileTools::systemErrorText(errno);
        } else {
            const QByteArray bytes(256, '\n');
            if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fdatasync(fd) != 0)
                reason = FileTools::systemErrorText(errno);
            ::close(fd);
            ::unlink(probe.constData());
        }
#else
        Q_UNUSED(name);
#endif
        return reason.isEmpty() ? QCoreApplication::translate("GSettingsBase", "the lock beside the settings file cannot be made")
                                : reason;
    }

    static void removeIfLeftOver(const QString &name)
    {
#ifdef Q_OS_UNIX
        const QByteArray path = QFile::encodeName(name);
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            return;
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> lines = file.read(4096).split('\n');
        bool isNumber = false;
        const qint64 pid = lines.value(0).toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || lines.size() < 3) {
            // Made, but not yet filled in: its maker gets a second to do so.
            const qint64 age = QDateTime::currentMSecsSinceEpoch()
                    - (qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
            if (age > 1000)
                ::unlink(path.constData());
            return;
        }
        const QString host = QString::fromUtf8(lines.value(2));
        if (!host.isEmpty() && host != QSysInfo::machineHostName())
            return;
        if (SideFiles::processIsGone(pid))
            ::unlink(path.constData());
#else
        Q_UNUSED(name);
#endif
    }

    QLockFile m_lock;
};

} // namespace

// Where the store is a file, every object of a process on that file shares one copy of its keys,
// which the QSettings only reads; only this class writes the file, through UserFileWrite, so that
// no change reaches it unchecked.
GSettingsBase::GSettingsBase()
    : m_settings(makeSettings())
    , m_file(storeFile(*m_settings))
{
    if (m_file.isEmpty())
        return;
    QMutexLocker locker(&state().mutex);
    SharedFile &shared = state().files[m_file];
    // Another process may have written the file since it was read: its keys come in, and this
    // process's changes not yet written go over them.
    const FileStamp now = stampOf(SideFiles::resolvedPath(m_file));
    if (shared.loaded && now == shared.stamp)
        return;
    bool exists = false;
    Values values = contentsOnDisk(m_file, &exists).values;
    replay(values, shared.changes);
    shared.values = values;
    shared.stamp = now;
    shared.loaded = true;
}

GSettingsBase::~GSettingsBase()
{
    // Changes made before the cache was switched on are still the store's to write.
    if (m_changed)
        writeChanges();
}

QSettings::Status GSettingsBase::status() const
{
    return m_writeFailed ? QSettings::AccessError : m_settings->status();
}

QString GSettingsBase::failureText() const
{
    return m_writeFailed ? m_failureText : QString();
}

void GSettingsBase::setWriteFailureListener(const std::function<void(const QString &)> &listener)
{
    QMutexLocker locker(&state().mutex);
    state().failureListener = listener;
}

QString GSettingsBase::fullKey(const QString &key) const
{
    return normalizedKey(cacheKey(key));
}

void GSettingsBase::writeFailed(const QString &text)
{
    m_writeFailed = true;
    m_failureText = text;
    std::function<void(const QString &)> listener;
    {
        QMutexLocker locker(&state().mutex);
        if (!std::exchange(state().failureTold, true))
            listener = state().failureListener;
    }
    if (listener)
        listener(text);
}

// The changes of every settings object of this process on the file are merged into what the file
// holds now, under the lock all its writers take, and the whole text goes through the one road
// that writes a file of the user's: beside the file, read back and checked, renamed over it,
// with the earlier file kept until then.
void GSettingsBase::writeChanges()
{
    if (!std::exchange(m_changed, false))
        return;
    if (m_file.isEmpty()) {
        m_settings->sync();
        if (m_settings->status() == QSettings::AccessError)
            writeFailed(FileTools::writeFailureText(m_settings->fileName(),
                                                   QCoreApplication::translate("GSettingsBase", "not every setting reached the file")));
        return;
    }
    QMutexLocker writing(&state().writing);
    QList<Change> changes;
    quint64 generation = 0;
    {
        QMutexLocker locker(&state().mutex);
        const SharedFile &shared = state().files[m_file];
        if (shared.changes.isEmpty())
            return; // another settings object wrote them
        changes = shared.changes;
        generation = shared.generation;
    }
    // What was written becomes the shared copy, with the changes made meanwhile over it; those
    // stay to be written. Replaying a change that was written again changes nothing.
    const auto written = [this, generation](const Values &merged, const FileStamp &stamp) {
        QMutexLocker locker(&state().mutex);
        SharedFile &shared = state().files[m_file];
        Values values = merged;
        replay(values, shared.changes);
        shared.values = values;
        if (shared.generation == generation)
            shared.changes.clear();
        shared.stamp = stamp;
    };
    const QString target = SideFiles::resolvedPath(m_file);
    FileTools::makeParentDirectory(m_file);
    SettingsFileLock lock(m_file);
    QString reason;
    if (!lock.acquire(&reason)) {
        G_WARN("GSettingsBase") << "settings were not written to" << m_file << reason;
        writeFailed(FileTools::writeFailureText(m_file, reason));
        return;
    }
    bool exists = false;
    const SettingsText::Contents onDisk = contentsOnDisk(m_file, &exists);
    Values merged = onDisk.values;
    replay(merged, changes);
    const QByteArray text = SettingsText::write(merged, onDisk.lines);
    // Nothing to write: the file holds these keys already, or there is no file and no key.
    if ((!exists && merged.isEmpty()) || (exists && text == SettingsText::write(onDisk.values, onDisk.lines))) {
        written(merged, stampOf(target));
        return;
    }
    UserFileWrite::Options options;
    options.check = [&merged](const QByteArray &readBack) { return SettingsText::differences(merged, readBack); };
    const UserFileWrite::Result result = UserFileWrite::write(m_file, text, options);
    if (result.isNew()) {
        written(merged, stampOf(target));
        return;
    }
    G_WARN("GSettingsBase") << "settings were not written whole to" << target << result.reason;
    if (result.kind == UserFileWrite::Result::Kind::KeptIn)
        G_WARN("GSettingsBase") << "the earlier settings stay in" << result.copy << result.putBackReason;
    else if (result.kind == UserFileWrite::Result::Kind::Lost)
        G_WARN("GSettingsBase") << "the earlier settings could not be put back" << result.putBackReason;
    // What did not reach the file is still this process's to write.
    const FileStamp stamp = stampOf(target);
    {
        QMutexLocker locker(&state().mutex);
        state().files[m_file].stamp = stamp;
    }
    writeFailed(result.failureText(m_file));
}

QString GSettingsBase::cacheKey(const QString &key) const
{
    QString path = (QStringList(m_groups) << key).join(QLatin1Char('/'));
    path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// Reads and changes go to the copy of the file's keys that the settings objects of this
// process share; the QSettings serves them only where the store is no file.
bool GSettingsBase::contains(const QString &key) const
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        return state().cache.contains(cacheKey(key));
    if (m_file.isEmpty())
        return m_settings->contains(key);
    return state().files[m_file].values.contains(fullKey(key));
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        return state().cache.value(cacheKey(key), defaultValue);
    if (m_file.isEmpty())
        return m_settings->value(key, defaultValue);
    return state().files[m_file].values.value(fullKey(key), defaultValue);
}

void GSettingsBase::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn()) {
        state().cache.insert(cacheKey(key), value);
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->setValue(key, value);
        return;
    }
    SharedFile &shared = state().files[m_file];
    const QString path = fullKey(key);
    shared.values.insert(path, value);
    // A later change of a key makes its earlier ones moot.
    shared.changes.removeIf([&path](const Change &change) { return !change.removal && change.key == path; });
    shared.changes.append({false, path, value});
    ++shared.generation;
}

void GSettingsBase::remove(const QString &key)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn()) {
        state().cache.remove(cacheKey(key));
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->remove(key);
        return;
    }
    SharedFile &shared = state().files[m_file];
    const QString path = fullKey(key);
    removeAtOrBelow(shared.values, path);
    shared.changes.removeIf([&path](const Change &change) { return isAtOrBelow(change.key, path); });
    shared.changes.append({true, path, QVariant()});
    ++shared.generation;
}

void GSettingsBase::beginGroup(const QString &name)
{
    if (!cacheOn() && m_file.isEmpty())
        m_settings->beginGroup(name);
    m_groups.append(name);
}

void GSettingsBase::endGroup()
{
    // An unbalanced end is a caller error; ignoring it keeps the object usable.
    if (m_groups.isEmpty())
        return;
    if (!cacheOn() && m_file.isEmpty() && !m_settings->group().isEmpty())
        m_settings->endGroup();
    m_groups.removeLast();
}

void GSettingsBase::sync()
{
    if (!cacheOn())
        writeChanges();
}

QStringList GSettingsBase::allKeys() const
{
    QStringList keys;
    {
        QMutexLocker locker(&state().mutex);
        if (cacheOn()) {
            const QString prefix = cacheKey(QString());
            for (auto it = state().cache.cbegin(); it != state().cache.cend(); ++it) {
                if (it.key().startsWith(prefix))
                    keys.append(it.key().mid(prefix.size()));
            }
        } else if (m_file.isEmpty()) {
            keys = m_settings->allKeys();
        } else {
            const QString group = fullKey(QString());
            const QString prefix = group.isEmpty() ? group : group + QLatin1Char('/');
            const Values &values = state().files[m_file].values;
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                if (it.key().startsWith(prefix))
                    keys.append(it.key().mid(prefix.size()));
            }
        }
    }
    keys.sort(Qt::CaseSensitive);
    return keys;
}

void GSettingsBase::removeAllExcept(const QStringList &keep)
{
    QMutexLocker locker(&state().mutex);
    const QStringList keys = allKeys();
    for (const QString &key : keys) {
        if (!keep.contains(key, Qt::CaseSensitive))
            remove(key);
    }
}

void GSettingsBase::setSettingsFile(const QString &path)
{
    QMutexLocker locker(&state().mutex);
    state().settingsFile = path;
}

void GSettingsBase::setCacheEnabled(bool enable)
{
    SettingsState &s = state();
    if (enable == s.cacheEnabled)
        return;
    if (enable) {
        std::unique_ptr<QSettings> settings = makeSettings();
        const QStringList keys = settings->allKeys();
        for (const QString &key : keys)
            s.cache.insert(key, settings->value(key));
    } else {
        // Changes made while the cache was on are dropped, never written to the store.
        s.cache.clear();
    }
    s.cacheEnabled = enable;
}

bool GSettingsBase::isCacheEnabled()
{
    return state().cacheEnabled;
}
