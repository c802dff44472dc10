#include "gsettingsbase.h"

#include "filetools.h"
#include "glogstream.h"
#include "keptfile.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSettings>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Process-wide state shared by every settings object. The mutex is recursive because
// removeAllExcept holds it while calling allKeys and remove, which take it again.
struct SettingsState
{
    QRecursiveMutex mutex;
    QString settingsFile;
    bool cacheEnabled = false;
    QHash<QString, QVariant> cache;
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

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)

// The INI file that holds the store of settings, or empty when the store is no such file.
QString storeFile(const QSettings &settings)
{
    return settings.format() == QSettings::IniFormat || settings.format() == QSettings::NativeFormat
            ? settings.fileName()
            : QString();
}

struct FileId
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileId &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileId &other) const { return !(*this == other); }
};

FileId fileId(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino};
}

bool makeLink(const QString &existing, const QString &name)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(name).constData()) == 0;
}

void removeName(const QString &name)
{
    ::unlink(QFile::encodeName(name).constData());
}

enum class Written { Whole, Cut, Unknown };

// Whether the file the store's write put at path, known by its id, holds every key the store
// holds. The file is read through a second name of its own: settings objects on one path share
// what was read from it, so only another path makes the settings read the disk. Every line the
// store writes ends with a line break, so a write cut off by a full disk ends inside a line or
// lacks keys the store holds.
Written checkWritten(const QString &path, const FileId &written, const QSettings &store)
{
    const QString check = SideFiles::makeName(path, SideFiles::Kind::Check);
    if (!makeLink(path, check))
        return Written::Unknown;
    Written result = Written::Unknown;
    if (fileId(check) == written) {
        QFile file(check);
        bool endsWhole = false;
        if (file.open(QIODevice::ReadOnly)) {
            char last = 0;
            endsWhole = file.size() == 0 || (file.seek(file.size() - 1) && file.getChar(&last) && last == '\n');
        }
        const QSettings onDisk(check, store.format());
        const QSettings inMemory(path, store.format());
        QStringList diskKeys = onDisk.allKeys();
        QStringList memoryKeys = inMemory.allKeys();
        diskKeys.sort(Qt::CaseSensitive);
        memoryKeys.sort(Qt::CaseSensitive);
        const bool same = onDisk.status() == QSettings::NoError && diskKeys == memoryKeys;
        result = endsWhole && same ? Written::Whole : Written::Cut;
    }
    removeName(check);
    return result;
}

// The store tells no reason. The system tells it for a file at least as large as the one the
// store could not write, made beside the settings file and removed again.
QString reasonNotWritten(const QString &path, qint64 size)
{
    const QString probe = SideFiles::makeName(path, SideFiles::Kind::Staged);
    QFile file(probe);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        reason = file.errorString();
    } else {
        const QByteArray bytes(std::max<qint64>(size, 65536), '\n');
        if (FileTools::writeWhole(file, bytes.constData(), bytes.size(), &reason))
            FileTools::flushWhole(file, &reason);
        file.close();
        QFile::remove(probe);
    }
    return reason.isEmpty() ? QCoreApplication::translate("GSettingsBase", "not every setting reached the file")
                            : reason;
}

qint64 sizeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : 0;
}

#endif

} // namespace

GSettingsBase::GSettingsBase()
    : m_settings(makeSettings())
{
}

GSettingsBase::~GSettingsBase()
{
    // Changes made before the cache was switched on are still the store's to write.
    if (m_changed)
        writeChanges();
}

// The store would write its changes from the event loop, past the check of writeChanges; this
// object writes them itself, at sync or when it goes.
void GSettingsBase::noteChange()
{
    m_changed = true;
    QCoreApplication::removePostedEvents(m_settings.get(), QEvent::UpdateRequest);
}

QSettings::Status GSettingsBase::status() const
{
    return m_writeFailed ? QSettings::AccessError : m_settings->status();
}

QString GSettingsBase::failureText() const
{
    return m_writeFailed ? m_failureText : QString();
}

// The store writes its file through a save file that commits even when the last part of the
// text did not reach the disk. So the earlier file is kept under a second name during the write,
// and a written file that does not hold every key whole is replaced by it again.
void GSettingsBase::writeChanges()
{
    const bool changed = std::exchange(m_changed, false);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString store = changed ? storeFile(*m_settings) : QString();
    if (store.isEmpty()) {
        m_settings->sync();
        return;
    }
    // The store replaces the file a link names and leaves the link a link; so the file named is
    // the one kept and put back.
    const QString path = SideFiles::resolvedPath(store);
    SideFileSweep().sweepFolderOf(path);
    const FileId earlier = fileId(path);
    KeptFile kept;
    if (earlier.exists)
        kept.keep(path);
    // A status set before, by reading a damaged file, says nothing about this write.
    const bool statusWasClear = m_settings->status() == QSettings::NoError;
    m_settings->sync();
    bool whole = !statusWasClear || m_settings->status() == QSettings::NoError;
    const FileId written = fileId(path);
    const bool replaced = written.exists && written != earlier;
    if (whole && replaced)
        whole = checkWritten(path, written, *m_settings) != Written::Cut;
    if (whole) {
        kept.release();
        return;
    }
    m_writeFailed = true;
    const QString reason = reasonNotWritten(path, std::max(sizeOf(path), sizeOf(kept.keptName())) + 1);
    m_failureText = FileTools::writeFailureText(store, reason);
    G_WARN("GSettingsBase") << "settings were not written whole to" << path << reason;
    // A file another process put there since is whole and stays.
    if (replaced && fileId(path) == written) {
        QString why;
        if (kept.isKept() && !kept.putBack(&why)) {
            // The copy is all that is left of the earlier settings: it stays.
            G_WARN("GSettingsBase") << "the earlier settings stay in" << kept.keptName() << why;
            return;
        }
        if (!earlier.exists)
            removeName(path);
    }
    kept.release();
#else
    Q_UNUSED(changed);
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError) {
        m_writeFailed = true;
        m_failureText = FileTools::writeFailureText(m_settings->fileName(),
                                                   QCoreApplication::translate("GSettingsBase", "not every setting reached the file"));
    }
#endif
}

QString GSettingsBase::cacheKey(const QString &key) const
{
    QString path = (QStringList(m_groups) << key).join(QLatin1Char('/'));
    path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

bool GSettingsBase::contains(const QString &key) const
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        return state().cache.contains(cacheKey(key));
    return m_settings->contains(key);
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        return state().cache.value(cacheKey(key), defaultValue);
    return m_settings->value(key, defaultValue);
}

void GSettingsBase::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        state().cache.insert(cacheKey(key), value);
    else {
        m_settings->setValue(key, value);
        noteChange();
    }
}

void GSettingsBase::remove(const QString &key)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        state().cache.remove(cacheKey(key));
    else {
        m_settings->remove(key);
        noteChange();
    }
}

void GSettingsBase::beginGroup(const QString &name)
{
    if (!cacheOn())
        m_settings->beginGroup(name);
    m_groups.append(name);
}

void GSettingsBase::endGroup()
{
    // An unbalanced end is a caller error; ignoring it keeps the object usable.
    if (m_groups.isEmpty())
        return;
    if (!cacheOn() && !m_settings->group().isEmpty())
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
        } else {
            keys = m_settings->allKeys();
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
