#include "gsettingsbase.h"

#include "filetools.h"
#include "glogstream.h"
#include "keptfile.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSettings>
#include <QTemporaryFile>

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

FileId idOf(const struct stat &info)
{
    return {true, info.st_dev, info.st_ino};
}

FileId fileId(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return idOf(info);
}

void removeName(const QString &name)
{
    ::unlink(QFile::encodeName(name).constData());
}

using Values = QMap<QString, QVariant>;

// Every key of the store from the top, with its value, whatever group the object is in now.
Values topLevelValues(QSettings &settings, const QStringList &groups)
{
    const QString group = settings.group();
    int left = 0;
    while (!settings.group().isEmpty()) {
        settings.endGroup();
        ++left;
    }
    Values values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    if (left > 0 && left <= groups.size()) {
        for (const QString &name : groups.mid(groups.size() - left))
            settings.beginGroup(name);
    } else if (left > 0) {
        settings.beginGroup(group);
    }
    return values;
}

// The settings that bytes of an INI file hold, read by a settings object of their own on a copy
// in a private temporary file: one on the store's path would share the store's state. False when
// they cannot be read whole.
bool readIni(const QByteArray &bytes, Values *values)
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/settings-check-XXXXXX.ini"));
    if (!copy.open() || !FileTools::writeWhole(copy, bytes.constData(), bytes.size()) || !FileTools::flushWhole(copy))
        return false;
    copy.close();
    const QSettings reader(copy.fileName(), QSettings::IniFormat);
    if (reader.status() != QSettings::NoError)
        return false;
    const QStringList keys = reader.allKeys();
    for (const QString &key : keys)
        values->insert(key, reader.value(key));
    return true;
}

// The file keeps numbers and truth values as text, a list of one as its one text and an empty
// list as no value; a value is the same when either side turns into the other.
bool sameValue(const QVariant &held, const QVariant &read)
{
    if (held == read)
        return true;
    if (held.metaType() == QMetaType::fromType<QStringList>() && held.toStringList().isEmpty())
        return !read.isValid() || read.toStringList().isEmpty();
    QVariant converted = held;
    if (read.isValid() && converted.convert(read.metaType()) && converted == read)
        return true;
    converted = read;
    return held.isValid() && converted.convert(held.metaType()) && converted == held;
}

bool isTouched(const QString &key, const QStringList &touched)
{
    for (const QString &path : touched) {
        if (path.isEmpty() || key == path || (key.startsWith(path) && key.at(path.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

enum class Written { Whole, Cut, Replaced };

// Whether the file at path, which the store's write made (written), holds what the store held
// before the write: every key this object set with its value, none it removed, and every other
// key it held (another process may have changed those values since, and the store took them
// in). The bytes are read by a reader of their own. The store ends every line with a line break,
// so a file cut inside a line is cut however its keys read.
Written checkWritten(const QString &path, const FileId &written, const Values &held, const QStringList &touched)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Written::Cut;
    struct stat info;
    if (written.exists && ::fstat(file.handle(), &info) == 0 && idOf(info) != written)
        return Written::Replaced;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || (!bytes.isEmpty() && !bytes.endsWith('\n')))
        return Written::Cut;
    Values onDisk;
    if (!readIni(bytes, &onDisk))
        return Written::Cut;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const auto found = onDisk.constFind(it.key());
        if (found == onDisk.cend())
            return Written::Cut;
        if (isTouched(it.key(), touched) && !sameValue(it.value(), found.value()))
            return Written::Cut;
    }
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
        if (!held.contains(it.key()) && isTouched(it.key(), touched))
            return Written::Cut;
    }
    return Written::Whole;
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
void GSettingsBase::noteChange(const QString &key)
{
    m_changed = true;
    QString path = cacheKey(key);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    m_touched.append(path);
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
// text did not reach the disk. So the earlier content is kept during the write, and a written
// file that does not hold what the store held is replaced by it again.
void GSettingsBase::writeChanges()
{
    const bool changed = std::exchange(m_changed, false);
    const QStringList touched = std::exchange(m_touched, {});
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
    const Values held = topLevelValues(*m_settings, m_groups);
    const FileId earlier = fileId(path);
    const qint64 earlierSize = sizeOf(path);
    // A small settings file whose hard link cannot be made (vfat, exFAT) is kept as its bytes.
    KeptFile kept;
    if (earlier.exists)
        kept.keep(path, KeptFile::bytesBound);
    // A status set before, by reading a damaged file, says nothing about this write.
    const bool statusWasClear = m_settings->status() == QSettings::NoError;
    m_settings->sync();
    const bool storeFailed = statusWasClear && m_settings->status() != QSettings::NoError;
    const FileId written = fileId(path);
    const Written check = checkWritten(path, written, held, touched);
    // A file another process put there since is its whole write; it stays.
    if (check == Written::Replaced || (check == Written::Whole && !storeFailed)) {
        kept.release();
        return;
    }
    m_writeFailed = true;
    const QString reason = reasonNotWritten(path, std::max(sizeOf(path), earlierSize) + 1);
    m_failureText = FileTools::writeFailureText(store, reason);
    G_WARN("GSettingsBase") << "settings were not written whole to" << path << reason;
    if (written.exists && written != earlier) {
        QString why;
        if (kept.isKept() && !kept.putBack(&why)) {
            // A copy is all that is left of the earlier settings: it stays.
            if (!kept.keptName().isEmpty()) {
                G_WARN("GSettingsBase") << "the earlier settings stay in" << kept.keptName() << why;
                return;
            }
            G_WARN("GSettingsBase") << "the earlier settings could not be put back" << why;
        }
        if (!earlier.exists)
            removeName(path);
    }
    kept.release();
#else
    Q_UNUSED(changed);
    Q_UNUSED(touched);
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
        noteChange(key);
    }
}

void GSettingsBase::remove(const QString &key)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        state().cache.remove(cacheKey(key));
    else {
        m_settings->remove(key);
        noteChange(key);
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
