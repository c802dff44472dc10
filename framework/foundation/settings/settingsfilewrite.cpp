#include "settingsfilewrite.h"

#include "filetools.h"
#include "glogstream.h"
#include "settingschanges.h"
#include "settingsfilelock.h"
#include "sidefiles.h"
#include "userfilewrite.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace SettingsFileWrite {

namespace {

// One writer of the settings files at a time in this process, so that the changes reach a file in
// the order they were made. Taken before the changes' mutex, which is not held while a writer
// waits for another process's lock or for the disk.
QMutex &writing()
{
    static QMutex mutex;
    return mutex;
}

QString failure(const QString &file, const QString &reason)
{
    return FileTools::writeFailureText(file, reason);
}

#ifdef Q_OS_UNIX
bool isFolderOfThisUser(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}
#endif

// A folder in memory of the user's own with more than room bytes free, where Qt's settings code
// writes at the speed of memory (it flushes every file it writes and its lock to the disk): the
// user's runtime folder, else the system's shared memory folder; empty where there is none or it
// lacks the room.
QString memoryFolder(qint64 room)
{
#if defined(Q_OS_LINUX)
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    struct stat info;
    if (!runtime.isEmpty() && ::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return UserFilePlatform::roomIn(runtime) > room ? runtime : QString();
    struct statfs volume;
    if (::statfs("/dev/shm", &volume) == 0 && volume.f_type == TMPFS_MAGIC)
        return qint64(volume.f_bavail) * qint64(volume.f_frsize) > room ? QStringLiteral("/dev/shm") : QString();
#else
    Q_UNUSED(room);
#endif
    return QString();
}

// What this process knows of the folders its settings writes pass through: which ones it has
// swept for a settings file's leftovers, and the names it gave. Used under writing(); a forked
// child starts afresh.
class ScratchRecord
{
public:
    static ScratchRecord &instance()
    {
        static ScratchRecord record;
        const qint64 pid = QCoreApplication::applicationPid();
        if (record.m_pid != pid) {
            record.m_pid = pid;
            record.m_swept.clear();
        }
        return record;
    }
    // Whether folder is yet to be swept for target's leftovers by this process.
    bool firstLook(const QString &target, const QString &folder)
    {
        const QString key = target + QLatin1Char('\n') + folder;
        if (m_swept.contains(key))
            return false;
        m_swept.insert(key);
        return true;
    }
    // Whether a write of this process swept the side files beside target, and that one did.
    bool besideSwept(const QString &target) const { return m_swept.contains(target + QLatin1Char('\n')); }
    void sweptBeside(const QString &target) { m_swept.insert(target + QLatin1Char('\n')); }
    // A number no earlier name of this process had: Qt's settings code keeps what it parsed of a
    // file by its name for the whole process.
    quint64 nextName() { return ++m_names; }

private:
    qint64 m_pid = 0;
    QSet<QString> m_swept;
    quint64 m_names = 0;
};

// A folder of this write's own for the files Qt's settings code writes and reads on the way: in
// memory where there is room, else in the user's state folder, where it takes no room from the
// settings file's volume, else beside the settings file. Made afresh, readable by this user
// alone. Its name is a side name of the settings file, so that what a killed writer left is known
// as such; it goes with everything in it. The folders where such leftovers may be are swept at the
// process's first write of the file, and again where a writer may have been killed since.
class ScratchFolder
{
public:
    ScratchFolder(const QString &target, qint64 size, bool writerMayHaveDied)
    {
        ScratchRecord &record = ScratchRecord::instance();
        const auto sweepOnce = [&](const QString &folder) {
            if (record.firstLook(target, folder) || writerMayHaveDied)
                sweep(target, folder);
        };
        const QString name = QFileInfo(SideFiles::makeName(target, SideFiles::Kind::Staged)).fileName();
        const QString beside = QFileInfo(target).absolutePath();
        sweepOnce(beside);
        // Qt's copy, its text and the text read back, with room to spare.
        const QString memory = memoryFolder(4 * size + (1 << 20));
        if (!memory.isEmpty()) {
            sweepOnce(memory);
            if (make(memory + QLatin1Char('/') + name))
                return;
        }
        const QString state = QFileInfo(UserFilePlatform::keptFolder()).path() + QStringLiteral("/settings");
        if (makeFolder(state)) {
            sweepOnce(state);
            if (make(state + QLatin1Char('/') + name))
                return;
        }
        make(beside + QLatin1Char('/') + name);
    }
    // After a write that went through, the folder holds no more than the names it gave; otherwise
    // Qt's code may have left more.
    ~ScratchFolder()
    {
        if (m_path.isEmpty())
            return;
#ifdef Q_OS_UNIX
        if (m_wentThrough) {
            for (const QString &made : std::as_const(m_made))
                ::unlink(QFile::encodeName(made).constData());
            if (::rmdir(QFile::encodeName(m_path).constData()) == 0)
                return;
        }
#endif
        QDir(m_path).removeRecursively();
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isMade() const { return !m_path.isEmpty(); }
    // A name in it that no earlier call of the process gave, so that Qt's settings code reads it
    // from the disk.
    QString freshName(const char *what)
    {
        m_made.append(m_path + QStringLiteral("/%1-%2.ini").arg(QLatin1String(what)).arg(ScratchRecord::instance().nextName()));
        return m_made.constLast();
    }
    void renamedAway(const QString &name) { m_made.removeOne(name); }
    void wentThrough() { m_wentThrough = true; }

private:
    // The folder and those on the way to it that are missing, each the user's own alone.
    static bool makeFolder(const QString &path)
    {
        if (QFileInfo(path).isDir())
            return true;
        if (!makeFolder(QFileInfo(path).path()))
            return false;
#ifdef Q_OS_UNIX
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
#else
        return QDir().mkdir(path);
#endif
    }

    bool make(const QString &path)
    {
#ifdef Q_OS_UNIX
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
            return false;
#else
        if (!QDir().mkdir(path))
            return false;
#endif
        m_path = path;
        return true;
    }

    // The folders of writers that were killed on the way.
    static void sweep(const QString &target, const QString &folder)
    {
        const QStringList names = SideFiles::markedNames(folder, QDir::Dirs | QDir::Hidden);
        for (const QString &name : names) {
            if (!SideFiles::isLeftOver(target, name, SideFiles::Kind::Staged))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
#ifdef Q_OS_UNIX
            if (!isFolderOfThisUser(path))
                continue;
#endif
            QDir(path).removeRecursively();
        }
    }

    QString m_path;
    QStringList m_made;
    bool m_wentThrough = false;
};

// A new file at path that holds bytes whole, or false with the system's reason: Qt's own files
// take a write cut short by a full disk or a size limit for a whole one.
bool writeNew(const QString &path, const QByteArray &bytes, QString *reason)
{
    UserFilePlatform::Descriptor file = UserFilePlatform::createNew(path, reason);
    return file.isOpen() && UserFilePlatform::writeAll(file, bytes.constData(), bytes.size(), reason) && file.close(reason);
}

// Why the disk did not take size bytes in folder, in the system's words; empty when it took them.
QString reasonNotTaken(const QString &path, qint64 size)
{
    QString reason;
    writeNew(path, QByteArray(size, '\n'), &reason);
    QFile::remove(path);
    return reason;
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
// NaN is what it is; a NaN written as text comes back as the one NaN.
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
    if (written.metaType() != read.metaType() && !read.convert(written.metaType()))
        return false;
    // Equal values are the same; a NaN is never equal to itself, so unequal ones are held by
    // their bytes (a null and an empty text are equal, their bytes are not).
    return written == read || streamed(written) == streamed(read) || (isNan(written) && isNan(read));
}

// The keys a lookup reaches, in order.
QStringList normalKeysInOrder(const QStringList &keys)
{
    QStringList normal;
    normal.reserve(keys.size());
    for (const QString &key : keys) {
        if (SettingsChanges::isNormalKey(key))
            normal.append(key);
    }
    if (!std::is_sorted(normal.cbegin(), normal.cend()))
        normal.sort(Qt::CaseSensitive);
    return normal;
}

// What is wrong with the text a reader of its own took from path, held against what the writer
// holds, for the log; empty when nothing is. Qt writes a key of a hand-edited file that no lookup
// reaches ("", "/a", "a/") in its own way and may read it back as the key it stands for; only the
// keys a lookup reaches are held to their values. Both key lists are walked in order, and so are
// the values: a lookup in key order finds the next key where the last one was, whereas a walk in
// hash order visits the settings' nodes at random and costs a miss of the cache each.
QString differences(const QSettings &writer, const QString &path)
{
    const QSettings reader(path, QSettings::IniFormat);
    if (reader.status() == QSettings::AccessError)
        return QStringLiteral("the settings cannot be read back");
    const QStringList keys = writer.allKeys();
    const QStringList expected = normalKeysInOrder(keys);
    QSet<QString> mayComeBack;
    if (expected.size() != keys.size()) {
        for (const QString &key : keys) {
            if (!SettingsChanges::isNormalKey(key))
                mayComeBack.insert(SettingsChanges::normalizedKey(key));
        }
    }
    const QStringList readKeys = normalKeysInOrder(reader.allKeys());
    qsizetype at = 0;
    bool lacks = false;
    for (const QString &key : readKeys) {
        for (; at < expected.size() && expected.at(at) < key; ++at)
            lacks = true;
        if (at < expected.size() && expected.at(at) == key)
            ++at;
        else if (!mayComeBack.contains(key))
            return QStringLiteral("the settings read back have a key %1 that was not written").arg(key);
    }
    if (lacks || at != expected.size())
        return QStringLiteral("the settings read back lack keys");
    for (const QString &key : expected) {
        if (!isAsWritten(writer.value(key), reader.value(key)))
            return QStringLiteral("the setting %1 reads back as another value").arg(key);
    }
    return QString();
}

// Removes key alone, as the file lists it: Qt removes a key with everything below it and reaches
// a key of a hand-edited file ("", "a/") only through the key it stands for, so what goes with it
// and should stay is set again.
void removeExactly(QSettings &settings, const QString &key, const QHash<QString, SettingsChanges::Removal> &removals)
{
    const QString normal = SettingsChanges::normalizedKey(key);
    QList<std::pair<QString, QVariant>> staying;
    const QString below = normal.isEmpty() ? normal : normal + QLatin1Char('/');
    settings.beginGroup(normal);
    const QStringList keys = settings.allKeys();
    settings.endGroup();
    const auto stays = [&](const QString &full) { return full != key && !removals.contains(full) && SettingsChanges::isNormalKey(full); };
    for (const QString &relative : keys) {
        const QString full = below + relative;
        if (stays(full))
            staying.append({full, settings.value(full)});
    }
    if (!normal.isEmpty() && settings.contains(normal) && stays(normal))
        staying.append({normal, settings.value(normal)});
    if (normal.isEmpty())
        settings.clear();
    else
        settings.remove(normal);
    for (const auto &[full, value] : staying)
        settings.setValue(full, value);
}

// Where few keys stay, as after a reset, they are set again on an emptied store: one walk over the
// keys instead of a removal of each, which walks Qt's keys each. A key that no lookup reaches
// cannot be set again; then each removal goes on its own, in key order.
void applyRemovals(QSettings &settings, const QHash<QString, SettingsChanges::Removal> &removals)
{
    if (removals.isEmpty())
        return;
    const QStringList keys = settings.allKeys();
    QStringList staying;
    bool settable = true;
    for (const QString &key : keys) {
        if (SettingsChanges::removalOf(removals, key))
            continue;
        staying.append(key);
        settable = settable && SettingsChanges::isNormalKey(key);
    }
    if (settable && staying.size() < removals.size()) {
        QList<QVariant> values;
        values.reserve(staying.size());
        for (const QString &key : std::as_const(staying))
            values.append(settings.value(key));
        settings.clear();
        for (qsizetype i = 0; i < staying.size(); ++i)
            settings.setValue(staying.at(i), values.at(i));
        return;
    }
    QStringList removed = removals.keys();
    removed.sort(Qt::CaseSensitive);
    for (const QString &key : std::as_const(removed)) {
        if (!removals.value(key).atOrBelow)
            continue;
        if (key.isEmpty())
            settings.clear();
        else
            settings.remove(key);
    }
    for (const QString &key : std::as_const(removed)) {
        if (!removals.value(key).atOrBelow)
            removeExactly(settings, key, removals);
    }
}

// What Qt's settings code tells one content of a file from another by: its size and its time of
// change in milliseconds.
struct Stamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;

    static Stamp of(const QString &path)
    {
#ifdef Q_OS_UNIX
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return {true, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000};
#else
        const QFileInfo info(path);
        return {info.exists(), info.size(), info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0};
#endif
    }
    bool operator==(const Stamp &other) const
    {
        return exists == other.exists && size == other.size && modifiedMs == other.modifiedMs;
    }
};

// Qt's settings code of this process keeps what it parsed of a file while its size and time of
// change stay; a new content of the same size within the same moment (a volume's clock ticks in
// milliseconds, vfat's in seconds) moves the time on, so that it reads the file again.
void moveTimeOn(const QString &target, const Stamp &before)
{
    for (const qint64 step : {1, 1000, 2000, 4000}) {
        if (!(Stamp::of(target) == before))
            return;
        QFile file(target);
        if (!file.open(QIODevice::ReadWrite))
            return;
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(before.modifiedMs + step, Qt::UTC),
                         QFileDevice::FileModificationTime);
    }
}

} // namespace

