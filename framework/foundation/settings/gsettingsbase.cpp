// The settings object's operations, over its QSettings or the process-wide cache.
#include "gsettingsbase.h"

#include "filetools.h"
#include "glogstream.h"
#include "settingssaveguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QRecursiveMutex>

#include <algorithm>
#include <atomic>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// Process-wide state of the settings objects, guarded by the settings mutex. Never freed, like
// the mutex: threads that the process does not join may still use settings while it ends.
struct SettingsState
{
    QString settingsFile;
    // Read without the mutex by the group operations, which touch nothing else of the cache.
    std::atomic<bool> cacheEnabled{false};
    QHash<QString, QVariant> cache;
    std::function<void(const QString &)> failureListener;
    bool failureTold = false;
    // Objects whose changes are not saved yet, and whether a failed save left changes in Qt's
    // copy of the file: then a new object's first look saves them.
    int unsaved = 0;
    bool failedChangesPending = false;
    // The native store's file of each organisation and application.
    QHash<QString, QString> nativeFiles;
};

SettingsState &state()
{
    static auto *s = new SettingsState;
    return *s;
}

QRecursiveMutex &settingsMutex()
{
    static auto *mutex = new QRecursiveMutex;
    return *mutex;
}

QString nativeStoreKey()
{
    return QCoreApplication::organizationName() + QLatin1Char('\n') + QCoreApplication::applicationName();
}

// Qt's settings code keeps the files it has read in statics of its own, made with its first
// object and destroyed as the process ends; a QSettings made after them would crash. Objects are
// made under the read side of the lock, and the end is marked under the write side.
struct QtSettingsLife
{
    QReadWriteLock lock;
    bool ended = false;
};

QtSettingsLife &qtSettingsLife()
{
    static auto *life = new QtSettingsLife;
    return *life;
}

// Made right after Qt's statics, so destroyed right before them. The native store's object makes
// the statics of its paths too.
struct EndOfQtSettings
{
    EndOfQtSettings() { const QSettings nativeStore; }
    ~EndOfQtSettings()
    {
        QWriteLocker locker(&qtSettingsLife().lock);
        qtSettingsLife().ended = true;
    }
};

// Saves only where this layer asks: Qt's own save on an update event would go unchecked.
class StoreSettings : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent *event) override { return event->type() == QEvent::UpdateRequest || QSettings::event(event); }
};

// The store's QSettings: the INI file, else the native store. Null once Qt's settings code is gone.
std::unique_ptr<QSettings> makeSettings(const QString &file)
{
    QReadLocker locker(&qtSettingsLife().lock);
    if (qtSettingsLife().ended)
        return nullptr;
    std::unique_ptr<QSettings> settings = file.isEmpty() ? std::make_unique<StoreSettings>()
                                                         : std::make_unique<StoreSettings>(file, QSettings::IniFormat);
    static const EndOfQtSettings end;
    settings->setFallbacksEnabled(false);
    return settings;
}

// Lets settings go that were made by makeSettings; once Qt's settings code is gone, they are left
// to the process's end instead, since their end would look it up.
void dropSettings(std::unique_ptr<QSettings> &settings)
{
    QReadLocker locker(&qtSettingsLife().lock);
    if (qtSettingsLife().ended)
        (void)settings.release();
    else
        settings.reset();
}

// The keys of settings from the top, below the groups it has begun.
QStringList keysFromTop(QSettings &settings, const QStringList &groups)
{
    for (qsizetype i = 0; i < groups.size(); ++i)
        settings.endGroup();
    const QStringList keys = settings.allKeys();
    for (const QString &group : groups)
        settings.beginGroup(group);
    return keys;
}

// Right before a step in which Qt may save file: Qt 6.4 reads the file outside its lock and only
// then takes, by name, the size and time by which its save, under the lock, tells whether to read
// the file again. Another process's save renamed into place between the two leaves Qt holding the
// earlier keys under the later file's stamp, and the save would write them over that writer's
// keys. Moving the file's time a millisecond on makes every save read the file under the lock
// first; where only the owner may set a time, it is set to now.
void makeQtReadBeforeItsSave(const QString &file)
{
#ifdef Q_OS_UNIX
    if (file.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(file);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = info.st_mtim;
    times[1].tv_nsec += 1000000;
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0) {
        times[1].tv_nsec = UTIME_NOW;
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
    }
#else
    Q_UNUSED(file);
#endif
}

// Tells a failed save: always in the log, once per process to the listener.
void tellSaveFailure(const QString &failureText)
{
    G_WARN("GSettingsBase") << "settings were not saved:" << failureText;
    std::function<void(const QString &)> listener;
    {
        QMutexLocker locker(&settingsMutex());
        if (!std::exchange(state().failureTold, true))
            listener = state().failureListener;
    }
    if (listener)
        listener(failureText);
}

bool cacheOn()
{
    return state().cacheEnabled;
}

