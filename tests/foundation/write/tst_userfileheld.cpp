#include "forkedchild.h"
#include "pathat.h"
#include "plainfiles.h"
#include "scopedenvironment.h"
#include "statefolder.h"
#include "testvolume.h"
#include "userfilewrite.h"
#include "userfilewritebatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A write holds what it checked: another user of the machine who swaps the names of the write's
// side files, its copy or the file itself while it runs gets her bytes nowhere she could not write
// them; a nearly full volume and a folder that takes no more names still take a write in place;
// and the mends that keep a copy no more open, a read-back byte for byte and one sync of a volume
// for many files each have a row.
class TestUserFileHeld : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sideFilesSwapped_data();
    void sideFilesSwapped();
    void targetSwappedForLink_data();
    void targetSwappedForLink();
    void nearlyFullVolume_data();
    void nearlyFullVolume();
    void folderTakesNoMoreNames();
    void copyOfWriterWithoutTheGroup();
    void readBackComparesBytes_data();
    void readBackComparesBytes();
    void oneVolumeSyncForManyFiles();

private:
    QTemporaryDir m_dir;
};

namespace {

using PlainFiles::contents;
using PlainFiles::make;
using PlainFiles::namesIn;

// The other users of the machine, as numbers no account of the test machine has.
constexpr uid_t other = 12345;
constexpr gid_t team = 12000;
constexpr uid_t memberA = 12001;
constexpr uid_t memberB = 12002;
constexpr uid_t memberC = 12003;

// What the test does at one moment of the write, once: when a side file of the write is made
// (its name holds "-new-"), or when the copy of the earlier content gets its name ("-backup-").
std::function<void()> onSideMade;
std::function<void()> onBackupNamed;
// A disk that changes a byte of the next file flushed whose path ends so (or, starting with
// '*', holds the rest), keeping its size.
std::string corruptAtFlush;
std::atomic<int> volumeSyncs{0};
std::atomic<int> fileSyncs{0};

void fire(std::function<void()> &action)
{
    if (!action)
        return;
    const std::function<void()> once = std::move(action);
    action = nullptr;
    once();
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return !tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void afterRename(const std::string &to)
{
    if (to.find("-backup-") != std::string::npos)
        fire(onBackupNamed);
}

void beforeCreate(const std::string &path, int flags)
{
    if ((flags & O_CREAT) && path.find("-new-") != std::string::npos)
        fire(onSideMade);
}

} // namespace

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int renamed = real(from, to);
    if (renamed == 0)
        afterRename(to);
    return renamed;
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const int renamed = real(fromFolder, from, toFolder, to, flags);
    if (renamed == 0)
        afterRename(pathAt(toFolder, to));
    return renamed;
}

namespace {

int openAndWatch(const char *symbol, int folder, const char *path, int flags, va_list arguments)
{
    using Open = int (*)(const char *, int, ...);
    using OpenAt = int (*)(int, const char *, int, ...);
    const bool at = std::strncmp(symbol, "openat", 6) == 0;
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(arguments, int)) : 0;
    const int fd = at ? reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol))(folder, path, flags, mode)
                      : reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol))(path, flags, mode);
    if (fd >= 0)
        beforeCreate(pathAt(folder, path), flags);
    return fd;
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndWatch("open", AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndWatch("open64", AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndWatch("openat", folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndWatch("openat64", folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    ++fileSyncs;
    const std::string flushed = corruptAtFlush.empty() ? std::string() : pathOf(fd);
    const bool corrupts = !corruptAtFlush.empty()
            && (corruptAtFlush[0] == '*' ? flushed.find(corruptAtFlush.substr(1)) != std::string::npos
                                         : endsWith(flushed, corruptAtFlush));
    if (corrupts) {
        corruptAtFlush.clear();
        // The descriptor flushed may be open for reading only.
        const int writable = ::open(flushed.c_str(), O_WRONLY | O_CLOEXEC);
        char first = 0;
        if (writable < 0 || ::pread(fd, &first, 1, 0) != 1)
            std::abort();
        first ^= 0x20;
        if (::pwrite(writable, &first, 1, 0) != 1)
            std::abort();
        ::close(writable);
    }
    return real(fd);
}

extern "C" int syncfs(int fd) noexcept
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "syncfs"));
    ++volumeSyncs;
    return real(fd);
}