QString writeChanges(const QString &file)
{
    QMutexLocker writer(&writing());
    QMap<QString, SettingsChanges::Setting> settings;
    QHash<QString, SettingsChanges::Removal> removals;
    quint64 serial = 0;
    {
        QMutexLocker locker(&SettingsChanges::Registry::mutex());
        const SettingsChanges &changes = SettingsChanges::Registry::of(file);
        if (changes.isEmpty())
            return QString(); // another settings object wrote them
        settings = changes.settings();
        removals = changes.removals();
        serial = changes.serial();
    }
    const auto written = [&] {
        const QByteArray stamp = SettingsChanges::stampOf(file);
        QMutexLocker locker(&SettingsChanges::Registry::mutex());
        SettingsChanges::Registry::of(file).written(serial, stamp);
    };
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
    const Stamp before = Stamp::of(target);
    // A lock that was there may be one that a writer killed on the way left, with its scratch
    // folder and its side files; without a lock nothing tells.
    const bool writerMayHaveDied = !locked || lock.wasFound();
    const bool swept = !writerMayHaveDied && ScratchRecord::instance().besideSwept(target);
    ScratchFolder scratch(target, before.size, writerMayHaveDied);
    if (!scratch.isMade())
        return failure(file, QCoreApplication::translate("GSettingsBase", "no folder takes the settings on their way"));

    const QString staged = scratch.freshName("new");
    QByteArray earlier;
    if (before.exists) {
        if (!UserFilePlatform::readWhole(target, &earlier, &reason) || !writeNew(staged, earlier, &reason))
            return failure(file, reason);
    }

    QByteArray text;
    {
        QSettings merged(staged, QSettings::IniFormat);
        merged.setFallbacksEnabled(false);
        applyRemovals(merged, removals);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            merged.setValue(it.key(), it->value);
        merged.sync();
        // A hand-edited file that Qt read with a line of no kind leaves FormatError: only the write
        // counts here.
        const QString lost = QCoreApplication::translate("GSettingsBase", "not every setting reached the file");
        if (merged.status() == QSettings::AccessError)
            return failure(file, lost);

        // Qt writes no file for no keys where there was none.
        if (!UserFilePlatform::readWhole(staged, &text, &reason)) {
            if (UserFilePlatform::stateOf(staged).exists)
                return failure(file, reason);
            text.clear();
        }
        // Nothing new: the file holds these keys already, or there is no file and no key. What
        // killed writes left beside it goes all the same.
        if ((!before.exists && merged.allKeys().isEmpty()) || (before.exists && text == earlier)) {
            SideFileSweep sweep;
            sweep.sweepFolderOf(target);
            ScratchRecord::instance().sweptBeside(target);
            scratch.wentThrough();
            written();
            return QString();
        }
        // What Qt wrote, read through a reader of its own under a name of its own: the writer's
        // QSettings keeps what it parsed of its file by the file's name.
        const QString check = scratch.freshName("check");
        if (!UserFilePlatform::rename(staged, check, &reason))
            return failure(file, reason);
        scratch.renamedAway(staged);
        const QString wrong = differences(merged, check);
        if (!wrong.isEmpty()) {
            G_WARN("GSettingsBase") << "settings were not written to" << file << wrong;
            const QString system = reasonNotTaken(scratch.freshName("room"), text.size() + 65536);
            return failure(file, system.isEmpty() ? lost : system);
        }

        UserFileWrite::Options options;
        options.inPlaceAllowed = true;
        options.noLeftoversSince = swept;
        // The text read back above; what reaches the disk must be it.
        options.check = [&text, &lost](const QByteArray &readBack) { return readBack == text ? QString() : lost; };
        const UserFileWrite::Result result = UserFileWrite::write(file, text, options);
        if (result.isNew()) {
            ScratchRecord::instance().sweptBeside(target);
            scratch.wentThrough();
            moveTimeOn(target, before);
            written();
            return QString();
        }
        G_WARN("GSettingsBase") << "settings were not written whole to" << target << result.reason;
        if (result.kind == UserFileWrite::Result::Kind::KeptIn)
            G_WARN("GSettingsBase") << "the earlier settings stay in" << result.copy << result.putBackReason;
        else if (result.kind == UserFileWrite::Result::Kind::Lost)
            G_WARN("GSettingsBase") << "the earlier settings could not be put back" << result.putBackReason;
        return result.failureText(file);
    }
}

} // namespace SettingsFileWrite
