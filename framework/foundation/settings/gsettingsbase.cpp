// The settings object's operations, over its QSettings or the process-wide cache.
#include "gsettingsbase.h"

#include "filetools.h"
#include "settingsfilewrite.h"
#include "settingsshadow.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Process-wide state of the settings objects, guarded by the settings mutex.
struct SettingsState
{
    QString settingsFile;
    // Read without the mutex by the group operations, which touch nothing else of the cache.
    std::atomic<bool> cacheEnabled{false};
    QHash<QString, QVariant> cache;
    // The native store's file of each organisation and application.
    QHash<QString, QString> nativeFiles;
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

// The INI file that holds the store of settings, or empty when the store is no such file. Qt
// tells the native store's file once per organisation and application (it reads the file to
// tell it).
QString storeFile()
{
    QMutexLocker locker(&settingsMutex());
    if (!state().settingsFile.isEmpty())
        return state().settingsFile;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString key = QCoreApplication::organizationName() + QLatin1Char('\n') + QCoreApplication::applicationName();
    auto found = state().nativeFiles.constFind(key);
    if (found == state().nativeFiles.cend())
        found = state().nativeFiles.insert(key, QSettings().fileName());
    return *found;
#else
    return QString();
#endif
}

bool cacheOn()
{
    return state().cacheEnabled;
}

std::unique_ptr<QSettings> makeSettings(const QString &file)
{
    auto settings = file.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

} // namespace

GSettingsBase::GSettingsBase()
    : m_file(storeFile())
{
    if (!m_file.isEmpty()) {
        m_shadow = SettingsShadow::of(m_file, &m_noCopy);
        if (m_shadow)
            m_settings = m_shadow->settings(&m_noCopy);
        // A copy that is not what the file holds is no view of it: the file is read itself.
        if (!m_settings)
            m_shadow = nullptr;
    }
    if (!m_settings)
        m_settings = makeSettings(m_file);
}

GSettingsBase::~GSettingsBase()
{
    // Changes made before the cache was switched on are still the store's to write.
    writeChanges();
    if (m_shadow)
        m_shadow->release(m_settings);
}

QSettings::Status GSettingsBase::status() const
{
    if (m_writeFailed)
        return QSettings::AccessError;
    // Qt's own syncs of the copy outside a write are refused by design; only its reading counts.
    if (!m_file.isEmpty())
        return m_settings->status() == QSettings::FormatError ? QSettings::FormatError : QSettings::NoError;
    return m_settings->status();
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
    const QString failure = m_shadow ? SettingsFileWrite::writeChanges(*m_shadow) : FileTools::writeFailureText(m_file, m_noCopy);
    if (!failure.isEmpty())
        writeFailed(failure);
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
    return m_settings->contains(key);
}

QVariant GSettingsBase::value(const QString &key, const QVariant &defaultValue) const
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        return state().cache.value(cacheKey(key), defaultValue);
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
    // Without a copy of its own, Qt would write the file itself.
    if (m_file.isEmpty() || m_shadow)
        m_settings->setValue(key, value);
}

void GSettingsBase::remove(const QString &key)
{
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        state().cache.remove(cacheKey(key));
        return;
    }
    m_changed = true;
    if (m_file.isEmpty() || m_shadow)
        m_settings->remove(key);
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
    } else {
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
    const QStringList keys = allKeys();
    if (cacheOn()) {
        QMutexLocker locker(&settingsMutex());
        for (const QString &key : keys) {
            if (!keep.contains(key, Qt::CaseSensitive))
                state().cache.remove(cacheKey(key));
        }
        return;
    }
    QList<std::pair<QString, QVariant>> kept;
    bool removes = false;
    for (const QString &key : keys) {
        if (keep.contains(key, Qt::CaseSensitive))
            kept.append({key, m_settings->value(key)});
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
        const QStringList keys = settings.m_settings->allKeys();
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
