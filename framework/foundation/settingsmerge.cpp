#include "settingsmerge.h"

#include "filetools.h"
#include "glogstream.h"
#include "settingsfilecopy.h"
#include "settingsfilelock.h"
#include "settingstext.h"
#include "sidefiles.h"
#include "userfilewrite.h"

#include <QMutexLocker>
#include <QRecursiveMutex>

namespace SettingsMerge {

namespace {

// Held by the one writer of the settings files at a time, taken before the settings mutex, which
// is not held while a writer waits for another process's lock or for the disk.
QRecursiveMutex &writing()
{
    static QRecursiveMutex mutex;
    return mutex;
}

} // namespace

// The whole text goes through the one road that writes a file of the user's: beside the file,
// read back and checked, renamed over it, with the earlier file kept until then. A line of the
// file that this writer could not give back as it reads keeps its bytes.
QString writeChanges(const QString &file)
{
    using namespace SettingsFileCopy;
    QMutexLocker writer(&writing());
    QList<Change> changes;
    quint64 generation = 0;
    {
        QMutexLocker locker(&mutex());
        changes = pendingChanges(file, &generation);
    }
    if (changes.isEmpty())
        return QString(); // another settings object wrote them
    const QString target = SideFiles::resolvedPath(file);
    FileTools::makeParentDirectory(file);
    SettingsFileLock lock(file);
    QString reason;
    if (!lock.acquire(&reason)) {
        G_WARN("GSettingsBase") << "settings were not written to" << file << reason;
        return FileTools::writeFailureText(file, reason);
    }
    bool exists = false;
    const SettingsText::Contents onDisk = readFromDisk(file, &exists);
    SettingsText::Values merged = onDisk.values;
    replay(merged, changes);
    const QByteArray text = SettingsText::write(merged, onDisk.lines);
    // Nothing to write: the file holds these keys already, or there is no file and no key.
    if ((!exists && merged.isEmpty()) || (exists && text == SettingsText::write(onDisk.values, onDisk.lines))) {
        QMutexLocker locker(&mutex());
        written(file, merged, stampOf(target), generation);
        return QString();
    }
    UserFileWrite::Options options;
    options.check = [&merged](const QByteArray &readBack) { return SettingsText::differences(merged, readBack); };
    const UserFileWrite::Result result = UserFileWrite::write(file, text, options);
    const FileStamp stamp = stampOf(target);
    if (result.isNew()) {
        QMutexLocker locker(&mutex());
        written(file, merged, stamp, generation);
        return QString();
    }
    G_WARN("GSettingsBase") << "settings were not written whole to" << target << result.reason;
    if (result.kind == UserFileWrite::Result::Kind::KeptIn)
        G_WARN("GSettingsBase") << "the earlier settings stay in" << result.copy << result.putBackReason;
    else if (result.kind == UserFileWrite::Result::Kind::Lost)
        G_WARN("GSettingsBase") << "the earlier settings could not be put back" << result.putBackReason;
    {
        QMutexLocker locker(&mutex());
        notWritten(file, stamp);
    }
    return result.failureText(file);
}

} // namespace SettingsMerge
