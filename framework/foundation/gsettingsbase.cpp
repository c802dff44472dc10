#include "gsettingsbase.h"

#include "filetools.h"
#include "settingsfilecopy.h"
#include "settingsmerge.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutexLocker>
#include <QSettings>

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

// A key as the store keeps it: its parts between slashes, empty ones dropped.
QString normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// Process-wide state of the settings objects, under the settings mutex.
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

QRecursiveMutex &settingsMutex()
{
    return SettingsFileCopy::mutex();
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

} // namespace

// Where the store is a file, every object of a process on that file shares one copy of its keys;
// the QSettings only names the file, and only the merge writes it, through UserFileWrite, so that
// no change reaches it unchecked. An object made while the copy is current does not read the file.
GSettingsBase::GSettingsBase()
    : m_settings(makeSettings())
    , m_file(storeFile(*m_settings))
{
    if (m_file.isEmpty())
        return;
    QMutexLocker locker(&settingsMutex());
    SettingsFileCopy::refresh(m_file);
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
    return normalizedKey(cacheKey(key));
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

// The changes of every settings object of this process on the file are merged into what the file
// holds now and written whole, or the failure is told.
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
    const QString failure = SettingsMerge::writeChanges(m_file);
    if (!failure.isEmpty())
        writeFailed(failure);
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
    QMutexLocker locker(&settingsMutex());
    if (cacheOn())
        return state().cache.contains(cacheKey(key));
    if (m_file.isEmpty())
        return m_settings->contains(key);
    return SettingsFileCopy::contains(m_file, fullKey(key));
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&settingsMutex());
    if (cacheOn())
        return state().cache.value(cacheKey(key), defaultValue);
    if (m_file.isEmpty())
        return m_settings->value(key, defaultValue);
    return SettingsFileCopy::value(m_file, fullKey(key), defaultValue);
}

void GSettingsBase::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&settingsMutex());
    if (cacheOn()) {
        state().cache.insert(cacheKey(key), value);
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->setValue(key, value);
        return;
    }
    SettingsFileCopy::setValue(m_file, fullKey(key), value);
}

void GSettingsBase::remove(const QString &key)
{
    QMutexLocker locker(&settingsMutex());
    if (cacheOn()) {
        state().cache.remove(cacheKey(key));
        return;
    }
    m_changed = true;
    if (m_file.isEmpty()) {
        m_settings->remove(key);
        return;
    }
    SettingsFileCopy::remove(m_file, fullKey(key));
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
        QMutexLocker locker(&settingsMutex());
        if (cacheOn()) {
            const QString prefix = cacheKey(QString());
            for (auto it = state().cache.cbegin(); it != state().cache.cend(); ++it) {
                if (it.key().startsWith(prefix))
                    keys.append(it.key().mid(prefix.size()));
            }
        } else if (m_file.isEmpty()) {
            keys = m_settings->allKeys();
        } else {
            keys = SettingsFileCopy::keysBelow(m_file, fullKey(QString()));
        }
    }
    keys.sort(Qt::CaseSensitive);
    return keys;
}

void GSettingsBase::removeAllExcept(const QStringList &keep)
{
    QMutexLocker locker(&settingsMutex());
    const QStringList keys = allKeys();
    const QString group = fullKey(QString());
    for (const QString &key : keys) {
        if (keep.contains(key, Qt::CaseSensitive))
            continue;
        // A key of a hand-edited file that no lookup reaches ("", "/a", "a/") goes alone: through
        // remove, its normal form would take kept keys with it ("" stands for everything).
        const QString path = group.isEmpty() ? key : group + QLatin1Char('/') + key;
        if (!cacheOn() && !m_file.isEmpty() && (path.isEmpty() || normalizedKey(path) != path)) {
            m_changed = true;
            SettingsFileCopy::removeExactly(m_file, path);
        } else {
            remove(key);
        }
    }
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
