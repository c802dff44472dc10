#include "gsettingsbase.h"

#include "filetools.h"
#include "settingschanges.h"
#include "settingsfilewrite.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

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

// Process-wide state of the settings objects. The changes to a settings file are shared under
// SettingsChanges' mutex; the rest is guarded by the settings mutex.
struct SettingsState
{
    QString settingsFile;
    // Read without the mutex by the group operations, which touch nothing else of the cache.
    std::atomic<bool> cacheEnabled{false};
    QHash<QString, QVariant> cache;
    std::function<void(const QString &)> failureListener;
    bool failureTold = false;
};

SettingsState &state()
{
    static SettingsState s;
    return s;
}

QMutex &settingsMutex()
{
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<QSettings> makeSettings()
{
    QString file;
    {
        QMutexLocker locker(&settingsMutex());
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

SettingsChanges &changesOf(const QString &file)
{
    return SettingsChanges::Registry::of(file);
}

} // namespace

GSettingsBase::GSettingsBase()
    : m_settings(makeSettings())
    , m_file(storeFile(*m_settings))
{
    if (m_file.isEmpty())
        return;
    // The QSettings read the file as it is now; what this process wrote stays seen as it was set
    // while the file is the one it wrote.
    QMutexLocker locker(&SettingsChanges::Registry::mutex());
    SettingsChanges &changes = changesOf(m_file);
    m_writesSeen = changes.writes();
    if (!changes.keepsWritten())
        return;
    locker.unlock();
    const QByteArray stamp = SettingsChanges::stampOf(m_file);
    locker.relock();
    changesOf(m_file).fileIs(stamp);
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
    QMutexLocker locker(&settingsMutex());
    state().failureListener = listener;
}

QString GSettingsBase::fullKey(const QString &key) const
{
    const QString path = cacheKey(key);
    return SettingsChanges::isNormalKey(path) ? path : SettingsChanges::normalizedKey(path);
}

void GSettingsBase::writeFailed(const QString &text)
{
    m_writeFailed = true;
    m_failureText = text;
    std::function<void(const QString &)> listener;
    {
        QMutexLocker locker(&settingsMutex());
        if (!std::exchange(state().failureTold, true))
            listener = state().failureListener;
    }
    if (listener)
        listener(text);
}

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
    const QString failure = SettingsFileWrite::writeChanges(m_file);
    if (!failure.isEmpty())
        writeFailed(failure);
}

// Qt's settings objects of a process on one file share what they parsed of it and read it again
// only when one of them syncs: after a write of this process the next read syncs, outside the
// changes' mutex, so that no other thread waits for the disk.
SettingsChanges::Seen GSettingsBase::seen(const QString &key, QVariant *value) const
{
    quint64 writes = 0;
    {
        QMutexLocker locker(&SettingsChanges::Registry::mutex());
        const SettingsChanges &changes = changesOf(m_file);
        const SettingsChanges::Seen seen = changes.seen(fullKey(key), value);
        if (seen != SettingsChanges::Seen::FromFile)
            return seen;
        writes = changes.writes();
    }
    if (writes != m_writesSeen) {
        m_writesSeen = writes;
        m_settings->sync();
    }
    return SettingsChanges::Seen::FromFile;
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
    if (m_file.isEmpty())
        return m_settings->contains(key);
    QVariant value;
    switch (seen(key, &value)) {
    case SettingsChanges::Seen::Set:
        return true;
    case SettingsChanges::Seen::Removed:
        return false;
    case SettingsChanges::Seen::FromFile:
        break;
    }
    return m_settings->contains(key);
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        return state().cache.value(cacheKey(key), defaultValue);
    }
    if (m_file.isEmpty())
        return m_settings->value(key, defaultValue);
    QVariant value;
    switch (seen(key, &value)) {
    case SettingsChanges::Seen::Set:
        return value;
    case SettingsChanges::Seen::Removed:
        return defaultValue;
    case SettingsChanges::Seen::FromFile:
        break;
    }
    return m_settings->value(key, defaultValue);
}

