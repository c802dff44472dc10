#include "error.h"
#include "filetools.h"
#include "forkedchild.h"
#include "glogserver.h"
#include "openinterposers.h"
#include "pathat.h"
#include "gsettings.h"
#include "multifileoutput.h"
#include "nolinkvolume.h"
#include "projectfilewriter.h"
#include "immutablefolder.h"
#include "plainfiles.h"
#include "publisher.h"
#include "scopedenvironment.h"
#include "settingsondisk.h"
#include "sidefiles.h"
#include "sidenames.h"
#include "smallfilesystem.h"
#include "statefolder.h"
#include "testsupportpublish.h"
#include "unprivileged.h"
#include "userfilewrite.h"
#include "userfilewritebatch.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <set>
#include <string>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace publish;

// Every road that writes a file the user keeps, run in a child process whose files may not
// grow past a size limit (SIGXFSZ ignored, so a write past it fails with "File too large", as a
// full disk fails with "No space left on device"): the road fails with the system's reason, the
// earlier file keeps its bytes and no temporary file is left beside it.
class TestWriteLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pastTheLimit_data();
    void pastTheLimit();
    void putBackThatFails_data();
    void putBackThatFails();
    void putBackOfReplacedFiles_data();
    void putBackOfReplacedFiles();
    void swapTakenForRenameNeverEmptiesTheFile();
    void projectSaveFailureIsOfItsOwnWrite();
    void leftOversGoWithTheNextWrite_data();
    void leftOversGoWithTheNextWrite();
    void noTemporaryFolderNeeded_data();
    void noTemporaryFolderNeeded();
    void volumeFillsBeforePutBack_data();
    void volumeFillsBeforePutBack();
    void settingsWithoutHardLinksUnderEveryLimit();
    void earlierPastMemoryBoundWithoutRoom_data();
    void earlierPastMemoryBoundWithoutRoom();
    void unwritableFolderUnderEveryLimit_data();
    void unwritableFolderUnderEveryLimit();
    void inPlacePutBackThatCannotOpen();
    void putBackOnFullDiskNeverCutsTheFile();
    void multiFilePublishEndedAtAnyStepLeavesFilesWhole_data();
    void multiFilePublishEndedAtAnyStepLeavesFilesWhole();
    void lockOfGoneWriterHoldsNextWriteBriefly_data();
    void lockOfGoneWriterHoldsNextWriteBriefly();
    void sideFileThatStaysIsNamed_data();
    void sideFileThatStaysIsNamed();
    void putBackFromMemoryKeepsIdentity();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Exporter> m_single;
    std::unique_ptr<Exporter> m_multi;
};

namespace {

// A failing disk, for the renames of a forked child: a rename onto a path ending in failRenameTo
// fails with "Input/output error".
std::atomic<bool> renamesFail{false};
const char *failRenameTo = "";
// With renamesFail: every rename that puts back an earlier file kept beside it fails too.
std::atomic<bool> putBacksFail{false};

// A disk that silently loses the end of a file, for a forked child: the new settings file is cut
// to this many bytes just before it is renamed into place, after it was read back whole.
std::atomic<qint64> cutSettingsAt{-1};
// The same for any new file renamed onto a name ending in cutFileTo, cut by half.
const char *cutFileTo = "";
// A volume that fills just before a rename onto a name ending in fillBeforeRenameTo: the folder
// of the file takes every free byte.
const char *fillBeforeRenameTo = "";
// The same, once, just after a new file is renamed onto a name ending in fillAfterRenameTo.
const char *fillAfterRenameTo = "";

// The staged names that, swapped with their file, hold its earlier content now.
std::set<std::string> swappedNames;

// Whether a rename or swap from that name puts new content in place, not earlier content back.
bool bringsNewContent(const char *from)
{
    return std::strstr(from, "-new-") != nullptr && swappedNames.count(from) == 0;
}

bool endsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t tail = std::strlen(suffix);
    return tail > 0 && length >= tail && std::strcmp(text + length - tail, suffix) == 0;
}

void cutBeforeRename(const char *from, const char *to)
{
    const qint64 cut = cutSettingsAt;
    if (!bringsNewContent(from))
        return;
    if (cut >= 0 && endsWith(to, "Ostrel.conf"))
        ::truncate(from, off_t(cut));
    // Once per file: a swap the volume refuses is followed by a rename of the same file.
    static std::set<std::string> halved;
    struct stat info;
    if (endsWith(to, cutFileTo) && halved.insert(from).second && ::stat(from, &info) == 0)
        ::truncate(from, info.st_size / 2);
}

void fillFolderOf(const char *to)
{
    const QString target = QFile::decodeName(to);
    NoLinkVolume::fillVolume(QFileInfo(target).absolutePath(), QFileInfo(target).absolutePath() + "/filler", 0);
}

void fillBeforeRename(const char *to)
{
    if (endsWith(to, fillBeforeRenameTo))
        fillFolderOf(to);
}

void fillAfterRename(const char *from, const char *to)
{
    if (!bringsNewContent(from) || !endsWith(to, fillAfterRenameTo))
        return;
    fillAfterRenameTo = "";
    fillFolderOf(to);
}

// A disk that is full without a mount, for a forked child: no file whose path contains
// noRoomFor can be made, and once a new file has been renamed onto a name ending in
// fullAfterRenameTo, no file can be made anywhere below fullFolder and writes into that name
// fail. A file that is already there still opens, and is cut when asked, as on a full disk.
const char *noRoomFor = "";
const char *fullAfterRenameTo = "";
const char *fullFolder = "";
std::atomic<bool> diskFull{false};

void fullAfterRename(const char *from, const char *to)
{
    if (bringsNewContent(from) && endsWith(to, fullAfterRenameTo))
        diskFull = true;
}

bool noRoomToMake(const char *path, int flags)
{
    if (!(flags & O_CREAT))
        return false;
    if (*noRoomFor != '\0' && std::strstr(path, noRoomFor) != nullptr)
        return true;
    struct stat info;
    return diskFull && *fullFolder != '\0' && std::strncmp(path, fullFolder, std::strlen(fullFolder)) == 0
           && ::stat(path, &info) != 0;
}

// Whether a write to fd goes to the name that the full disk takes no more bytes for.
bool writesIntoFullFile(int fd)
{
    if (!diskFull || *fullAfterRenameTo == '\0')
        return false;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return endsWith(target, fullAfterRenameTo);
}

// A process killed at one step of a write, for a forked child: the step-th call that makes,
// links, renames or removes a name ends the process at once. Every such call is counted.
std::atomic<int> killAtStep{0};
std::atomic<int> stepsTaken{0};

void step()
{
    const int taken = ++stepsTaken;
    if (killAtStep > 0 && taken == killAtStep)
        ::raise(SIGKILL);
}

// A file that may no longer be written, for a forked child: opening a path ending in
// failWriteOpensOf for writing fails with "Permission denied".
const char *failWriteOpensOf = "";

// A disk that cannot remove a name, for a forked child: unlinking a path that contains
// failUnlinkOf fails with the error number failUnlinkWith.
const char *failUnlinkOf = "";
std::atomic<int> failUnlinkWith{0};

bool failsToRename(const char *from, const char *to)
{
    if (!renamesFail)
        return false;
    return (putBacksFail && (std::strstr(from, "-earlier-") != nullptr || swappedNames.count(from) != 0))
           || endsWith(to, failRenameTo);
}

} // namespace

// A filesystem without hard links (vfat, exFAT), for a forked child: link fails as it fails there.
std::atomic<bool> linksFail{false};
// A volume that takes a swap of two names for a rename of the first onto the second, as a FUSE
// volume that ignores the call's flags would.
std::atomic<bool> swapsAreRenames{false};

extern "C" int link(const char *from, const char *to) noexcept
{
    using Link = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    step();
    if (linksFail) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) noexcept
{
    using Link = int (*)(int, const char *, int, const char *, int);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "linkat"));
    step();
    // A second name for a name, as link() makes; not Qt's naming of an unnamed temporary file.
    if (linksFail && flags == 0) {
        errno = EPERM;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    step();
    if (failsToRename(from, to)) {
        fillBeforeRename(to);
        errno = EIO;
        return -1;
    }
    cutBeforeRename(from, to);
    const int renamed = real(from, to);
    if (renamed == 0) {
        fillAfterRename(from, to);
        fullAfterRename(from, to);
    }
    return renamed;
}

