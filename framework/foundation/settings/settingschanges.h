#ifndef SETTINGSCHANGES_H
#define SETTINGSCHANGES_H

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

// The changes this process made to one settings file and has not written yet, shared by every
// settings object on that file, as Qt's own settings objects on one file share theirs; reads see
// them over what the file holds. One set per file for the process's lifetime, reached through
// SettingsChanges::Registry; every member but the registry's expects the registry's mutex held.
class SettingsChanges
{
public:
    // What a key is to the changes: untouched (the file tells), set, or removed.
    enum class Seen { FromFile, Set, Removed };

    // A removal and when it was made.
    struct Removal
    {
        // Of the key and everything below it; otherwise of the key alone, as the file lists it
        // (a key of a hand-edited file that no lookup reaches, "" or "a/").
        bool atOrBelow = true;
        quint64 serial = 0;
    };
    struct Setting
    {
        QVariant value;
        quint64 serial = 0;
    };

    // Keys are full paths as Qt keeps them ("a/b"), the empty one for the top.
    Seen seen(const QString &key, QVariant *value) const;
    // Every key of the file at or below prefix (a group path with "/" added, empty for the top),
    // relative to it, as these changes leave them; fileKeys are the file's own, relative too.
    QStringList keysBelow(const QString &prefix, const QStringList &fileKeys) const;

    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Removes each of keys and everything below it, and each of exactKeys alone, in one walk.
    void removeAll(const QStringList &keys, const QStringList &exactKeys);

    bool isEmpty() const { return m_set.isEmpty() && m_removed.isEmpty(); }
    const QMap<QString, Setting> &settings() const { return m_set; }
    const QHash<QString, Removal> &removals() const { return m_removed; }
    // The serial of the latest change.
    quint64 serial() const { return m_serial; }
    // The changes up to serial reached the file, which then had stamp: they go, and the objects of
    // the process read the file again. The values set stay seen as they were set, not as the text
    // reads back, while the file keeps that stamp, as Qt's own settings objects keep them.
    void written(quint64 serial, const QByteArray &stamp);
    // What the file is now, when a settings object is made: another writer's file drops the
    // values kept as set.
    void fileIs(const QByteArray &stamp);
    bool keepsWritten() const { return !m_written.isEmpty(); }
    // Counts the writes, so that an object can tell that the file it read has changed since.
    quint64 writes() const { return m_writes; }

    // A key as Qt keeps it: its parts between slashes, empty ones dropped.
    static QString normalizedKey(const QString &key);
    // Whether a key is as Qt keeps it, without making its normal form.
    static bool isNormalKey(const QString &key);

    // What the file that path names is now (which file, its size and time of change), to tell
    // another writer's file from the one this process wrote.
    static QByteArray stampOf(const QString &path);

    // The changes of every settings file of the process.
    class Registry
    {
    public:
        static QMutex &mutex();
        // With mutex() held.
        static SettingsChanges &of(const QString &file);
    };

    // The removal among removals that covers key: its own, or one of a key above it; null when
    // none does.
    static const Removal *removalOf(const QHash<QString, Removal> &removals, const QString &key);

private:
    void eraseSetAtOrBelow(const QString &key);

    QMap<QString, Setting> m_set;
    QHash<QString, Removal> m_removed;
    QMap<QString, QVariant> m_written;
    QByteArray m_writtenStamp;
    quint64 m_serial = 0;
    quint64 m_writes = 0;
};

#endif