namespace {

// Runs what another user does, as that user, in a process of its own; true once it ended well.
bool asUser(uid_t uid, const std::vector<gid_t> &groups, const std::function<bool()> &action)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // A writer that is a team member keeps root as its saved user, to play the others.
        ::setresuid(0, 0, 0);
        const gid_t primary = groups.empty() ? gid_t(uid) : groups.front();
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(primary, primary, primary) != 0
            || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The side files of the program in folder whose kind is one of kinds.
QStringList sideFilesIn(const QString &folder, const QStringList &kinds)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name.contains(".~") && std::any_of(kinds.begin(), kinds.end(), [&](const QString &kind) {
                return name.contains("-" + kind + "-");
            }))
            found.append(folder + "/" + name);
    }
    return found;
}

// A user puts bytes of her own, as many as each had, in place of every side file of the program
// in folder whose kind is one of kinds; whether she swapped any.
bool swapSideFiles(uid_t who, const QString &folder, const QStringList &kinds, const QByteArray &hers)
{
    return asUser(who, {}, [&] {
        bool swapped = false;
        for (const QString &side : sideFilesIn(folder, kinds)) {
            QByteArray bytes = hers.repeated(int(QFileInfo(side).size() / hers.size()) + 1);
            bytes.truncate(QFileInfo(side).size());
            const QString mine = folder + "/hers." + QFileInfo(side).fileName();
            QFile file(mine);
            swapped = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
                    && ::rename(QFile::encodeName(mine).constData(), QFile::encodeName(side).constData()) == 0;
        }
        return swapped;
    });
}

// The file as a write of the program's publish gives it, in pieces.
bool publish(UserFileWrite &write, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += 65536) {
        if (!write.write(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(65536, bytes.size() - at))))
            return false;
    }
    return write.commit();
}

bool containsBytes(const QString &path, const QByteArray &bytes)
{
    return contents(path).contains(bytes);
}

enum class Race { SideFileAfterReadBack, CopyAndSideBeforePutBack };
enum class Who { Root, TeamMember };
enum class Moment { BeforeTheFileIsOpened, OnceItsCopyIsMade };
// What the other user puts in the file's place.
enum class Swap { LinkToPrivateFile, FileOfHerOwn };

} // namespace

Q_DECLARE_METATYPE(Race)
Q_DECLARE_METATYPE(Who)
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Swap)

void TestUserFileHeld::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every user of the machine reaches the rows' folders.
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
}

void TestUserFileHeld::cleanup()
{
    onSideMade = nullptr;
    onBackupNamed = nullptr;
    corruptAtFlush.clear();
}

void TestUserFileHeld::sideFilesSwapped_data()
{
    QTest::addColumn<Race>("race");
    QTest::addColumn<bool>("byTheWriter");
    QTest::newRow("side-file-after-read-back") << Race::SideFileAfterReadBack << false;
    QTest::newRow("copy-and-side-file-before-put-back") << Race::CopyAndSideBeforePutBack << false;
    QTest::newRow("side-file-after-read-back-by-writer") << Race::SideFileAfterReadBack << true;
    QTest::newRow("copy-and-side-file-before-put-back-by-writer") << Race::CopyAndSideBeforePutBack << true;
}

// Root publishes over a file whose second hard name is in a folder only root may change, so it
// is written in place; the file's own folder is open to every user, without the sticky bit. No
// side file stands there, and what the write copies into the file is what it read back: also
// where the writer's own other process swaps the files in the state folder.
void TestUserFileHeld::sideFilesSwapped()
{
    QFETCH(Race, race);
    QFETCH(bool, byTheWriter);
    if (::geteuid() != 0)
        QSKIP("another user of the machine needs root to play");
    const QString root = m_dir.filePath(QString("swapped-%1").arg(QTest::currentDataTag()));
    const QString open = root + "/d";
    const QString closed = root + "/private";
    QVERIFY(QDir().mkpath(open) && QDir().mkpath(closed));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0700) == 0);
    const QString target = open + "/out.txt";
    const QString secondName = closed + "/out.txt";
    const QByteArray earlier = QByteArray(300000, 'e');
    const QByteArray later = QByteArray(300000, 'n');
    const QByteArray hers = "HERS";
    make(target, earlier);
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(secondName).constData()) == 0);
    const TestStateFolder state(root, 0);

    const uid_t who = byTheWriter ? 0 : other;
    const QString where = byTheWriter ? state.keptFolder() : open;
    const QStringList kinds = race == Race::SideFileAfterReadBack ? QStringList{"new"} : QStringList{"new", "backup"};
    QStringList beside;
    bool swapped = false;
    const auto swap = [&] {
        beside = sideFilesIn(open, {"new", "backup"});
        swapped = swapSideFiles(who, where, kinds, hers);
    };
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    if (race == Race::SideFileAfterReadBack) {
        onBackupNamed = swap;
    } else {
        options.check = [&](const QByteArray &) {
            swap();
            return QString("refused by the test");
        };
    }
    UserFileWrite write(target, options);
    const bool written = publish(write, later);
    QCOMPARE(beside, QStringList());
    // The writer's own process may change the state folder, and did.
    QCOMPARE(swapped, byTheWriter);

    // Her bytes are in no file she may not write; the write went through what it checked.
    QVERIFY2(!containsBytes(secondName, hers), qPrintable(write.result().failureText(target)));
    QVERIFY(!containsBytes(target, hers));
    if (race == Race::SideFileAfterReadBack) {
        QVERIFY2(written, qPrintable(write.result().failureText(target)));
        QCOMPARE(contents(secondName), later);
    } else {
        QVERIFY(!written);
        QCOMPARE(write.result().kind, UserFileWrite::Result::Kind::PutBack);
        QCOMPARE(contents(secondName), earlier);
    }
}

