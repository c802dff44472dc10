#ifndef SETTINGSSHADOW_H
#define SETTINGSSHADOW_H

#include "userfileplatform.h"

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QString>

#include <memory>

// The copy of one settings file that this process's QSettings objects open: Qt's settings code
// parses it, shares its pending changes among them and, inside a write of the program's, writes
// its text there; only that write (SettingsFileWrite) carries the text to the file. One per
// settings file for the process's life, in a scratch folder of the process's own, held by its
// descriptor and named to Qt by its path.
//
// The objects open a link to the copy. Outside a write the copy has a name as long as its folder
// takes, which leaves no room for the temporary name Qt's save would make beside it: a sync that
// Qt starts on its own (a new object's first look while another holds changes, an update event)
// re-reads the copy, merges nothing and keeps the changes pending. Inside a write the copy has a
// short name, and the first look of a new settings object writes it.
class SettingsShadow
{
public:
    // The shadow of file for this process, made on first use; null where no scratch folder could
    // be had (why in *reason).
    static SettingsShadow *of(const QString &file, QString *reason);

    SettingsShadow(const SettingsShadow &) = delete;
    SettingsShadow &operator=(const SettingsShadow &) = delete;

    const QString &file() const { return m_file; }
    // The name a QSettings object opens.
    QString name() const { return m_folderPath + QLatin1Char('/') + m_link; }
    // Removes from the folder that holds the scratch folders what killed writers left there:
    // the folders of processes that are gone, and those of target's writes of earlier versions.
    void sweepLeftovers(const QString &target);

    // A settings object on the copy, after the copy took up what the file holds where another
    // writer changed it since (nothing while a write is on, which does it itself). Null, with the
    // reason, where the copy could not take it: then the copy is not what the file holds.
    std::unique_ptr<QSettings> settings(QString *reason);
    // Deletes an object of settings(): its end may read the copy again.
    void release(std::unique_ptr<QSettings> &settings);

    // A write of the file, under the file's lock: begin with what the file holds now, let a new
    // QSettings object on name() write the copy, read its text, end.
    bool beginWrite(const QByteArray &fileBytes, const QByteArray &fileStamp, QString *reason);
    bool readText(QByteArray *text, QString *reason);
    // Whether the copy's volume has no room left: where Qt's save ran out of it, it took the cut
    // text for a whole one.
    bool volumeIsFull() const { return UserFilePlatform::roomIn(m_folderPath) >= 0 && UserFilePlatform::roomIn(m_folderPath) < 4096; }
    // A second name of the copy as Qt wrote it, for a reader of its own; empty where none.
    QString checkName();
    void dropCheckName(const QString &name);
    // fileStamp: what the file is now where the text reached it; else the stamp given to
    // beginWrite, so that the copy keeps the changes for the next write. lookAgain: the file may
    // hold another writer's text already, which the next look takes up.
    void endWrite(const QByteArray &fileStamp, bool lookAgain = false);

private:
    SettingsShadow(const QString &file, int index, const UserFilePlatform::Descriptor &folder, const QString &folderPath);
    // With m_mutex held: the copy holds bytes, with a time no earlier copy had, so that Qt's
    // settings code (which tells contents apart by size and time) reads it again.
    bool fill(const QByteArray &bytes, QString *reason);
    bool followLocked(QString *reason);
    bool pointAt(const QString &name, QString *reason);
    // other names the copy that name names: a second name, else the copy moved there.
    bool nameAlso(const QString &name, const QString &other, QString *reason);
    qint64 freshTime();

    QString m_file;
    const UserFilePlatform::Descriptor &m_folder;
    QString m_folderPath;
    QString m_link;
    QString m_held;    // the copy's name outside a write
    QString m_writing; // and inside
    QString m_checkPrefix;
    QMutex m_mutex;
    QByteArray m_filledFrom; // the stamp of the file when the copy took its content
    bool m_filled = false;
    bool m_linked = false;
    bool m_inWrite = false;
    qint64 m_lastTime = 0;
    quint64 m_checks = 0;

    friend class SettingsShadows;
};

#endif