// A swap of names acts on the file's name as a rename onto it does, and is missing where hard
// links are.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Swap = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "renameat2"));
    step();
    if (linksFail && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    const std::string fromPath = pathAt(fromFolder, from);
    const std::string toPath = pathAt(toFolder, to);
    if (failsToRename(fromPath.c_str(), toPath.c_str())) {
        fillBeforeRename(toPath.c_str());
        errno = EIO;
        return -1;
    }
    cutBeforeRename(fromPath.c_str(), toPath.c_str());
    const bool bringsNew = bringsNewContent(fromPath.c_str());
    if (swapsAreRenames)
        flags &= ~unsigned(RENAME_EXCHANGE);
    const int swapped = real(fromFolder, from, toFolder, to, flags);
    if (swapped == 0) {
        fillAfterRename(fromPath.c_str(), toPath.c_str());
        fullAfterRename(fromPath.c_str(), toPath.c_str());
        if (bringsNew && (flags & RENAME_EXCHANGE))
            swappedNames.insert(fromPath);
    }
    return swapped;
}

extern "C" int unlink(const char *path) noexcept
{
    using Unlink = int (*)(const char *);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    step();
    if (failUnlinkWith != 0 && *failUnlinkOf != '\0' && std::strstr(path, failUnlinkOf) != nullptr) {
        errno = failUnlinkWith;
        return -1;
    }
    return real(path);
}

extern "C" int unlinkat(int folder, const char *name, int flags) noexcept
{
    using Unlink = int (*)(int, const char *, int);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlinkat"));
    step();
    if (failUnlinkWith != 0 && *failUnlinkOf != '\0' && pathAt(folder, name).find(failUnlinkOf) != std::string::npos) {
        errno = failUnlinkWith;
        return -1;
    }
    return real(folder, name, flags);
}

namespace {

int openAndCount(const char *symbol, int folder, const char *name, int flags, va_list arguments)
{
    using Open = int (*)(const char *, int, ...);
    using OpenAt = int (*)(int, const char *, int, ...);
    const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol));
    const auto realAt = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol));
    const bool at = std::strncmp(symbol, "openat", 6) == 0;
    const std::string whole = at ? pathAt(folder, name) : std::string(name);
    const char *path = whole.c_str();
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(arguments, int)) : 0;
    if (flags & O_CREAT)
        step();
    if ((flags & O_ACCMODE) != O_RDONLY && endsWith(path, failWriteOpensOf)) {
        errno = EACCES;
        return -1;
    }
    if (noRoomToMake(path, flags)) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = at ? realAt(folder, name, flags, mode) : real(name, flags, mode);
    return fd;
}

} // namespace

OSTREL_TEST_INTERPOSE_OPENS(openAndCount)

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (writesIntoFullFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, size);
}

namespace {

// Every entry below folder, hidden ones included, relative path to content; a symbolic link to
// where it points.
QMap<QString, QByteArray> entriesBelow(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QFileInfo info(path);
        entries.insert(QDir(folder).relativeFilePath(path),
                       info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget())
                       : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                        : QByteArray("<folder>"));
    }
    return entries;
}

using PlainFiles::contents;
using PlainFiles::make;

} // namespace

void TestWriteLimits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Each body gives a line of about 60 bytes, each file of the multi-file exporter about 1 KB.
    ExporterFolder single;
    single.name = "limits-single";
    single.templateText = "{% for body in bodies %}{{ body.name }} ......................................\n"
                          "{% endfor %}";
    m_single = loadExporter(m_dir.path(), single);
    ExporterFolder multi;
    multi.name = "limits-multi";
    multi.multiFile = true;
    multi.templateText = "{% for body in bodies %}--- {{ body.name }}.txt ---\n{{ body.name }} "
                         + QByteArray(1000, '.') + "\n{% endfor %}";
    m_multi = loadExporter(m_dir.path(), multi);
    QVERIFY(m_single && m_multi);
}

namespace {

// The roads that write a kept file, each with the bytes it is to put in the file.
enum class Road { Settings, PublishSingle, PublishMulti, ProjectSave };

// How the disk fails a row.
enum class Disk {
    FileSizeLimit,           // files may not grow past the row's limit: "File too large"
    CutAfterFirstEmptyLine,  // no size limit; the new settings file loses what follows its first
                             // empty line as it is renamed into place, so every line left reads whole
    CutToNothing,            // no size limit; the new settings file loses every byte as it is
                             // renamed into place
    OnePageFree,             // a small file system with one page free: "No space left on device"
    TemporaryFolderFull,     // TMPDIR on a full volume
    TemporaryFolderMissing,  // TMPDIR names no folder
    TemporaryFolderReadOnly, // TMPDIR on a read-only volume
    LostAfterWriteThenFull,  // no hard links and no room for a copy of the earlier file, which is
                             // kept in memory; the file loses half its bytes as it is renamed into
                             // place, and the volume fills right after
    FullBeforeThirdRename,   // no hard links; the volume fills as the third of four files of a
                             // publish is renamed into place, which fails
    NoRoomForCopies,         // as FullBeforeThirdRename, and the earlier files had no room for a
                             // copy before: they are kept in memory
};

// What writes the file of a pastTheLimit row, called as the program calls it.
enum class Writer {
    WriteFile,               // FileTools::writeFile of the row's bytes
    CopyFile,                // FileTools::copyFile of a file of the row's bytes
    CopyFolder,              // FileTools::copyFolder of a folder that holds that file
    SaveProject,             // the project writer, over the row's bodies
    Settings,                // the settings store: one value changed and one of the row's size
                             // added, then a sync
    SettingsAcrossEventLoop, // the same, with the event loop run between the change and the sync
    PublishSingle,           // a publish of the row's bodies through the single-file exporter
    PublishMulti,            // the same through the multi-file exporter
};

// What stands at the file of a pastTheLimit row before the write.
enum class Earlier {
    Bytes,                // a file of a few bytes
    Settings,             // a settings file of two groups
    Nothing,              // no file; another one beside it
    LinkToSettings,       // a symbolic link to such a settings file in a folder of the user's dotfiles
    BytesAmongLookalikes, // a file of a few bytes among files named much like those of a publish
    BytesPastLimit,       // a file of twice the row's limit
};

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Disk)
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Earlier)