void TestUserFileHeld::targetSwappedForLink_data()
{
    QTest::addColumn<Who>("who");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Swap>("swap");
    QTest::newRow("root-once-copied") << Who::Root << Moment::OnceItsCopyIsMade << Swap::LinkToPrivateFile;
    QTest::newRow("root-before-open") << Who::Root << Moment::BeforeTheFileIsOpened << Swap::LinkToPrivateFile;
    QTest::newRow("root-her-file-before-open") << Who::Root << Moment::BeforeTheFileIsOpened << Swap::FileOfHerOwn;
    QTest::newRow("team-once-copied") << Who::TeamMember << Moment::OnceItsCopyIsMade << Swap::LinkToPrivateFile;
    QTest::newRow("team-before-open") << Who::TeamMember << Moment::BeforeTheFileIsOpened << Swap::LinkToPrivateFile;
}

// While a write in place runs, another user renames the file away and puts a link to the
// writer's private file in its place: the private file keeps its bytes, and the write is either
// done through the file it checked or refused, naming the file. Root publishes into a folder
// open to all; member A of a team publishes over member B's file in the team's 2775 folder while
// member C swaps the name. A file of her own in its place gets none of the writer's bytes.
void TestUserFileHeld::targetSwappedForLink()
{
    QFETCH(Who, who);
    QFETCH(Moment, moment);
    QFETCH(Swap, swap);
    if (::geteuid() != 0)
        QSKIP("other users of the machine need root to play");
    const QString root = m_dir.filePath(QString("link-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/shared";
    const QString home = root + "/home";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
    const QString target = folder + "/out.txt";
    const QString moved = folder + "/out.moved";
    const QString secret = home + "/notes";
    const QByteArray earlier = QByteArray(200000, 'e');
    const QByteArray later = QByteArray(200000, 'n');
    make(target, earlier);
    // As long as the file: only who it is tells it apart.
    const QByteArray notes(earlier.size(), 's');
    make(secret, notes);
    const uid_t writer = who == Who::Root ? 0 : memberA;
    const uid_t swapper = who == Who::Root ? other : memberC;
    const std::vector<gid_t> groups = who == Who::Root ? std::vector<gid_t>{} : std::vector<gid_t>{team};
    const auto own = [](const QString &path, uid_t uid, gid_t gid, mode_t mode) {
        return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0
                && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    QVERIFY(own(root, 0, 0, 0755));
    QVERIFY(own(home, writer, writer, 0700) && own(secret, writer, writer, 0600));
    if (who == Who::Root) {
        QVERIFY(own(folder, 0, 0, 0777));
        // A second hard name where only root goes: the file is written in place.
        QVERIFY(QDir().mkpath(root + "/private") && own(root + "/private", 0, 0, 0700));
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(root + "/private/out.txt").constData())
                == 0);
    } else {
        // B's file: A may write it but cannot make a new one be B's, so it is written in place.
        QVERIFY(own(folder, memberB, team, 02775) && own(target, memberB, team, 0664));
    }
    const TestStateFolder state(root, writer);

    const QString hers = folder + "/hers.txt";
    const QByteArray herBytes(earlier.size(), 'h');
    const auto swapName = [&] {
        asUser(swapper, groups, [&] {
            if (swap == Swap::FileOfHerOwn) {
                // As long as the file, so that only who it is tells them apart.
                QFile file(hers);
                if (!file.open(QIODevice::WriteOnly) || file.write(herBytes) != herBytes.size() || !file.flush())
                    return false;
                file.close();
                return ::rename(QFile::encodeName(target).constData(), QFile::encodeName(moved).constData()) == 0
                        && ::rename(QFile::encodeName(hers).constData(), QFile::encodeName(target).constData()) == 0;
            }
            return ::rename(QFile::encodeName(target).constData(), QFile::encodeName(moved).constData()) == 0
                    && ::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(target).constData()) == 0;
        });
    };
    const ForkedChild::Result result = ForkedChild::run(
            [&] {
                const gid_t primary = who == Who::Root ? 0 : team;
                if (who != Who::Root
                    && (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(primary, primary, primary) != 0
                        || ::setresuid(writer, writer, 0) != 0))
                    ::_exit(20);
            },
            [&]() {
                if (moment == Moment::OnceItsCopyIsMade)
                    onBackupNamed = swapName;
                else
                    onSideMade = swapName;
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                UserFileWrite write(target, options);
                if (publish(write, later))
                    return QString("written");
                return write.result().failureText(target);
            });
    QVERIFY2(contents(secret) == notes, "the writer's private file was written");
    if (swap == Swap::FileOfHerOwn)
        QVERIFY(contents(target) == herBytes);
    else
        QVERIFY2(QFileInfo(target).isSymLink(), "the other user's swap did not happen");
    if (result.text == "written") {
        // Through the file it checked, which now has the other name.
        QCOMPARE(contents(moved), later);
    } else {
        QVERIFY2(result.text.startsWith(QString("Failed to write %1: ").arg(target)), qPrintable(result.text));
        QCOMPARE(contents(moved), earlier);
    }
    QCOMPARE(result.exitCode, 0);
}

