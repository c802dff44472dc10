#include "gsettingsbase.h"

#include <QHash>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSettings>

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

} // namespace

GSettingsBase::GSettingsBase()
    : m_settings(makeSettings())
{
}

GSettingsBase::~GSettingsBase() = default;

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
    else
        m_settings->setValue(key, value);
}

void GSettingsBase::remove(const QString &key)
{
    QMutexLocker locker(&state().mutex);
    if (cacheOn())
        state().cache.remove(cacheKey(key));
    else
        m_settings->remove(key);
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
        m_settings->sync();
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