void TestWriteLimits::pastTheLimit_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<int>("limit");       // Disk::FileSizeLimit: the bytes a file may grow to; 0 otherwise
    QTest::addColumn<bool>("hardLinks");  // whether the file system makes hard links
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("size");        // the bytes the file functions and the settings store write
    QTest::addColumn<int>("bodies");      // the size of the document, for the roads that publish or save
    QTest::addColumn<Earlier>("earlier");
    QTest::addColumn<QString>("target");  // relative to the row's folder
    QTest::addColumn<QString>("reason");  // the end of the road's error text

    const QString tooLarge = "File too large";
    // Each road under a limit of a few pages and under a smaller one, its new content past both.
    QTest::newRow("write-file-limit-16k") << Disk::FileSizeLimit << 16384 << true << Writer::WriteFile << 100000 << 0
                                      << Earlier::Bytes << "out.bin" << tooLarge;
    QTest::newRow("write-file-limit-4k") << Disk::FileSizeLimit << 4096 << true << Writer::WriteFile << 9000 << 0
                                         << Earlier::Bytes << "out.bin" << tooLarge;
    QTest::newRow("copy-file") << Disk::FileSizeLimit << 4096 << true << Writer::CopyFile << 9000 << 0
                               << Earlier::Bytes << "copy.bin" << tooLarge;
    QTest::newRow("copy-folder") << Disk::FileSizeLimit << 4096 << true << Writer::CopyFolder << 9000 << 0
                                 << Earlier::Bytes << "copies/b.bin" << tooLarge;
    QTest::newRow("project-save-limit-16k") << Disk::FileSizeLimit << 16384 << true << Writer::SaveProject << 0 << 3000
                                        << Earlier::Bytes << "project.okr" << tooLarge;
    QTest::newRow("project-save-limit-1k") << Disk::FileSizeLimit << 1024 << true << Writer::SaveProject << 0 << 60
                                           << Earlier::Bytes << "project.okr" << tooLarge;
    QTest::newRow("publish-single-limit-16k") << Disk::FileSizeLimit << 16384 << true << Writer::PublishSingle << 0
                                          << 2000 << Earlier::Bytes << "out.json" << tooLarge;
    QTest::newRow("publish-single-limit-4k") << Disk::FileSizeLimit << 4096 << true << Writer::PublishSingle << 0
                                             << 150 << Earlier::Bytes << "out.json" << tooLarge;
    QTest::newRow("publish-multi") << Disk::FileSizeLimit << 512 << true << Writer::PublishMulti << 0 << 6
                                   << Earlier::Bytes << "multi/b1.txt" << tooLarge;
    // Names a user may have given files of the output folder, much like those of a publish.
    QTest::newRow("publish-multi-lookalikes") << Disk::FileSizeLimit << 512 << true << Writer::PublishMulti << 0
                                              << 6 << Earlier::BytesAmongLookalikes << "multi/b1.txt" << tooLarge;
    // No hard links, and no room under the limit for a copy of the earlier file nor for putting
    // its bytes back: the write is refused before the file is touched.
    const QString notKept = "its earlier content cannot be kept while it is replaced (File too large)";
    QTest::newRow("write-file-earlier-past-limit-no-hard-links")
            << Disk::FileSizeLimit << 4096 << false << Writer::WriteFile << 1000 << 0 << Earlier::BytesPastLimit
            << "out.bin" << notKept;
    QTest::newRow("publish-multi-earlier-past-limit-no-hard-links")
            << Disk::FileSizeLimit << 4096 << false << Writer::PublishMulti << 0 << 2 << Earlier::BytesPastLimit
            << "multi/b1.txt" << notKept;
    QTest::newRow("settings-limit-16k") << Disk::FileSizeLimit << 16384 << true << Writer::Settings << 100000 << 0
                                    << Earlier::Bytes << "Ostrel.conf" << tooLarge;
    QTest::newRow("settings-limit-4k") << Disk::FileSizeLimit << 4096 << true << Writer::Settings << 9000 << 0
                                       << Earlier::Bytes << "Ostrel.conf" << tooLarge;
    QTest::newRow("settings-new") << Disk::FileSizeLimit << 4096 << true << Writer::Settings << 9000 << 0
                                  << Earlier::Nothing << "Ostrel.conf" << tooLarge;
    QTest::newRow("settings-link") << Disk::FileSizeLimit << 4096 << true << Writer::Settings << 9000 << 0
                                   << Earlier::LinkToSettings << "Ostrel.conf" << tooLarge;
    QTest::newRow("settings-event-loop") << Disk::FileSizeLimit << 4096 << true << Writer::SettingsAcrossEventLoop
                                         << 9000 << 0 << Earlier::Bytes << "Ostrel.conf" << tooLarge;
    // Not one byte of the new content fits beside the file.
    QTest::newRow("settings-nothing-fits") << Disk::FileSizeLimit << 0 << true << Writer::Settings << 100 << 0
                                           << Earlier::Bytes << "Ostrel.conf" << tooLarge;
    // No hard links: the earlier bytes are kept and put back, and the check still runs.
    QTest::newRow("settings-no-hard-links") << Disk::FileSizeLimit << 4096 << false << Writer::Settings << 9000 << 0
                                            << Earlier::Bytes << "Ostrel.conf" << tooLarge;
    // A small file system with one page free, with and without hard links.
    const QString full = "No space left on device";
    QTest::newRow("settings-full-disk") << Disk::OnePageFree << 0 << true << Writer::Settings << 9000 << 0
                                        << Earlier::Settings << "Ostrel.conf" << full;
    QTest::newRow("settings-full-disk-no-hard-links") << Disk::OnePageFree << 0 << false << Writer::Settings << 9000
                                                      << 0 << Earlier::Settings << "Ostrel.conf" << full;
}

void TestWriteLimits::pastTheLimit()
{
    QFETCH(Disk, disk);
    QFETCH(int, limit);
    QFETCH(bool, hardLinks);
    QFETCH(Writer, writer);
    QFETCH(int, size);
    QFETCH(int, bodies);
    QFETCH(Earlier, earlier);
    QFETCH(QString, target);
    QFETCH(QString, reason);

    const QString folder = m_dir.filePath(QString("row-%1").arg(QTest::currentDataTag()));
    const QString targetPath = folder + "/" + target;
    const QString source = m_dir.filePath(QString("source-%1").arg(QTest::currentDataTag()));
    const QByteArray data(size, 'x');
    const QByteArray earlierSettings = "[General]\nkept=earlier\n\n[updater]\nskippedversions=1.2\n";
    const auto writeSettings = [&](const QString &file) {
        GSettingsBase::setSettingsFile(file);
        GSettings settings;
        settings.setValue("kept", "later");
        settings.beginGroup("tracer");
        settings.setValue("large", QString(data));
        if (writer == Writer::SettingsAcrossEventLoop)
            QCoreApplication::sendPostedEvents();
        settings.sync();
        settings.endGroup();
        GSettingsBase::setSettingsFile(QString());
        return settings.status() == QSettings::AccessError ? settings.failureText() : QString();
    };
    qint64 cut = disk == Disk::CutToNothing ? 0 : -1;
    if (disk == Disk::CutAfterFirstEmptyLine) {
        // The whole file as the store writes it, cut after its first empty line.
        const QString scratch = m_dir.filePath(QString("scratch-%1.conf").arg(QTest::currentDataTag()));
        make(scratch, earlierSettings);
        QCOMPARE(writeSettings(scratch), QString());
        QFile whole(scratch);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        cut = bytes.indexOf("\n\n") + 2;
        QVERIFY(cut > 2 && cut < bytes.size());
    }
    std::optional<SmallFileSystem> small;
    if (disk == Disk::OnePageFree) {
        QVERIFY(QDir().mkpath(folder));
        if (!small.emplace(folder).isMounted())
            QSKIP("no tmpfs can be mounted here");
    }
    switch (earlier) {
    case Earlier::Bytes:
        make(targetPath, "earlier bytes\n");
        break;
    case Earlier::Settings:
        make(targetPath, earlierSettings);
        break;
    case Earlier::Nothing:
        make(folder + "/earlier.txt", "earlier bytes\n");
        break;
    case Earlier::LinkToSettings:
        make(folder + "/dotfiles/Ostrel.conf", earlierSettings);
        QVERIFY(QFile::link("dotfiles/Ostrel.conf", targetPath));
        break;
    case Earlier::BytesPastLimit:
        make(targetPath, QByteArray(2 * limit, 'e'));
        break;
    case Earlier::BytesAmongLookalikes:
        make(targetPath, "earlier bytes\n");
        for (const char *name : {"release.publish-2024-05", "notes.publish-99999-1", "draft.json.publish-99998-keep3",
                                 "b1.txt.publish-99997-0", "b2.txt.publish-99996-keep1"})
            make(QFileInfo(targetPath).path() + "/" + name, "the user's own " + QByteArray(name));
        break;
    }
    if (small)
        QVERIFY(small->leaveOnePageFree(folder + "/filler"));
    if (writer == Writer::CopyFile || writer == Writer::CopyFolder)
        make(source + "/b.bin", data);

    ElementListModel document;
    document.setExporter(writer == Writer::PublishMulti ? m_multi.get() : m_single.get());
    for (int i = 1; i <= bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    const QMap<QString, QByteArray> before = entriesBelow(folder);
    QVERIFY(!before.isEmpty());

    const ForkedChild::Result result = ForkedChild::run([disk, limit, hardLinks, cut] {
        if (disk == Disk::FileSizeLimit)
            ForkedChild::limitFileSize(rlim_t(limit));
        linksFail = !hardLinks;
        cutSettingsAt = cut;
    }, [&]() {
        switch (writer) {
        case Writer::WriteFile:
            FileTools::writeFile(targetPath, data);
            break;
        case Writer::CopyFile:
            FileTools::copyFile(source + "/b.bin", targetPath);
            break;
        case Writer::CopyFolder:
            FileTools::copyFolder(source, QFileInfo(targetPath).path());
            break;
        case Writer::SaveProject: {
            ProjectFileWriter projectWriter;
            if (!projectWriter.write(targetPath, &document))
                throw Error(projectWriter.failureText());
            break;
        }
        case Writer::Settings:
        case Writer::SettingsAcrossEventLoop: {
            const QString failure = writeSettings(targetPath);
            if (!failure.isEmpty())
                throw Error(failure);
            break;
        }
        case Writer::PublishSingle:
            publishProject(targetPath, document);
            break;
        case Writer::PublishMulti:
            publishProject(QFileInfo(targetPath).path(), document);
            break;
        }
        return QString();
    });

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, FileTools::writeFailureText(targetPath, reason));
    QCOMPARE(entriesBelow(folder), before);
}