void TestUserFileHeld::nearlyFullVolume_data()
{
    QTest::addColumn<int>("freeMegabytes");
    QTest::newRow("1-mib-free") << 1;
    QTest::newRow("2-mib-free") << 2;
    QTest::newRow("3-mib-free") << 3;
}

// 4 MiB over a 4 MiB file with a second hard name: there is no room for the new content beside
// the file, nor for the copy of the earlier one, so both wait in the user's state folder.
void TestUserFileHeld::nearlyFullVolume()
{
    QFETCH(int, freeMegabytes);
    const QString root = m_dir.filePath(QString("full-%1").arg(freeMegabytes));
    const QString mount = root + "/volume";
    QVERIFY(QDir().mkpath(mount));
    TestVolume volume(TestVolume::Kind::Ext4, root + "/ext4.img", mount, 24);
    if (!volume.isMounted())
        QSKIP(qPrintable(volume.skipReason()));
    const QString target = mount + "/level.json";
    const QByteArray earlier = QByteArray(4 << 20, 'e');
    const QByteArray later = QByteArray(4 << 20, 'n');
    make(target, earlier);
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(mount + "/second.json").constData()) == 0);
    // Every block taken, root's reserve too, then the free room given back.
    {
        QFile filler(mount + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 16, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - (qint64(freeMegabytes) << 20))));
        ::sync();
    }
    const TestStateFolder state(root, ::geteuid());
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    UserFileWrite write(target, options);
    QVERIFY2(publish(write, later), qPrintable(write.result().failureText(target)));
    QVERIFY(contents(target) == later);
    QVERIFY(contents(mount + "/second.json") == later);
    QCOMPARE(namesIn(mount).filter(".~").size(), 0);
    QCOMPARE(state.copies().size(), 0);
}

// A vfat root folder holds a fixed number of entries: once they are taken it takes no new name,
// although its volume has room. A file there is written in place.
void TestUserFileHeld::folderTakesNoMoreNames()
{
    const QString root = m_dir.filePath("no-more-names");
    const QString mount = root + "/volume";
    QVERIFY(QDir().mkpath(mount));
    TestVolume volume(TestVolume::Kind::Vfat, root + "/vfat.img", mount, 8);
    if (!volume.isMounted())
        QSKIP(qPrintable(volume.skipReason()));
    const QString target = mount + "/OUT.TXT";
    make(target, "earlier\n");
    int made = 0;
    for (; made < 4096; ++made) {
        QFile file(mount + QString("/F%1.TXT").arg(made));
        if (!file.open(QIODevice::WriteOnly))
            break;
    }
    QVERIFY2(made < 4096, "the root folder took every name");
    const TestStateFolder state(root, ::geteuid());
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    UserFileWrite write(target, options);
    QVERIFY2(publish(write, "later\n"), qPrintable(write.result().failureText(target)));
    QCOMPARE(contents(target), QByteArray("later\n"));
}