void GSettingsBase::setValue(const QString &key, const QVariant &value)
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        state().cache.insert(cacheKey(key), value);
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->setValue(key, value);
        return;
    }
    QMutexLocker locker(&SettingsChanges::Registry::mutex());
    changesOf(m_file).set(fullKey(key), value);
}

void GSettingsBase::remove(const QString &key)
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        state().cache.remove(cacheKey(key));
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->remove(key);
        return;
    }
    QMutexLocker locker(&SettingsChanges::Registry::mutex());
    changesOf(m_file).remove(fullKey(key));
}

void GSettingsBase::beginGroup(const QString &name)
{
    m_settings->beginGroup(name);
    m_groups.append(name);
}

void GSettingsBase::endGroup()
{
    // An unbalanced end is a caller error; ignoring it keeps the object usable.
    if (m_groups.isEmpty())
        return;
    m_settings->endGroup();
    m_groups.removeLast();
}

void GSettingsBase::sync()
{
    if (!cacheOn())
        writeChanges();
}

// With the mutex of the mode held: the settings mutex with the cache on, else the changes' mutex
// where the store is a file. fileKeys: the QSettings' keys below the current group, where the store
// is a file.
QStringList GSettingsBase::allKeysLocked(const QStringList &fileKeys) const
{
    QStringList keys;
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
        keys = changesOf(m_file).keysBelow(group.isEmpty() ? group : group + QLatin1Char('/'), fileKeys);
    }
    if (!std::is_sorted(keys.cbegin(), keys.cend()))
        keys.sort(Qt::CaseSensitive);
    return keys;
}

// The file's keys, read outside the changes' mutex; a write of this process since the QSettings
// read the file makes it read it again.
QStringList GSettingsBase::fileKeys() const
{
    if (m_file.isEmpty() || cacheOn())
        return {};
    quint64 writes = 0;
    {
        QMutexLocker locker(&SettingsChanges::Registry::mutex());
        writes = changesOf(m_file).writes();
    }
    if (writes != m_writesSeen) {
        m_writesSeen = writes;
        m_settings->sync();
    }
    return m_settings->allKeys();
}

QStringList GSettingsBase::allKeys() const
{
    const QStringList file = fileKeys();
    QMutexLocker locker(cacheOn() ? &settingsMutex() : &SettingsChanges::Registry::mutex());
    return allKeysLocked(file);
}

// One walk over the keys: each removed key goes with everything below it; a key of a hand-edited
// file that no lookup reaches ("", "/a", "a/") goes alone, since its normal form would take kept
// keys with it ("" stands for everything).
void GSettingsBase::removeAllExcept(const QStringList &keep)
{
    const QStringList file = fileKeys();
    if (m_file.isEmpty() || cacheOn()) {
        QMutexLocker locker(cacheOn() ? &settingsMutex() : &SettingsChanges::Registry::mutex());
        const QStringList keys = allKeysLocked(file);
        for (const QString &key : keys) {
            if (keep.contains(key, Qt::CaseSensitive))
                continue;
            if (cacheOn())
                state().cache.remove(cacheKey(key));
            else
                m_settings->remove(key);
        }
        m_changed = m_changed || !cacheOn();
        return;
    }
    QMutexLocker locker(&SettingsChanges::Registry::mutex());
    const QStringList keys = allKeysLocked(file);
    const QString group = fullKey(QString());
    QStringList removed;
    QStringList removedExactly;
    for (const QString &key : keys) {
        if (keep.contains(key, Qt::CaseSensitive))
            continue;
        const QString path = group.isEmpty() ? key : group + QLatin1Char('/') + key;
        if (!SettingsChanges::isNormalKey(path))
            removedExactly.append(path);
        else
            removed.append(path);
    }
    changesOf(m_file).removeAll(removed, removedExactly);
    m_changed = true;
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
        std::unique_ptr<QSettings> settings = makeSettings();
        const QStringList keys = settings->allKeys();
        for (const QString &key : keys)
            cache.insert(key, settings->value(key));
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
