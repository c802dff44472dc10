// The write of a settings file: Qt merges and writes the text, the write road puts it in place.
#include "settingsfilewrite.h"

#include "filetools.h"
#include "glogstream.h"
#include "settingsfilelock.h"
#include "settingsshadow.h"
#include "sidefiles.h"
#include "userfilewrite.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <cmath>

namespace SettingsFileWrite {

namespace {

namespace Own = UserFilePlatform::OwnFolders;

// One writer of the settings files at a time in this process, so that the changes reach a file in
// the order they were made.
QMutex &writing()
{
    static QMutex mutex;
    return mutex;
}

QString failure(const QString &file, const QString &reason)
{
    return FileTools::writeFailureText(file, reason);
}

// What this process knows of the folders beside its settings files, used under writing(): which
// ones it has swept for leftovers, and the keys already named as kept otherwise than written. A
// forked child starts afresh.
class WriteRecord
{
public:
    static WriteRecord &instance()
    {
        static WriteRecord record;
        const qint64 pid = UserFilePlatform::processId();
        if (record.m_pid != pid) {
            record.m_pid = pid;
            record.m_swept.clear();
        }
        return record;
    }
    bool besideSwept(const QString &target) const { return m_swept.contains(target); }
    void sweptBeside(const QString &target) { m_swept.insert(target); }
    // Whether key of file is yet to be named in the log.
    bool firstNaming(const QString &file, const QString &key)
    {
        const QString named = file + QLatin1Char('\n') + key;
        if (m_named.contains(named))
            return false;
        m_named.insert(named);
        return true;
    }

private:
    qint64 m_pid = 0;
    QSet<QString> m_swept;
    QSet<QString> m_named;
};

// The folders that writers made for Qt's files on the way, beside the file (earlier versions) or
// in the scratch folders' folder, and that a kill left there.
void sweepScratchLeftovers(const QString &target, SettingsShadow &shadow)
{
    shadow.sweepLeftovers(target);
    const QString beside = QFileInfo(target).absolutePath();
    for (const QString &name : SideFiles::markedNames(beside, QDir::Dirs | QDir::Hidden)) {
        if (SideFiles::isLeftOver(target, name, SideFiles::Kind::Staged)) {
            const UserFilePlatform::Descriptor folder = Own::open(beside, nullptr);
            if (folder.isOpen())
                Own::removeFolder(folder, name);
        }
    }
}

QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

bool isNan(const QVariant &value)
{
    const int type = value.metaType().id();
    return (type == QMetaType::Double || type == QMetaType::Float) && std::isnan(value.toDouble());
}

// Whether read is what Qt's reader gives for written: of the same type, or taken to it as every
// reader of the value takes it (the text "5" for the number 5). Compared by their bytes, so that a
// NaN is what it is.
bool isAsWritten(const QVariant &written, QVariant read)
{
    const int type = written.metaType().id();
    // A list is written as a list of texts, a list of one text as that text, an empty one as no
    // value.
    if (type == QMetaType::QStringList)
        return written.toStringList() == read.toStringList();
    if (type == QMetaType::QVariantList) {
        const QVariantList writtenList = written.toList();
        const QVariantList readList = read.toList();
        if (writtenList.size() != readList.size())
            return false;
        for (qsizetype i = 0; i < writtenList.size(); ++i) {
            if (!isAsWritten(writtenList.at(i), readList.at(i)))
                return false;
        }
        return true;
    }
    if (!written.isValid() || written.metaType() != read.metaType()) {
        if (!read.convert(written.metaType()))
            return !written.isValid() && !read.isValid();
    }
    return written == read || streamed(written) == streamed(read) || (isNan(written) && isNan(read));
}

// Names in the log, once each, the keys that Qt's reader takes from the text otherwise than its
// writer held them: what reached the file is what Qt wrote, and the other keys are as written.
void nameKeysKeptOtherwise(const QString &file, const QSettings &writer, const QString &written)
{
    if (written.isEmpty())
        return;
    const QSettings reader(written, QSettings::IniFormat);
    const QStringList held = writer.allKeys();
    const QStringList read = reader.allKeys();
    const QSet<QString> readSet(read.cbegin(), read.cend());
    const QSet<QString> heldSet(held.cbegin(), held.cend());
    QStringList otherwise;
    for (const QString &key : held) {
        if (!readSet.contains(key) || !isAsWritten(writer.value(key), reader.value(key)))
            otherwise.append(key);
    }
    for (const QString &key : read) {
        if (!heldSet.contains(key))
            otherwise.append(key);
    }
    WriteRecord &record = WriteRecord::instance();
    for (const QString &key : std::as_const(otherwise)) {
        if (record.firstNaming(file, key))
            G_WARN("GSettingsBase") << "the setting" << key << "reads back from" << file << "otherwise than it was written";
    }
}

} // namespace

QString writeChanges(SettingsShadow &shadow)
{
    QMutexLocker writer(&writing());
    const QString &file = shadow.file();
    const QString target = SideFiles::resolvedPath(file);
    const QString refusal = UserFilePlatform::refusal(target);
    if (!refusal.isEmpty())
        return failure(file, refusal);
    FileTools::makeParentDirectory(file);
    SettingsFileLock lock(file);
    QString reason;
    // Where the folder takes no new name, no writer can make the lock, and Qt's own go on without
    // it; so does this one.
    const bool locked = lock.acquire(&reason);
    if (!locked && UserFilePlatform::mayChangeFolder(QFileInfo(file).absolutePath())) {
        G_WARN("GSettingsBase") << "settings were not written to" << file << reason;
        return failure(file, reason);
    }
    // A lock that was there may be one that a writer killed on the way left, with its side files;
    // without a lock nothing tells.
    WriteRecord &record = WriteRecord::instance();
    const bool writerMayHaveDied = !locked || lock.wasFound();
    const bool swept = !writerMayHaveDied && record.besideSwept(target);
    if (!swept)
        sweepScratchLeftovers(target, shadow);

    QByteArray earlier;
    QByteArray stamp;
    if (!Own::readStamped(target, &earlier, &stamp, &reason))
        return failure(file, reason);
    if (!shadow.beginWrite(earlier, stamp, &reason)) {
        shadow.endWrite(QByteArray());
        return failure(file, reason);
    }
    struct EndOfWrite
    {
        SettingsShadow &shadow;
        QByteArray stamp;
        bool lookAgain = false;
        ~EndOfWrite() { shadow.endWrite(stamp, lookAgain); }
    } end{shadow, stamp};

    const QString lost = QCoreApplication::translate("GSettingsBase", "not every setting reached the file");
    // The first look of a new object merges the pending changes into the copy and writes it.
    const QSettings merged(shadow.name(), QSettings::IniFormat);
    QByteArray text;
    // A hand-edited file that Qt read with a line of no kind leaves FormatError: only the write
    // counts here.
    if (merged.status() == QSettings::AccessError || !shadow.readText(&text, &reason))
        return failure(file, reason.isEmpty() ? lost : reason);
    // Qt's save takes a write that the file size limit or a full volume cut short for a whole one.
    const qint64 sizeLimit = UserFilePlatform::fileSizeLimit();
    if (sizeLimit >= 0 && text.size() >= sizeLimit)
        return failure(file, UserFilePlatform::errorText(EFBIG));
    if (shadow.volumeIsFull())
        return failure(file, UserFilePlatform::errorText(ENOSPC));

    // Nothing new: the file holds these keys already, or there is no file and no key. What killed
    // writes left beside it goes all the same.
    if (text == earlier) {
        SideFileSweep sweep;
        sweep.sweepFolderOf(target);
        record.sweptBeside(target);
        return QString();
    }
    const QString check = shadow.checkName();
    nameKeysKeptOtherwise(file, merged, check);
    shadow.dropCheckName(check);

    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    options.noLeftoversSince = swept;
    // What reaches the disk must be what Qt wrote.
    options.check = [&text, &lost](const QByteArray &readBack) { return readBack == text ? QString() : lost; };
    const UserFileWrite::Result result = UserFileWrite::write(file, text, options);
    if (result.isNew()) {
        record.sweptBeside(target);
        // The stamp of the text only where it is still what the file holds: another writer may
        // have come since.
        QByteArray now;
        end.lookAgain = !Own::readStamped(target, &now, &end.stamp, &reason) || now != text;
        return QString();
    }
    G_WARN("GSettingsBase") << "settings were not written whole to" << target << result.reason;
    if (result.kind == UserFileWrite::Result::Kind::KeptIn)
        G_WARN("GSettingsBase") << "the earlier settings stay in" << result.copy << result.putBackReason;
    else if (result.kind == UserFileWrite::Result::Kind::Lost)
        G_WARN("GSettingsBase") << "the earlier settings could not be put back" << result.putBackReason;
    return result.failureText(file);
}

} // namespace SettingsFileWrite
