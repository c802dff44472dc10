// The settings object: a thin layer over one QSettings with a stack of group names of its own.
#ifndef GSETTINGSBASE_H
#define GSETTINGSBASE_H

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Short-lived view on the settings store, made on the stack by whoever reads or writes a setting:
// a thin layer over one QSettings, which it owns, with its own stack of group names. Qt reads,
// merges and saves the store; this layer only tells when a save of its changes failed. A
// process-wide switch can put every object on a shared in-memory copy of the settings instead.
class GSettingsBase
{
public:
    GSettingsBase();
    virtual ~GSettingsBase();

    GSettingsBase(const GSettingsBase &) = delete;
    GSettingsBase &operator=(const GSettingsBase &) = delete;

    virtual bool contains(const QString &key) const;
    virtual QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    virtual void setValue(const QString &key, const QVariant &value);
    virtual void remove(const QString &key);
    virtual void beginGroup(const QString &name);
    virtual void endGroup();
    virtual void sync();
    virtual QStringList allKeys() const;
    virtual void removeAllExcept(const QStringList &keep);

    // Objects constructed afterwards use this INI file instead of the native store; empty
    // switches back to the native store.
    static void setSettingsFile(const QString &path);
    static void setCacheEnabled(bool enable);
    static bool isCacheEnabled();

    QString cacheKey(const QString &key) const;

    // AccessError once a save of this object's changes failed; otherwise Qt's status of the store.
    QSettings::Status status() const;
    // Why the last save of this object's changes failed ("Failed to write %1: %2" with the
    // system's reason where it can be told); empty when none failed.
    QString failureText() const;

    // Hears of the first failed save of the settings in this process, with its failure text, so
    // that the editor can tell the user once; later failures are only logged.
    static void setWriteFailureListener(const std::function<void(const QString &failureText)> &listener);

protected:
    // Null only for an object made while the process ends, after Qt's settings code is gone: it
    // then reads every default and writes nothing.
    std::unique_ptr<QSettings> m_settings;
    QStringList m_groups;

private:
    void change(const std::function<void(QSettings &)> &apply);
    void saveChanges();

    bool m_changed = false;
    // Why this object's changes were not made, until it syncs.
    QString m_refusal;
    QString m_failureText;
};

#endif