namespace {

// A multi-file publish of b1.txt to b4.txt, in a forked child, whose rename onto b3.txt fails.
ForkedChild::Result commitFourFilesFailingAtThird(const QString &folder, bool withoutHardLinks, bool putBackFails,
                                                  bool swapsRename = false)
{
    return ForkedChild::run(
            [withoutHardLinks, putBackFails, swapsRename] {
                linksFail = withoutHardLinks;
                swapsAreRenames = swapsRename;
                failRenameTo = "/b3.txt";
                renamesFail = true;
                putBacksFail = putBackFails;
            },
            [&]() {
                MultiFileOutput output(folder);
                output.write("--- b1.txt ---\nnew b1\n--- b2.txt ---\nnew b2\n--- b3.txt ---\nnew b3\n"
                             "--- b4.txt ---\nnew b4\n");
                if (output.finish())
                    output.commit();
                return QString();
            });
}

} // namespace

void TestWriteLimits::putBackThatFails_data()
{
    QTest::addColumn<bool>("hardLinks");

    QTest::newRow("hard-links") << true;
    // The kept copies can be neither renamed nor linked to another name: their content goes to a
    // copy of the kind the program never removes.
    QTest::newRow("no-hard-links") << false;
}

void TestWriteLimits::putBackThatFails()
{
    QFETCH(bool, hardLinks);

    // The third file cannot be renamed into place, and neither of the two replaced before it can
    // be put back: they keep their new content, and their earlier content stays in the copies the
    // message names.
    const QString folder = m_dir.filePath(QString("put-back-%1").arg(QTest::currentDataTag()));
    for (int i = 1; i <= 4; ++i)
        make(folder + QString("/b%1.txt").arg(i), "earlier b" + QByteArray::number(i) + "\n");

    const ForkedChild::Result result = commitFourFilesFailingAtThird(folder, !hardLinks, true);

    QCOMPARE(result.exitCode, 10);
    const QStringList lines = result.text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), FileTools::writeFailureText(folder + "/b3.txt", "Input/output error"));
    QMap<QString, QByteArray> expected{{"b1.txt", "new b1"}, {"b2.txt", "new b2"},
                                       {"b3.txt", "earlier b3\n"}, {"b4.txt", "earlier b4\n"}};
    for (int i = 0; i < 2; ++i) {
        const QString file = folder + QString("/b%1.txt").arg(2 - i);
        const QString start = file + " keeps its new content: its earlier content could not be put back "
                                     "(Input/output error) and is kept in ";
        QVERIFY2(lines.at(1 + i).startsWith(start), qPrintable(lines.at(1 + i)));
        const QString copy = lines.at(1 + i).mid(start.size());
        QCOMPARE(QFileInfo(copy).absolutePath(), folder);
        QVERIFY2(copy.contains("-kept-"), qPrintable(copy));
        expected.insert(QFileInfo(copy).fileName(), "earlier b" + QByteArray::number(2 - i) + "\n");
    }
    QCOMPARE(entriesBelow(folder), expected);

    // The copies the message named stay through the next publish into the folder.
    writeMultiFileOutput(folder, "--- b1.txt ---\nagain b1\n");
    expected.insert("b1.txt", "again b1");
    QCOMPARE(entriesBelow(folder), expected);
}

void TestWriteLimits::putBackOfReplacedFiles_data()
{
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<bool>("swapsAreRenames");

    QTest::newRow("swaps") << true << false;
    // Without hard links (nor swaps) the earlier files are kept as their bytes.
    QTest::newRow("no-hard-links") << false << false;
    // The first file's swap shows the volume for what it is, before anything is replaced: every
    // earlier file is kept another way, and comes back.
    QTest::newRow("swaps-taken-for-renames") << true << true;
}

void TestWriteLimits::putBackOfReplacedFiles()
{
    QFETCH(bool, hardLinks);
    QFETCH(bool, swapsAreRenames);

    // The files replaced before the third one, which cannot be put in place, get their earlier
    // content back, and nothing else stays beside them.
    const QString folder = m_dir.filePath(QString("replaced-%1").arg(QTest::currentDataTag()));
    for (int i = 1; i <= 4; ++i)
        make(folder + QString("/b%1.txt").arg(i), "earlier b" + QByteArray::number(i) + "\n");
    const QMap<QString, QByteArray> before = entriesBelow(folder);

    const ForkedChild::Result result = commitFourFilesFailingAtThird(folder, !hardLinks, false, swapsAreRenames);

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, FileTools::writeFailureText(folder + "/b3.txt", "Input/output error"));
    QCOMPARE(entriesBelow(folder), before);
}

void TestWriteLimits::swapTakenForRenameNeverEmptiesTheFile()
{
    // One file's swap, taken for a rename, kept no earlier content; the file is found cut after
    // it. Nothing can be put back, and nothing is put in its place either.
    const QString folder = m_dir.filePath("swap-taken-for-rename");
    const QString file = folder + "/out.json";
    make(file, QByteArray(3000, 'e'));
    const QByteArray later(2000, 'n');
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                swapsAreRenames = true;
                cutFileTo = "/out.json";
            },
            [&] {
                writePublishedFile(file, later);
                return QString();
            });

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, QStringList({FileTools::writeFailureText(file, "not every byte reached the file"),
                                       file + " holds what the failed write left: its earlier content could not be put "
                                              "back (its earlier content is not kept)"})
                                  .join('\n'));
    QCOMPARE(contents(file), later.left(1000));
    QCOMPARE(entriesBelow(folder).keys(), QStringList{"out.json"});
}

namespace {

QString roadName(Road road)
{
    switch (road) {
    case Road::Settings:
        return "Ostrel.conf";
    case Road::PublishSingle:
        return "out.json";
    case Road::PublishMulti:
        return "b1.txt";
    case Road::ProjectSave:
        return "project.okr";
    }
    return QString();
}

// The document a project save writes.
void fillDocument(ElementListModel &document, const Exporter *exporter, int bodies)
{
    document.setExporter(const_cast<Exporter *>(exporter));
    for (int i = 1; i <= bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
}

// Runs one road, throwing Error as it fails: the settings road stores bytes as a value, the
// others write them as the file.
void runRoad(Road road, const QString &target, const QByteArray &bytes, ElementListModel *document = nullptr)
{
    switch (road) {
    case Road::Settings: {
        GSettingsBase::setSettingsFile(target);
        QString failure;
        {
            GSettings settings;
            settings.setValue("tracer/large", QString::fromLatin1(bytes));
            settings.sync();
            failure = settings.failureText();
        }
        GSettingsBase::setSettingsFile(QString());
        if (!failure.isEmpty())
            throw Error(failure);
        return;
    }
    case Road::PublishSingle:
        writePublishedFile(target, bytes);
        return;
    case Road::PublishMulti:
        // The empty line keeps the file's last line break: a file ends with one, its last line
        // joined to the next.
        writeMultiFileBytes(QFileInfo(target).path(), "--- " + QFileInfo(target).fileName().toUtf8() + " ---\n" + bytes + "\n");
        return;
    case Road::ProjectSave: {
        ProjectFileWriter writer;
        if (!writer.write(target, document))
            throw Error(writer.failureText());
        return;
    }
    }
}

// What the road's file holds, read apart from the code under test: the settings value as Qt's
// own reader takes it, or the file's bytes.
QByteArray heldBy(Road road, const QString &target)
{
    if (road != Road::Settings)
        return contents(target);
    const QMap<QString, QVariant> values = SettingsOnDisk::values(target);
    return values.contains("tracer/large") ? values.value("tracer/large").toString().toLatin1()
                                           : QByteArray("<no value>");
}

QByteArray projectBytes(const QString &folder, const ElementListModel &document)
{
    const QString reference = folder + "/reference.okr";
    ProjectFileWriter writer;
    writer.write(reference, const_cast<ElementListModel *>(&document));
    const QByteArray bytes = contents(reference);
    QFile::remove(reference);
    return bytes;
}

} // namespace

// One project writer serves three saves: the first leaves the file without its earlier content,
// the second succeeds, the third finds no folder. Each says what its own write did.
void TestWriteLimits::projectSaveFailureIsOfItsOwnWrite()
{
    const QString folder = m_dir.filePath("project-failures");
    const QString file = folder + "/project.okr";
    const QString missing = folder + "/missing/project.okr";
    make(file, "earlier bytes\n");
    ElementListModel document;
    fillDocument(document, m_single.get(), 3);
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                cutFileTo = "project.okr";
                failRenameTo = "";
                renamesFail = true;
                putBacksFail = true;
            },
            [&]() {
                ProjectFileWriter writer;
                QStringList texts;
                texts << QString::number(writer.write(file, &document)) << writer.failureText();
                cutFileTo = "";
                texts << QString::number(writer.write(file, &document)) << writer.failureText();
                texts << QString::number(writer.write(missing, &document)) << writer.failureText();
                return texts.join("\n|");
            });
    QCOMPARE(result.exitCode, 0);
    const QStringList texts = result.text.split("\n|");
    QCOMPARE(texts.size(), 6);
    QCOMPARE(texts.at(0), "0");
    const QStringList lines = texts.at(1).split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), FileTools::writeFailureText(file, "not every byte reached the file"));
    QVERIFY2(lines.at(1).startsWith(file + " holds what the failed write left: its earlier content could not be "
                                           "put back (Input/output error) and is kept in "),
             qPrintable(lines.at(1)));
    QCOMPARE(texts.at(2), "1");
    QCOMPARE(texts.at(3), QString());
    QCOMPARE(texts.at(4), "0");
    QCOMPARE(texts.at(5), FileTools::writeFailureText(missing, "No such file or directory"));
}

