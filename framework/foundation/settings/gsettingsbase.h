// The settings object: a thin layer over one QSettings with a stack of group names of its own.
#ifndef GSETTINGSBASE_H
#define GSETTINGSBASE_H

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class SettingsShadow;

// Short-lived view on the settings store, made on the stack by whoever reads or writes a setting:
// a thin layer over one QSettings, which it owns, with its own stack of group names. Reads and
// pending changes are Qt's own, shared by the process's objects on one file. Where the store is a
// file, the QSettings opens the process's copy of it (SettingsShadow), and the changes reach the
// file only through the checked write of SettingsFileWrite, when the object syncs or goes. A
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

    // AccessError once a write of this object's changes did not reach the store whole (the
    // earlier file was then put back); otherwise what the store's reading found.
    QSettings::Status status() const;
    // Why the last write of this object's changes failed ("Failed to write %1: %2" with the
    // system's reason); empty when none failed.
    QString failureText() const;

    // Hears of the first failed write of the settings file in this process, with its failure
    // text, so that the editor can tell the user once; later failures are only logged.
    static void setWriteFailureListener(const std::function<void(const QString &failureText)> &listener);

protected:
    std::unique_ptr<QSettings> m_settings;
    QStringList m_groups;

private:
    void writeChanges();
    void writeFailed(const QString &text);

    // The settings file, when the store is one; empty otherwise (then the QSettings does all).
    QString m_file;
    // The process's copy of the file; null where none could be made or take what the file holds
    // (why in m_noCopy): then the QSettings reads the file itself and changes are refused.
    SettingsShadow *m_shadow = nullptr;
    QString m_noCopy;
    bool m_changed = false;
    bool m_writeFailed = false;
    QString m_failureText;
};

#endif
