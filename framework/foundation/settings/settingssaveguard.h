// The guard of one save of Qt's settings code against a new file that the disk cut short.
#ifndef SETTINGSSAVEGUARD_H
#define SETTINGSSAVEGUARD_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Qt 6.4's QSaveFile writes the last part of a text only as it closes the file, does not look at
// whether that write failed, and renames the file into place all the same: on a full volume, or
// past the file-size limit, QSettings leaves a cut settings file and reports no error. Made right
// before a step in which Qt may save the settings file, the guard holds the file the save may
// replace; check() then looks at what the step left and, where that is not a whole text of Qt's,
// writes the earlier content back into it. Owned by the settings object that saves, for that one
// step, under the settings mutex, so that no other settings object of the process changes the
// keys between the save and the check.
class SettingsSaveGuard
{
public:
    explicit SettingsSaveGuard(const QString &file);
    ~SettingsSaveGuard();

    SettingsSaveGuard(const SettingsSaveGuard &) = delete;
    SettingsSaveGuard &operator=(const SettingsSaveGuard &) = delete;

    // Empty when the file holds a whole text for keys (every key from the top, as
    // QSettings::allKeys gives them after the save, asked for only where needed); else the
    // system's reason why not, the earlier content then back in the file.
    QString check(const std::function<QStringList()> &keys);

    // Whether text can be the whole of what Qt's settings code writes for keys: empty for no key,
    // else ended by a line end, with a line for each key (or more: another writer's later
    // save) where its size is one a disk cuts at.
    static bool mayBeWhole(const QByteArray &text, const std::function<QStringList()> &keys);
    static bool mayBeWhole(const QByteArray &text, const QStringList &keys)
    {
        return mayBeWhole(text, [&keys] { return keys; });
    }
    // How many lines Qt's writer gives keys: a key with a leading "/" shares the line of the key
    // at the top without it.
    static qsizetype linesFor(const QStringList &keys);
    // The file that Qt's save of file writes: the one its links lead to.
    static QString linkTarget(const QString &file);
    // Why no change of file may be saved by this process, where none can: the file is larger than
    // the process may write, so a save cut short could not be undone. Empty otherwise.
    static QString refusalOfChanges(const QString &file);

private:
    QString putBack(int file);

    QString m_target;
    int m_earlier = -1;
};

#endif