void TestWriteLimits::leftOversGoWithTheNextWrite_data()
{
    QTest::addColumn<Road>("road");

    QTest::newRow("publish-single") << Road::PublishSingle;
    QTest::newRow("project-save") << Road::ProjectSave;
}

// What a write killed before its end left beside the file goes with the next write of the file;
// a copy named to the user stays.
void TestWriteLimits::leftOversGoWithTheNextWrite()
{
    QFETCH(Road, road);

    const QString folder = m_dir.filePath(QString("left-over-%1").arg(QTest::currentDataTag()));
    const QString target = folder + "/" + roadName(road);
    make(target, "[General]\nkept=earlier\n");
    const SideNameOf gone{endedProcess()};
    const QString staged = gone(target, SideFiles::Kind::Staged);
    const QString copy = gone(target, SideFiles::Kind::Copy);
    QVERIFY(!staged.isEmpty() && !copy.isEmpty());
    make(folder + "/" + staged, "what the killed write staged\n");
    make(folder + "/" + copy, "earlier content named to the user\n");
    ElementListModel document;
    fillDocument(document, m_single.get(), 2);

    runRoad(road, target, "new\n", &document);

    QStringList names{roadName(road), copy};
    names.sort();
    QCOMPARE(PlainFiles::namesIn(folder), names);
    QCOMPARE(contents(folder + "/" + copy), QByteArray("earlier content named to the user\n"));
}

void TestWriteLimits::noTemporaryFolderNeeded_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<Road>("road");

    const QList<std::pair<const char *, Disk>> disks{{"tmp-full", Disk::TemporaryFolderFull},
                                                     {"tmp-missing", Disk::TemporaryFolderMissing},
                                                     {"tmp-read-only", Disk::TemporaryFolderReadOnly}};
    const QList<std::pair<const char *, Road>> roads{{"settings", Road::Settings},
                                                     {"publish-single", Road::PublishSingle},
                                                     {"publish-multi", Road::PublishMulti},
                                                     {"project-save", Road::ProjectSave}};
    for (const auto &[diskName, disk] : disks) {
        for (const auto &[roadName, road] : roads)
            QTest::newRow(qPrintable(QString("%1-%2").arg(diskName, roadName))) << disk << road;
    }
}