// Why Qt's save of file failed, as far as the system tells without a write: Qt's settings code
// keeps no reason. The save writes a new file in the folder of the file a link leads to and renames
// it over that file; where the file exists, Qt first opens it for writing.
QString saveFailureReason(const QString &file)
{
#ifdef Q_OS_UNIX
    const QFileInfo target(SettingsSaveGuard::linkTarget(file));
    const QByteArray path = QFile::encodeName(target.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    struct stat info;
    if (::stat(folder.constData(), &info) != 0)
        return FileTools::systemErrorText(errno);
    if (!S_ISDIR(info.st_mode))
        return FileTools::systemErrorText(ENOTDIR);
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return FileTools::systemErrorText(errno);
    if (::access(path.constData(), F_OK) == 0 && ::access(path.constData(), R_OK | W_OK) != 0)
        return FileTools::systemErrorText(errno);
    // The new text is about as large as the earlier one; settings texts rarely grow by more than
    // this in one save.
    const qint64 needed = target.size() + 65536;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && qint64(limit.rlim_cur) < needed)
        return FileTools::systemErrorText(EFBIG);
    struct statvfs volume;
    if (::statvfs(folder.constData(), &volume) == 0
        && (volume.f_favail == 0 || qint64(volume.f_bavail) * qint64(volume.f_frsize) < needed))
        return FileTools::systemErrorText(ENOSPC);
#else
    Q_UNUSED(file);
#endif
    return QCoreApplication::translate("GSettingsBase", "not every setting reached the file");
}

} // namespace

// Under the settings mutex, so that no object's first look comes between another one's save and
// its check.
GSettingsBase::GSettingsBase()
{
    QMutexLocker locker(&settingsMutex());
    SettingsState &s = state();
    const QString file = s.settingsFile;
    if (s.unsaved == 0 && !s.failedChangesPending) {
        m_settings = makeSettings(file);
        if (m_settings && file.isEmpty() && !s.nativeFiles.contains(nativeStoreKey()))
            s.nativeFiles.insert(nativeStoreKey(), m_settings->fileName());
        return;
    }
    // Another object's changes are still Qt's to save, and this object's first look saves them.
    const QString storeFile = file.isEmpty() ? s.nativeFiles.value(nativeStoreKey()) : file;
    SettingsSaveGuard guard(storeFile);
    makeQtReadBeforeItsSave(storeFile);
    m_settings = makeSettings(file);
    if (!m_settings)
        return;
    QString reason;
    if (m_settings->status() == QSettings::AccessError)
        reason = saveFailureReason(m_settings->fileName());
    else if (!storeFile.isEmpty())
        reason = guard.check([this] { return m_settings->allKeys(); });
    s.failedChangesPending = m_settings->status() == QSettings::AccessError;
    locker.unlock();
    if (!reason.isEmpty())
        tellSaveFailure(FileTools::writeFailureText(m_settings->fileName(), reason));
}

GSettingsBase::~GSettingsBase()
{
    // Changes made before the cache was switched on are still the store's to write.
    if (m_changed || !m_refusal.isEmpty())
        saveChanges();
    dropSettings(m_settings);
}

QSettings::Status GSettingsBase::status() const
{
    if (!m_failureText.isEmpty())
        return QSettings::AccessError;
    return m_settings ? m_settings->status() : QSettings::NoError;
}

QString GSettingsBase::failureText() const
{
    return m_failureText;
}

void GSettingsBase::setWriteFailureListener(const std::function<void(const QString &)> &listener)
{
    QMutexLocker locker(&settingsMutex());
    state().failureListener = listener;
}

void GSettingsBase::saveChanges()
{
    if (!m_settings)
        return;
    QMutexLocker locker(&settingsMutex());
    SettingsState &s = state();
    const QString refused = std::exchange(m_refusal, QString());
    const bool changed = std::exchange(m_changed, false);
    if (changed)
        --s.unsaved;
    const QString file = m_settings->fileName();
    QString reason;
    if (!changed && !s.failedChangesPending) {
        m_settings->sync();
    } else {
        SettingsSaveGuard guard(file);
        const QSettings::Status before = m_settings->status();
        makeQtReadBeforeItsSave(file);
        m_settings->sync();
        QSettings::Status saved = m_settings->status();
        std::unique_ptr<QSettings> again;
        if (before != QSettings::NoError) {
            // Qt keeps the first status an object meets, so one that read a file Qt found faults
            // in tells nothing of its save. The changes of a failed save stay pending in Qt's
            // shared copy of the file, and a new object's first look saves them again.
            makeQtReadBeforeItsSave(file);
            again = makeSettings(m_settings->format() == QSettings::IniFormat ? file : QString());
            saved = again ? again->status() : QSettings::NoError;
        }
        s.failedChangesPending = saved == QSettings::AccessError;
        if (saved == QSettings::AccessError)
            reason = saveFailureReason(file);
        else
            reason = guard.check([this] { return keysFromTop(*m_settings, m_groups); });
        dropSettings(again);
    }
    locker.unlock();
    if (reason.isEmpty())
        reason = refused;
    if (reason.isEmpty())
        return;
    const QString failureText = FileTools::writeFailureText(file, reason);
    if (changed || !refused.isEmpty())
        m_failureText = failureText;
    tellSaveFailure(failureText);
}