// A writer that may not give the copy the file's group (it is not in it) gives the group no more
// than others had: other members of the writer's own group read no more than before.
void TestUserFileHeld::copyOfWriterWithoutTheGroup()
{
    if (::geteuid() != 0)
        QSKIP("a file of a group its writer is not in needs root to make");
    const QString folder = m_dir.filePath("without-the-group");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/out.txt";
    make(target, "earlier\n");
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(folder + "/second.txt").constData()) == 0);
    QVERIFY(::chown(QFile::encodeName(folder).constData(), other, other) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    // Group root: rights for its members, read for everyone else.
    QVERIFY(::chown(QFile::encodeName(target).constData(), other, 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0664) == 0);
    const TestStateFolder state(m_dir.filePath("without-the-group-state"), other);
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0
                    || ::setresuid(other, other, other) != 0)
                    ::_exit(20);
            },
            [&]() {
                QString seen;
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                // The copy exists while the file is checked.
                options.check = [&](const QByteArray &) {
                    for (const QString &name : namesIn(folder).filter("-backup-")) {
                        struct stat info;
                        if (::stat(QFile::encodeName(folder + "/" + name).constData(), &info) == 0)
                            seen += QString("%1 %2:%3").arg(info.st_mode & 07777, 0, 8).arg(info.st_uid).arg(info.st_gid);
                    }
                    return QString();
                };
                const UserFileWrite::Result written = UserFileWrite::write(target, "later\n", options);
                return written.isNew() ? seen : written.failureText(target);
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString("644 %1:%1").arg(other));
    QCOMPARE(contents(target), QByteArray("later\n"));
}

void TestUserFileHeld::readBackComparesBytes_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("whole");
    QTest::newRow("replaced-whole") << false << true;
    QTest::newRow("replaced-in-pieces") << false << false;
    QTest::newRow("in-place-whole") << true << true;
    QTest::newRow("in-place-in-pieces") << true << false;
}

// A disk that changes one byte of what it is given, the size kept, fails the write: the file
// keeps its earlier content, whatever the caller's own check of the content says.
void TestUserFileHeld::readBackComparesBytes()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, whole);
    const QString folder = m_dir.filePath(QString("bytes-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/out.txt";
    make(target, "earlier content\n");
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(folder + "/second.txt").constData()) == 0);
    const TestStateFolder state(folder + "-state", ::geteuid());
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    options.check = [](const QByteArray &) { return QString(); };
    // What is flushed is the staged file, or, in place, the file itself.
    corruptAtFlush = "/out.txt";
    if (!inPlace)
        corruptAtFlush = "*-new-";
    const QByteArray later = "later content\n";
    bool written = false;
    if (whole) {
        written = UserFileWrite::write(target, later, options).isNew();
    } else {
        UserFileWrite write(target, options);
        written = write.write(later) && write.commit();
    }
    QVERIFY2(corruptAtFlush.empty(), "the disk changed no byte");
    QVERIFY(!written);
    QCOMPARE(contents(target), QByteArray("earlier content\n"));
}

// Twenty files staged on one volume are flushed by one sync of the volume, not one each.
void TestUserFileHeld::oneVolumeSyncForManyFiles()
{
    const QString folder = m_dir.filePath("many");
    QVERIFY(QDir().mkpath(folder));
    constexpr int count = 20;
    std::vector<std::unique_ptr<UserFileWrite>> writes;
    UserFileWriteBatch batch;
    for (int i = 0; i < count; ++i) {
        writes.push_back(std::make_unique<UserFileWrite>(folder + QString("/f%1.txt").arg(i)));
        QVERIFY(writes.back()->write(QByteArray::number(i)));
        QVERIFY(batch.add(*writes.back()));
    }
    volumeSyncs = 0;
    fileSyncs = 0;
    QVERIFY(batch.commit());
    QCOMPARE(volumeSyncs.load(), 1);
    QCOMPARE(fileSyncs.load(), 0);
    for (int i = 0; i < count; ++i)
        QCOMPARE(contents(folder + QString("/f%1.txt").arg(i)), QByteArray::number(i));
}

QTEST_GUILESS_MAIN(TestUserFileHeld)
#include "tst_userfileheld.moc"