// No road needs the temporary folder: each writes, checks and keeps beside the file itself.
void TestWriteLimits::noTemporaryFolderNeeded()
{
    QFETCH(Disk, disk);
    QFETCH(Road, road);

    const QString folder = m_dir.filePath(QString("row-%1").arg(QTest::currentDataTag()));
    const QString temporary = m_dir.filePath(QString("tmp-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallFileSystem> small;
    if (disk != Disk::TemporaryFolderMissing) {
        QVERIFY(QDir().mkpath(temporary));
        if (!small.emplace(temporary).isMounted())
            QSKIP("no tmpfs can be mounted here");
        if (disk == Disk::TemporaryFolderFull) {
            QVERIFY(small->leaveOnePageFree(temporary + "/filler"));
            make(temporary + "/last-page", QByteArray(4096, 'f'));
        } else {
            QVERIFY(small->makeReadOnly());
        }
    }
    const QString target = folder + "/" + roadName(road);
    ElementListModel document;
    fillDocument(document, m_single.get(), 40);
    QByteArray bytes = QByteArray(3000, 'n') + "\n";
    if (road == Road::ProjectSave)
        bytes = projectBytes(m_dir.path(), document);
    if (road == Road::Settings)
        runRoad(road, target, "earlier");
    else
        make(target, "earlier bytes\n");

    const ForkedChild::Result result = ForkedChild::run(
            [&temporary] { qputenv("TMPDIR", QFile::encodeName(temporary)); },
            [&] {
                runRoad(road, target, bytes, &document);
                return QString();
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString());
    QCOMPARE(heldBy(road, target), road == Road::Settings ? QByteArray(3000, 'n') + "\n" : bytes);
    QCOMPARE(entriesBelow(folder).keys(), QStringList{roadName(road)});
}

void TestWriteLimits::volumeFillsBeforePutBack_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<Road>("road");

    QTest::newRow("publish-single-lost-then-full") << Disk::LostAfterWriteThenFull << Road::PublishSingle;
    QTest::newRow("project-save-lost-then-full") << Disk::LostAfterWriteThenFull << Road::ProjectSave;
    QTest::newRow("publish-multi-full-at-third") << Disk::FullBeforeThirdRename << Road::PublishMulti;
    QTest::newRow("publish-multi-full-at-third-kept-in-memory") << Disk::NoRoomForCopies << Road::PublishMulti;
}

// A volume without hard links that fills between the replacement and the put-back: every file
// holds its earlier or its new bytes whole, or the message names the copy that holds the earlier
// ones and says truly what the file holds.
void TestWriteLimits::volumeFillsBeforePutBack()
{
    QFETCH(Disk, disk);
    QFETCH(Road, road);

    const QString folder = m_dir.filePath(QString("row-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    NoLinkVolume volume(m_dir.filePath(QString("image-%1").arg(QTest::currentDataTag())), folder, 4);
    if (!volume.isMounted())
        QSKIP("no volume can be mounted here");
    ElementListModel document;
    fillDocument(document, m_single.get(), 400);
    QMap<QString, QByteArray> earlier;
    QMap<QString, QByteArray> later;
    QStringList files;
    if (road == Road::PublishMulti) {
        for (int i = 1; i <= 4; ++i) {
            const QString name = QString("b%1.txt").arg(i);
            files.append(name);
            earlier.insert(name, QByteArray(200000, char('a' + i)) + "\n");
            later.insert(name, QByteArray(100000, char('A' + i)) + "\n");
        }
    } else {
        files.append(roadName(road));
        earlier.insert(files.first(), QByteArray(300000, 'e') + "\n");
        later.insert(files.first(), road == Road::ProjectSave ? projectBytes(m_dir.path(), document)
                                                              : QByteArray(200000, 'n') + "\n");
    }
    for (const QString &name : files) {
        if (road == Road::Settings)
            runRoad(road, folder + "/" + name, earlier.value(name));
        else
            make(folder + "/" + name, earlier.value(name));
    }
    if (road == Road::Settings)
        earlier.insert(files.first(), contents(folder + "/" + files.first()));
    if (disk == Disk::NoRoomForCopies)
        QVERIFY(volume.fill(folder + "/filler", 4 * 100000 + 60000));
    // LostAfterWriteThenFull: the whole new file, as it is before it loses its end.
    QByteArray whole;
    if (disk == Disk::LostAfterWriteThenFull) {
        whole = later.value(files.first());
        if (road == Road::Settings) {
            const QString scratch = m_dir.filePath("scratch-lost-then-full.conf");
            runRoad(road, scratch, earlier.value(files.first()));
            runRoad(road, scratch, later.value(files.first()));
            whole = contents(scratch);
        }
        // Room for the new file, not for a copy of the earlier one.
        const qint64 leave = whole.size() + 30000;
        QVERIFY(leave < earlier.value(files.first()).size());
        QVERIFY(volume.fill(folder + "/filler", leave));
    }

    const bool fakeLinks = volume.linksAreFaked();
    const ForkedChild::Result result = ForkedChild::run(
            [disk, fakeLinks, road] {
                linksFail = fakeLinks;
                putBacksFail = false;
                if (disk == Disk::LostAfterWriteThenFull) {
                    // The file loses its end as it is renamed; the put-back finds the volume
                    // full.
                    cutFileTo = road == Road::Settings ? "Ostrel.conf" : road == Road::ProjectSave ? "project.okr"
                                                                                                  : "out.json";
                    fillAfterRenameTo = cutFileTo;
                } else {
                    renamesFail = true;
                    failRenameTo = "/b3.txt";
                    fillBeforeRenameTo = "/b3.txt";
                }
            },
            [&] {
                if (road == Road::PublishMulti) {
                    QByteArray text;
                    for (const QString &name : files)
                        text += "--- " + name.toUtf8() + " ---\n" + later.value(name) + "\n";
                    writeMultiFileBytes(folder, text);
                } else {
                    runRoad(road, folder + "/" + files.first(), later.value(files.first()), &document);
                }
                return QString();
            });
    QCOMPARE(result.exitCode, 10);
    // Each file the message names as keeping its new content holds it whole, and each it names
    // as holding what the failed write left holds that; the copy it names holds the earlier
    // content; every other file holds its earlier content.
    const QStringList lines = result.text.split('\n');
    QMap<QString, QByteArray> expected;
    for (const QString &name : files)
        expected.insert(name, earlier.value(name));
    for (const QString &line : lines.mid(1)) {
        const QString path = line.section(' ', 0, 0);
        const QString name = QFileInfo(path).fileName();
        const bool keeps = line.startsWith(path + " keeps its new content: its earlier content could not be put back (");
        QVERIFY2(keeps || (disk == Disk::LostAfterWriteThenFull
                           && line.startsWith(path + " holds what the failed write left: its earlier content "
                                                     "could not be put back (")),
                 qPrintable(line));
        expected.insert(name, keeps ? later.value(name) : whole.left(whole.size() / 2));
        const qsizetype kept = line.indexOf(") and is kept in ");
        if (kept >= 0) {
            const QString copy = line.mid(kept + 17);
            QCOMPARE(contents(copy), earlier.value(name));
            expected.insert(QFileInfo(copy).fileName(), earlier.value(name));
        }
    }
    if (road == Road::PublishMulti)
        QCOMPARE(lines.first(), FileTools::writeFailureText(folder + "/b3.txt", "Input/output error"));
    if (disk == Disk::LostAfterWriteThenFull) {
        // The earlier content, held in memory, finds no room to go back.
        const QString path = folder + "/" + files.first();
        QCOMPARE(lines, QStringList({FileTools::writeFailureText(path, road == Road::Settings
                                                                               ? "not every setting reached the file"
                                                                               : "not every byte reached the file"),
                                     path + " holds what the failed write left: its earlier content could not be "
                                            "put back (No space left on device)"}));
    }
    QFile::remove(folder + "/filler");
    const QMap<QString, QByteArray> after = entriesBelow(folder);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(after.keys(), expected.keys());
}

// A settings file on a volume without hard links, under every file-size limit from 0 to past the
// size of its new content: it ends with its earlier settings or its new ones, whole, and nothing
// else stays beside it.
void TestWriteLimits::settingsWithoutHardLinksUnderEveryLimit()
{
    const QString folder = m_dir.filePath("settings-every-limit");
    QVERIFY(QDir().mkpath(folder));
    NoLinkVolume volume(m_dir.filePath("image-settings-every-limit"), folder, 4);
    if (!volume.isMounted())
        QSKIP("no volume can be mounted here");
    const QString file = folder + "/Ostrel.conf";
    const QByteArray value(200, 'n');
    runRoad(Road::Settings, file, "earlier");
    const QByteArray earlier = contents(file);
    const bool fakeLinks = volume.linksAreFaked();
    int written = 0;
    int refused = 0;
    for (int limit = 0; limit <= 320; limit += 2) {
        const ForkedChild::Result result = ForkedChild::run(
                [limit, fakeLinks] {
                    ForkedChild::limitFileSize(rlim_t(limit));
                    linksFail = fakeLinks;
                },
                [&] {
                    runRoad(Road::Settings, file, value);
                    return QString();
                });
        const QString row = QString("limit %1: %2").arg(limit).arg(result.text);
        QVERIFY2(result.exitCode == 0 || result.exitCode == 10, qPrintable(row));
        if (result.exitCode == 10) {
            ++refused;
            QCOMPARE(result.text, FileTools::writeFailureText(file, "File too large"));
            QVERIFY2(contents(file) == earlier, qPrintable(row));
        } else {
            ++written;
            QVERIFY2(heldBy(Road::Settings, file) == value, qPrintable(row));
            make(file, earlier);
        }
        QVERIFY2(entriesBelow(folder).keys() == QStringList{"Ostrel.conf"}, qPrintable(row));
    }
    // The limits reach past the size of the new file.
    QVERIFY(written > 0 && refused > 0);
}

void TestWriteLimits::earlierPastMemoryBoundWithoutRoom_data()
{
    QTest::addColumn<Road>("road");

    QTest::newRow("publish-single") << Road::PublishSingle;
    QTest::newRow("publish-multi") << Road::PublishMulti;
    QTest::newRow("project-save") << Road::ProjectSave;
}

// An earlier file larger than the bytes kept in memory, on a volume without hard links and
// without room for a copy: the write is refused before the file is touched.
void TestWriteLimits::earlierPastMemoryBoundWithoutRoom()
{
    QFETCH(Road, road);

    const QString folder = m_dir.filePath(QString("row-bound-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    NoLinkVolume volume(m_dir.filePath(QString("image-bound-%1").arg(QTest::currentDataTag())), folder, 24);
    if (!volume.isMounted())
        QSKIP("no volume can be mounted here");
    const QString target = folder + "/" + roadName(road);
    const qint64 size = UserFileWrite::bytesBound + 4096;
    if (road == Road::Settings) {
        // A settings file past the bound, as a store of many tracer values makes it.
        make(target, "[tracer]\nlarge=" + QByteArray(size, 'e') + "\n");
    } else {
        make(target, QByteArray(size, 'e'));
    }
    ElementListModel document;
    fillDocument(document, m_single.get(), 3);
    QVERIFY(volume.fill(folder + "/filler", 256 * 1024));
    const QMap<QString, QByteArray> before = entriesBelow(folder);

    const bool fakeLinks = volume.linksAreFaked();
    const ForkedChild::Result result = ForkedChild::run([fakeLinks] { linksFail = fakeLinks; }, [&] {
        runRoad(road, target, "small\n", &document);
        return QString();
    });
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, FileTools::writeFailureText(target, "its earlier content cannot be kept while it is replaced "
                                                              "(No space left on device)"));
    QVERIFY(entriesBelow(folder) == before);
}

void TestWriteLimits::unwritableFolderUnderEveryLimit_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("earlierSize");
    QTest::addColumn<int>("newSize");

    QTest::newRow("publish-single-grows") << Road::PublishSingle << 40 << 90;
    QTest::newRow("publish-single-shrinks") << Road::PublishSingle << 90 << 40;
    QTest::newRow("publish-multi-grows") << Road::PublishMulti << 40 << 90;
    QTest::newRow("project-save") << Road::ProjectSave << 50 << 0;
}

// A writable file in a folder that takes no new file is written in place: under every file-size
// limit from 0 to past its size, it ends with its earlier bytes or its new ones, whole.
void TestWriteLimits::unwritableFolderUnderEveryLimit()
{
    QFETCH(Road, road);
    QFETCH(int, earlierSize);
    QFETCH(int, newSize);

    const QString root = m_dir.filePath(QString("locked-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/folder";
    const QString target = folder + "/" + roadName(road);
    ElementListModel document;
    fillDocument(document, m_single.get(), 2);
    const QByteArray bytes = road == Road::ProjectSave ? projectBytes(m_dir.path(), document)
                                                       : QByteArray(newSize - 1, 'n') + "\n";
    const QByteArray earlier = QByteArray(earlierSize - 1, 'e') + "\n";
    const int largest = std::max(int(bytes.size()), earlierSize);
    for (int limit = 0; limit <= largest + 1; ++limit) {
        make(target, earlier);
        ReadOnlyFolder locked(m_dir.path(), folder, target);
        const TestStateFolder state(m_dir.path());
        const ForkedChild::Result result = ForkedChild::run(
                [limit] {
                    ForkedChild::limitFileSize(rlim_t(limit));
                    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                        ::_exit(20);
                },
                [&] {
                    runRoad(road, target, bytes, &document);
                    return QString();
                });
        const QByteArray held = contents(target);
        if (limit >= largest) {
            QVERIFY2(result.exitCode == 0, qPrintable(QString("limit %1: %2").arg(limit).arg(result.text)));
            QVERIFY2(held == bytes, qPrintable(QString("limit %1").arg(limit)));
        } else {
            QVERIFY2(result.exitCode == 10, qPrintable(QString("limit %1: %2").arg(limit).arg(result.text)));
            QCOMPARE(result.text, FileTools::writeFailureText(target, "File too large"));
            QVERIFY2(held == earlier, qPrintable(QString("limit %1").arg(limit)));
        }
        // The copy of the earlier content in the state folder goes with the write's end.
        QVERIFY2(state.copies().isEmpty(), qPrintable(state.copies().join(", ")));
    }
}

// A file written in place, whose replacement is undone for another file's failure when the file
// can no longer be opened for writing: it gets its earlier content back through the descriptor it
// was written through, and the failure names only the other file.
void TestWriteLimits::inPlacePutBackThatCannotOpen()
{
    const QString root = m_dir.filePath("locked-put-back");
    const QString folder = root + "/folder";
    const QString target = folder + "/b.txt";
    const QString other = folder + "/c.txt";
    make(target, "earlier b\n");
    // Written in place after b.txt, in the same folder; it fails once it is in place, and
    // b.txt may no longer be opened for writing then.
    make(other, "earlier c\n");
    QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    ReadOnlyFolder locked(m_dir.path(), folder, target);
    const TestStateFolder state(m_dir.path());
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(20);
            },
            [&]() {
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                UserFileWrite write(target, options);
                UserFileWrite::Options failing = options;
                failing.check = [](const QByteArray &) {
                    failWriteOpensOf = "/b.txt";
                    return QString("another file failed");
                };
                UserFileWrite second(other, failing);
                UserFileWriteBatch batch;
                if (!write.write("new b\n") || !batch.add(write) || !second.write("new c\n") || !batch.add(second))
                    return "not written: " + write.result().reason + second.result().reason;
                if (batch.commit() || batch.failed() != 1)
                    return QString("the second file did not fail");
                return write.result().failureText(target);
            });
    // The file is held open from before its first byte changed: the put-back goes through that
    // descriptor, although the file may no longer be opened for writing, and the copy goes.
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, FileTools::writeFailureText(target, FileTools::writeFailureText(other, "another file failed")));
    QCOMPARE(contents(target), QByteArray("earlier b\n"));
    QCOMPARE(state.copies().size(), 0);
    QCOMPARE(contents(other), QByteArray("earlier c\n"));
}

// Without hard links and without room for a copy, the earlier file is held in memory; the new
// file loses its end as it is renamed into place and the disk is full right after, so the
// earlier bytes cannot go back. The put-back writes them beside the file first: the file keeps
// what the failed write left, and is never cut to make room for them. No mount is needed: the
// full disk is the test's own.
void TestWriteLimits::putBackOnFullDiskNeverCutsTheFile()
{
    const QString folder = m_dir.filePath("put-back-on-full-disk");
    const QString path = folder + "/out.json";
    const QByteArray earlier = QByteArray(300000, 'e') + "\n";
    const QByteArray later = QByteArray(200000, 'n') + "\n";
    make(path, earlier);
    const QByteArray folderPath = QFile::encodeName(folder) + "/";

    const ForkedChild::Result result = ForkedChild::run(
            [&folderPath] {
                linksFail = true;
                noRoomFor = "-earlier-";
                cutFileTo = "/out.json";
                fullAfterRenameTo = "/out.json";
                fullFolder = folderPath.constData();
            },
            [&] {
                writePublishedFile(path, later);
                return QString();
            });

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text.split('\n'),
             QStringList({FileTools::writeFailureText(path, "not every byte reached the file"),
                          path + " holds what the failed write left: its earlier content could not be put back "
                                 "(No space left on device)"}));
    QCOMPARE(entriesBelow(folder), (QMap<QString, QByteArray>{{"out.json", later.left(later.size() / 2)}}));
}

void TestWriteLimits::multiFilePublishEndedAtAnyStepLeavesFilesWhole_data()
{
    QTest::addColumn<bool>("hardLinks");

    QTest::newRow("hard-links") << true;
    QTest::newRow("no-hard-links") << false;
}

// A publish killed at any step of its write leaves every file with its earlier or its new
// bytes whole; the next complete publish leaves nothing of it behind.
void TestWriteLimits::multiFilePublishEndedAtAnyStepLeavesFilesWhole()
{
    QFETCH(bool, hardLinks);

    const QString folder = m_dir.filePath(QString("killed-%1").arg(QTest::currentDataTag()));
    QByteArray text;
    QByteArray again;
    QMap<QString, QByteArray> earlier;
    QMap<QString, QByteArray> later;
    QMap<QString, QByteArray> last;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString("b%1.txt").arg(i);
        earlier.insert(name, "earlier " + name.toUtf8() + "\n");
        later.insert(name, "new " + name.toUtf8() + "\n");
        last.insert(name, "again " + name.toUtf8() + "\n");
        text += "--- " + name.toUtf8() + " ---\n" + later.value(name) + "\n";
        again += "--- " + name.toUtf8() + " ---\n" + last.value(name) + "\n";
    }
    const auto prepare = [&] {
        QDir(folder).removeRecursively();
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            make(folder + "/" + it.key(), it.value());
    };
    const auto publish = [&](int killAt) {
        return ForkedChild::run(
                [killAt, hardLinks] {
                    linksFail = !hardLinks;
                    stepsTaken = 0;
                    killAtStep = killAt;
                },
                [&] {
                    writeMultiFileBytes(folder, text);
                    return QString::number(int(stepsTaken));
                });
    };
    prepare();
    const ForkedChild::Result counted = publish(0);
    QCOMPARE(counted.exitCode, 0);
    const int steps = counted.text.toInt();
    QVERIFY(steps > 6);
    for (int killAt = 1; killAt <= steps; ++killAt) {
        prepare();
        const ForkedChild::Result killed = publish(killAt);
        QCOMPARE(killed.exitCode, -1);
        const QMap<QString, QByteArray> left = entriesBelow(folder);
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
            const QByteArray held = left.value(it.key());
            QVERIFY2(held == it.value() || held == later.value(it.key()),
                     qPrintable(QString("step %1 of %2: %3").arg(killAt).arg(steps).arg(it.key())));
        }
        writeMultiFileBytes(folder, again);
        QVERIFY2(entriesBelow(folder) == last, qPrintable(QString("step %1 of %2: %3").arg(killAt).arg(steps)
                                                              .arg(entriesBelow(folder).keys().join(", "))));
    }
}