// Under the settings mutex, so that no change comes between a save and its check. A change that
// the process could not undo once Qt's save cut it short is not made: it is told as the object's
// failure when it syncs.
void GSettingsBase::change(const std::function<void(QSettings &)> &apply)
{
    if (!m_settings)
        return;
    QMutexLocker locker(&settingsMutex());
    if (m_refusal.isEmpty())
        m_refusal = SettingsSaveGuard::refusalOfChanges(m_settings->fileName());
    if (!m_refusal.isEmpty())
        return;
    if (!std::exchange(m_changed, true))
        ++state().unsaved;
    apply(*m_settings);
}

QString GSettingsBase::cacheKey(const QString &key) const
{
    QString path = m_groups.isEmpty() ? key : (QStringList(m_groups) << key).join(QLatin1Char('/'));
    path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

bool GSettingsBase::contains(const QString &key) const
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        return state().cache.contains(cacheKey(key));
    }
    return m_settings && m_settings->contains(key);
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        return state().cache.value(cacheKey(key), defaultValue);
    }
    return m_settings ? m_settings->value(key, defaultValue) : defaultValue;
}

void GSettingsBase::setValue(const QString &key, const QVariant &value)
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        state().cache.insert(cacheKey(key), value);
        return;
    }
    change([&](QSettings &settings) { settings.setValue(key, value); });
}

void GSettingsBase::remove(const QString &key)
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        state().cache.remove(cacheKey(key));
        return;
    }
    change([&](QSettings &settings) { settings.remove(key); });
}

void GSettingsBase::beginGroup(const QString &name)
{
    if (m_settings)
        m_settings->beginGroup(name);
    m_groups.append(name);
}

void GSettingsBase::endGroup()
{
    // An unbalanced end is a caller error; ignoring it keeps the object usable.
    if (m_groups.isEmpty())
        return;
    if (m_settings)
        m_settings->endGroup();
    m_groups.removeLast();
}

void GSettingsBase::sync()
{
    if (!cacheOn())
        saveChanges();
}

QStringList GSettingsBase::allKeys() const
{
    QStringList keys;
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        const QString prefix = cacheKey(QString());
        for (auto it = state().cache.cbegin(); it != state().cache.cend(); ++it) {
            if (it.key().startsWith(prefix))
                keys.append(it.key().mid(prefix.size()));
        }
    } else if (m_settings) {
        keys = m_settings->allKeys();
    }
    if (!std::is_sorted(keys.cbegin(), keys.cend()))
        keys.sort(Qt::CaseSensitive);
    return keys;
}

// Qt removes a key with everything below it, and reaches a key of a hand-edited file that no
// lookup names ("", "a/") only through the key it stands for, which may be a kept one: the group
// is emptied in one step and the kept keys set again, so that every other key goes and no kept one.
void GSettingsBase::removeAllExcept(const QStringList &keep)
{
    QMutexLocker locker(&settingsMutex());
    const QStringList keys = allKeys();
    if (cacheOn()) {
        for (const QString &key : keys) {
            if (!keep.contains(key, Qt::CaseSensitive))
                remove(key);
        }
        return;
    }
    QList<std::pair<QString, QVariant>> kept;
    bool removes = false;
    for (const QString &key : keys) {
        if (keep.contains(key, Qt::CaseSensitive))
            kept.append({key, value(key)});
        else
            removes = true;
    }
    if (!removes)
        return;
    remove(QString());
    for (const auto &[key, value] : std::as_const(kept))
        setValue(key, value);
}

void GSettingsBase::setSettingsFile(const QString &path)
{
    QMutexLocker locker(&settingsMutex());
    state().settingsFile = path;
}

// The store is read before the mutex is taken, so that no read of the disk holds up another
// thread's settings; the cache itself changes only under the mutex.
void GSettingsBase::setCacheEnabled(bool enable)
{
    SettingsState &s = state();
    if (enable == s.cacheEnabled)
        return;
    QHash<QString, QVariant> cache;
    if (enable) {
        const GSettingsBase settings;
        const QStringList keys = settings.m_settings ? settings.m_settings->allKeys() : QStringList();
        for (const QString &key : keys)
            cache.insert(key, settings.m_settings->value(key));
    }
    QMutexLocker locker(&settingsMutex());
    // Changes made while the cache was on are dropped, never written to the store.
    s.cache = std::move(cache);
    s.cacheEnabled = enable;
}

bool GSettingsBase::isCacheEnabled()
{
    return state().cacheEnabled;
}