namespace {

// Who left the settings file's lock behind.
enum class LockLeftBy {
    EndedProcess,    // a process that took the lock and ended
    UnreapedProcess, // the same, ended but not yet reaped
};

} // namespace

Q_DECLARE_METATYPE(LockLeftBy)

void TestWriteLimits::lockOfGoneWriterHoldsNextWriteBriefly_data()
{
    QTest::addColumn<LockLeftBy>("leftBy");

    QTest::newRow("lock-of-ended-process") << LockLeftBy::EndedProcess;
    QTest::newRow("lock-of-unreaped-process") << LockLeftBy::UnreapedProcess;
}

// A lock left by a process of this user that is gone holds the next write up only briefly: Qt's
// lock takes it for stale at once, not after the half minute it waits for a running holder.
void TestWriteLimits::lockOfGoneWriterHoldsNextWriteBriefly()
{
    QFETCH(LockLeftBy, leftBy);

    const QString folder = m_dir.filePath(QString("lock-%1").arg(QTest::currentDataTag()));
    const QString file = folder + "/Ostrel.conf";
    QVERIFY(QDir().mkpath(folder));
    make(file, "[General]\nkept=earlier\n");
    pid_t zombie = 0;
    pid_t holder = ::fork();
    if (holder == 0) {
        QLockFile lock(file + ".lock");
        lock.lock();
        ::_exit(0); // the lock file stays, naming a process that is gone
    }
    if (leftBy == LockLeftBy::EndedProcess)
        ::waitpid(holder, nullptr, 0);
    else
        zombie = holder;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file + ".lock").size() > 0, 20000);
    if (zombie) {
        // Ended, not yet reaped.
        QTRY_VERIFY_WITH_TIMEOUT(contents(QString("/proc/%1/stat").arg(zombie)).contains(") Z "), 20000);
    }
    QVERIFY(QFileInfo::exists(file + ".lock"));

    QElapsedTimer timer;
    timer.start();
    runRoad(Road::Settings, file, "second");
    // Bounded far above what it takes, so that a loaded machine cannot fail the row.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    if (zombie)
        ::waitpid(zombie, nullptr, 0);
    QCOMPARE(heldBy(Road::Settings, file), QByteArray("second"));
    QCOMPARE(entriesBelow(folder).keys(), QStringList{"Ostrel.conf"});
}

namespace {

// How a write of sideFileThatStaysIsNamed runs, and what it says.
enum class SideWrite {
    InPlace,       // the file has a second hard name: its earlier content goes to a copy beside it
    Swap,          // the staged file is swapped with the file, and then holds the earlier one
    FailedSwap,    // the swap fails: the staged file stays, and the failure names it
    ProjectSave,   // the same by the project writer: what it names goes to the window's box
    PublishSingle, // the same by a publish, which then succeeds: the window's notes
};

} // namespace

Q_DECLARE_METATYPE(SideWrite)

void TestWriteLimits::sideFileThatStaysIsNamed_data()
{
    QTest::addColumn<SideWrite>("write");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("error");
    QTest::newRow("in-place-EIO") << SideWrite::InPlace << QByteArray("-backup-") << EIO;
    QTest::newRow("swap-EDQUOT") << SideWrite::Swap << QByteArray("-new-") << EDQUOT;
    QTest::newRow("failed-swap-EIO") << SideWrite::FailedSwap << QByteArray("-new-") << EIO;
    QTest::newRow("project-save-ENOSPC") << SideWrite::ProjectSave << QByteArray("-new-") << ENOSPC;
    QTest::newRow("publish-EIO") << SideWrite::PublishSingle << QByteArray("-new-") << EIO;
}

// A side file the write made and then cannot remove stays: the write still succeeds (a publish
// from the command line exits 0), or fails for its own reason, and the log and what the write
// reports name the file.
void TestWriteLimits::sideFileThatStaysIsNamed()
{
    QFETCH(SideWrite, write);
    QFETCH(QByteArray, mark);
    QFETCH(int, error);

    const QString folder = m_dir.filePath(QString("stays-%1").arg(QTest::currentDataTag()));
    const QString file = folder + "/out.txt";
    const QString log = m_dir.filePath(QString("stays-%1.log").arg(QTest::currentDataTag()));
    make(file, "earlier\n");
    if (write == SideWrite::InPlace)
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + "/second.txt").constData()) == 0);
    ElementListModel document;
    fillDocument(document, m_single.get(), 2);
    const QByteArray bytes = write == SideWrite::ProjectSave ? projectBytes(m_dir.path(), document) : QByteArray("new\n");
    QFile::remove(log);

    const ForkedChild::Result result = ForkedChild::run(
            [&] {
                failUnlinkOf = mark.constData();
                failUnlinkWith = error;
                if (write == SideWrite::FailedSwap) {
                    failRenameTo = "/out.txt";
                    renamesFail = true;
                }
                GLogServer::instance()->setLogFile(log);
            },
            [&]() -> QString {
                switch (write) {
                case SideWrite::InPlace:
                case SideWrite::Swap:
                case SideWrite::FailedSwap: {
                    UserFileWrite::Options options;
                    options.inPlaceAllowed = true;
                    const UserFileWrite::Result done = UserFileWrite::write(file, bytes, options);
                    return done.isNew() ? done.backupsText(file) : done.failureText(file);
                }
                case SideWrite::ProjectSave: {
                    ProjectFileWriter writer;
                    if (!writer.write(file, &document))
                        throw Error(writer.failureText());
                    return writer.backupsText();
                }
                case SideWrite::PublishSingle: {
                    RenderedWrite rendered(file, bytes, false);
                    rendered.write();
                    return rendered.notes().join('\n');
                }
                }
                return QString();
            });

    QVERIFY2(result.exitCode == 0, qPrintable(result.text));
    if (write == SideWrite::FailedSwap) {
        QVERIFY2(result.text.startsWith(FileTools::writeFailureText(file, "Input/output error") + "\n"), qPrintable(result.text));
        QCOMPARE(contents(file), QByteArray("earlier\n"));
    } else {
        QCOMPARE(contents(file), bytes);
    }
    QStringList left;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name.contains(QString::fromLatin1(mark)))
            left.append(folder + "/" + name);
    }
    QCOMPARE(left.size(), 1);
    QVERIFY2(result.text.contains(left.first()), qPrintable(result.text));
    const QString logged = QString::fromUtf8(contents(log));
    QVERIFY2(logged.contains(left.first()), qPrintable(logged));
    QVERIFY2(logged.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(logged));
}

// A file that the volume could neither link nor copy beside is held in memory while it is
// replaced; the replacement is undone, and the earlier file comes back from memory with its
// extended attributes and access list, and without the folder's default entries.
void TestWriteLimits::putBackFromMemoryKeepsIdentity()
{
    if (QStandardPaths::findExecutable("setfacl").isEmpty() || QStandardPaths::findExecutable("getfacl").isEmpty())
        QSKIP("setfacl and getfacl (package acl) are not installed");
    const QString folder = m_dir.filePath("put-back-from-memory");
    const QString file = folder + "/out.txt";
    make(file, "earlier\n");
    const QByteArray note = "a note of the user's";
    if (::setxattr(QFile::encodeName(file).constData(), "user.note", note.constData(), size_t(note.size()), 0) != 0)
        QSKIP("the volume keeps no user attributes");
    const auto setfacl = [](const QStringList &arguments) {
        QProcess process;
        process.start("setfacl", arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    QVERIFY(setfacl({"-m", "u:12345:r", file}));
    QVERIFY(setfacl({"-d", "-m", "u:12346:rwx", folder}));
    // Who the file is, read with stat, the access-list tool and the attribute call.
    const auto identity = [](const QString &path) {
        QProcess getfacl;
        getfacl.start("getfacl", {"--omit-header", "--absolute-names", path});
        getfacl.waitForFinished(20000);
        struct stat info = {};
        ::stat(QFile::encodeName(path).constData(), &info);
        char value[256];
        const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), "user.note", value, sizeof value);
        return QString("%1:%2 %3 [%4] %5")
                .arg(info.st_uid)
                .arg(info.st_gid)
                .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                .arg(QString::fromUtf8(getfacl.readAllStandardOutput()).simplified(),
                     size >= 0 ? QString::fromUtf8(value, int(size)) : QString("<none>"));
    };
    const QString before = identity(file);

    const ForkedChild::Result result = ForkedChild::run(
            [] {
                linksFail = true;
                noRoomFor = "-earlier-";
            },
            [&]() -> QString {
                UserFileWrite write(file);
                // A second file whose name becomes a folder once it is opened: it fails as it is
                // replaced, after the first.
                const QString second = folder + "/second";
                UserFileWrite failing(second);
                UserFileWriteBatch batch;
                if (!write.write("new\n") || !batch.add(write) || !failing.write("second\n") || !batch.add(failing))
                    return "not written: " + write.result().reason + failing.result().reason;
                if (!QDir().mkdir(second))
                    return QString("no folder made");
                const bool committed = batch.commit();
                QDir().rmdir(second);
                if (committed || batch.failed() != 1)
                    return QString("the second file did not fail");
                return QString::number(int(write.result().kind));
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString::number(int(UserFileWrite::Result::Kind::PutBack)));
    QCOMPARE(contents(file), QByteArray("earlier\n"));
    QCOMPARE(identity(file), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
}

QTEST_MAIN(TestWriteLimits)
#include "tst_writelimits.moc"
