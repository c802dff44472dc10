#include "forkedchild.h"
#include "openinterposers.h"
#include "pathat.h"
#include "plainfiles.h"
#include "scopedenvironment.h"
#include "statefolder.h"
#include "testvolume.h"
#include "userfilewrite.h"
#include "userfilewritebatch.h"
#include "sidefiles.h"

#include <QDir>
#include <QDirIterator>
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
#include <optional>
#include <string>

#include <csignal>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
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
    void linksInFoldersOthersChange_data();
    void linksInFoldersOthersChange();
    void manyInPlaceUnderDescriptorLimit_data();
    void manyInPlaceUnderDescriptorLimit();
    void twoWritersInPlace();
    void concurrentPublishesOfOneFile();
    void otherWriterBetweenCheckAndRename_data();
    void otherWriterBetweenCheckAndRename();
    void undoAfterAnotherWrite_data();
    void undoAfterAnotherWrite();
    void nearlyFullVolume_data();
    void nearlyFullVolume();
    void folderTakesNoMoreNames_data();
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
// What the test does once, around the next open of an existing file whose path ends so: just
// before it, and once it is open.
std::string openWatched;
std::function<void()> beforeOpen;
std::function<void()> afterOpen;
// What the test does once a rename or a swap of names gives a path that ends so its file.
std::string renameWatched;
std::function<void()> onRenamedTo;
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
    if (endsWith(to, renameWatched)) {
        renameWatched.clear();
        fire(onRenamedTo);
    }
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
    // A look at a name (O_PATH) opens no file.
    const bool watched = !openWatched.empty() && !(flags & (O_CREAT | O_PATH))
            && endsWith(pathAt(folder, path), openWatched);
    if (watched) {
        openWatched.clear();
        fire(beforeOpen);
    }
    const int fd = at ? reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol))(folder, path, flags, mode)
                      : reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol))(path, flags, mode);
    if (watched)
        fire(afterOpen);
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

OSTREL_TEST_INTERPOSE_OPENS(openAndWatch)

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

// For a forked child: becomes a member of the team, who keeps root as its saved user to play the
// others; or ends the child.
void becomeTeamMember(uid_t member)
{
    const gid_t groups[] = {team};
    if (::setgroups(1, groups) != 0 || ::setresgid(team, team, team) != 0 || ::setresuid(member, member, 0) != 0)
        ::_exit(20);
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

// Runs count roads at once, each in a process of its own that starts once all are forked; the
// text each returns, or "<not ended>" for one that did not end within 60 s.
QStringList runAtOnce(int count, const std::function<QString(int)> &road)
{
    int start[2];
    if (::pipe(start) != 0)
        return {};
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < count; ++i) {
        int answer[2];
        if (::pipe(answer) != 0)
            break;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            ::close(answer[0]);
            char byte;
            while (::read(start[0], &byte, 1) > 0) {
            }
            const QByteArray text = road(i).toUtf8();
            for (qsizetype at = 0; at < text.size();) {
                const ssize_t written = ::write(answer[1], text.constData() + at, size_t(text.size() - at));
                if (written <= 0)
                    break;
                at += written;
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        children.emplace_back(child, answer[0]);
    }
    ::close(start[0]);
    ::close(start[1]);
    QStringList texts;
    for (const auto &[child, answer] : children) {
        QByteArray text;
        bool ended = false;
        struct pollfd watched = {answer, POLLIN, 0};
        while (::poll(&watched, 1, 60000) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(answer, buffer, sizeof buffer);
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            text.append(buffer, got);
        }
        ::close(answer);
        if (!ended)
            ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        texts.append(ended ? QString::fromUtf8(text) : QString("<not ended>"));
    }
    return texts;
}

enum class Race { SideFileAfterReadBack, CopyAndSideBeforePutBack };
// A folder that others may change (open to all, sticky and open to all, a team's), or the
// writer's own.
enum class Shared { Open, Sticky, Team, Own };
enum class LinkBy { Other, Writer, FolderOwner };
enum class When { BeforeTheWrite, Racing };
enum class Who { Root, TeamMember };
enum class Moment { BeforeTheFileIsOpened, OnceItsCopyIsMade };
// What the other user puts in the file's place.
enum class Swap { LinkToPrivateFile, FileOfHerOwn };
// What another write of the program does to the file between a publish's check and its end.
enum class OtherWrite {
    // Its file is in the name when the publish opens the file it checked; once that is open, the
    // other write fails and puts the checked file back.
    ReplacedAndBackAtOpen,
    // Just after the publish's rename, a write replaces the publish's file and ends, which removes
    // it; then a third write's file, made after, takes the name.
    ReplacedOnceRenamed,
};

} // namespace

Q_DECLARE_METATYPE(Race)
Q_DECLARE_METATYPE(Shared)
Q_DECLARE_METATYPE(LinkBy)
Q_DECLARE_METATYPE(When)
Q_DECLARE_METATYPE(Who)
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Swap)
Q_DECLARE_METATYPE(OtherWrite)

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
    openWatched.clear();
    beforeOpen = nullptr;
    afterOpen = nullptr;
    renameWatched.clear();
    onRenamedTo = nullptr;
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
// is written in place; the file's own folder is open to every user, without the sticky bit. The
// write's side files stand beside the file there, where another user (or the writer's own other
// process) may rename her files over their names: what the write copies into the file is what it
// read back, and what it puts back is the copy it made, each held since it was checked.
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
    const QString where = open;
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
    // The new content and the copy wait beside the file; the state folder is not needed.
    QCOMPARE(beside.size(), 2);
    QVERIFY(swapped);
    QCOMPARE(state.copies(), QStringList());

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
                if (who != Who::Root)
                    becomeTeamMember(writer);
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

void TestUserFileHeld::linksInFoldersOthersChange_data()
{
    QTest::addColumn<Shared>("shared");
    QTest::addColumn<LinkBy>("linkBy");
    QTest::addColumn<When>("when");
    QTest::addColumn<bool>("followed");
    QTest::newRow("0777-other-before") << Shared::Open << LinkBy::Other << When::BeforeTheWrite << false;
    QTest::newRow("1777-other-before") << Shared::Sticky << LinkBy::Other << When::BeforeTheWrite << false;
    QTest::newRow("2775-other-member-before") << Shared::Team << LinkBy::Other << When::BeforeTheWrite << false;
    QTest::newRow("0777-other-racing") << Shared::Open << LinkBy::Other << When::Racing << false;
    QTest::newRow("1777-other-racing") << Shared::Sticky << LinkBy::Other << When::Racing << false;
    QTest::newRow("2775-other-member-racing") << Shared::Team << LinkBy::Other << When::Racing << false;
    // The links the rule follows: the writer's own, the folder owner's, any in the writer's own
    // folder.
    QTest::newRow("0777-writer-before") << Shared::Open << LinkBy::Writer << When::BeforeTheWrite << true;
    QTest::newRow("2775-folder-owner-before") << Shared::Team << LinkBy::FolderOwner << When::BeforeTheWrite << true;
    QTest::newRow("own-folder-before") << Shared::Own << LinkBy::Writer << When::BeforeTheWrite << true;
}

// Another user leaves a symbolic link in the file's place, before the write or swapping it in and
// out while the writes run, in a folder open to all, in root's sticky folder and in a team's 2775
// folder: the file it points to (root's own, the writer's private notes) never changes, and a
// link found is refused, naming it, with nothing written anywhere. A link of the writer or of the
// folder's owner, and any link in the writer's own folder, is followed as a save file follows it.
void TestUserFileHeld::linksInFoldersOthersChange()
{
    QFETCH(Shared, shared);
    QFETCH(LinkBy, linkBy);
    QFETCH(When, when);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("other users of the machine need root to play");
    const QString root = m_dir.filePath(QString("links-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/shared";
    const QString home = root + "/home";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
    const bool byRoot = shared == Shared::Open || shared == Shared::Sticky;
    const uid_t writer = byRoot ? 0 : memberA;
    const uid_t folderOwner = byRoot ? 0 : shared == Shared::Team ? memberB : memberA;
    const uid_t linkOwner = linkBy == LinkBy::Writer ? writer
            : linkBy == LinkBy::FolderOwner          ? folderOwner
            : byRoot                                 ? other
                                                     : memberC;
    const std::vector<gid_t> groups = byRoot ? std::vector<gid_t>{} : std::vector<gid_t>{team};
    const auto own = [](const QString &path, uid_t uid, gid_t gid, mode_t mode) {
        return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0
                && (mode == 0 || ::chmod(QFile::encodeName(path).constData(), mode) == 0);
    };
    QVERIFY(own(root, 0, 0, 0755));
    const mode_t folderMode = shared == Shared::Open ? 0777 : shared == Shared::Sticky ? 01777 : shared == Shared::Team ? 02775 : 0755;
    QVERIFY(own(folder, folderOwner, byRoot ? 0 : team, folderMode));
    // The file the link points to: the writer's alone.
    QVERIFY(own(home, writer, writer, 0700));
    const QString linked = home + "/notes";
    const QByteArray notes(4096, 's');
    make(linked, notes);
    QVERIFY(own(linked, writer, writer, 0600));
    const QString target = folder + "/out.txt";
    const QByteArray later = "the new content\n";
    const auto placeLink = [&](const QString &at) {
        return ::symlink(QFile::encodeName(linked).constData(), QFile::encodeName(at).constData()) == 0
                && own(at, linkOwner, linkOwner, 0);
    };

    // A user who swaps her link into the name and out again, as fast as she can, until told to
    // stop.
    int stop[2] = {-1, -1};
    pid_t swapper = -1;
    if (when == When::Racing) {
        QVERIFY(::pipe(stop) == 0);
        swapper = ::fork();
        if (swapper == 0) {
            ::close(stop[1]);
            const gid_t primary = byRoot ? gid_t(linkOwner) : team;
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(primary, primary, primary) != 0
                || ::setresuid(linkOwner, linkOwner, linkOwner) != 0)
                ::_exit(2);
            const QByteArray name = QFile::encodeName(target);
            const QByteArray link = QFile::encodeName(folder + "/.hers-link");
            const QByteArray file = QFile::encodeName(folder + "/.hers-file");
            const QByteArray victim = QFile::encodeName(linked);
            struct pollfd told = {stop[0], POLLIN, 0};
            for (int round = 0; round < 10000000 && ::poll(&told, 1, 0) == 0; ++round) {
                ::unlink(link.constData());
                if (::symlink(victim.constData(), link.constData()) == 0)
                    ::rename(link.constData(), name.constData());
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd >= 0) {
                    ::close(fd);
                    ::rename(file.constData(), name.constData());
                }
            }
            ::_exit(0);
        }
        ::close(stop[0]);
        QVERIFY(swapper > 0);
    } else {
        QVERIFY(placeLink(target));
    }
    const TestStateFolder state(root, writer);
    const int writes = when == When::Racing ? 40 : 1;
    const ForkedChild::Result result = ForkedChild::run(
            [&] {
                if (!byRoot)
                    becomeTeamMember(writer);
            },
            [&]() {
                QStringList outcomes;
                for (int i = 0; i < writes; ++i) {
                    UserFileWrite::Options options;
                    options.inPlaceAllowed = true;
                    UserFileWrite write(target, options);
                    outcomes.append(publish(write, later) ? QString("written") : write.result().failureText(target));
                }
                return outcomes.join('\n');
            });
    if (swapper > 0) {
        ::close(stop[1]);
        int status = 0;
        QCOMPARE(::waitpid(swapper, &status, 0), swapper);
    }
    QCOMPARE(result.exitCode, 0);
    if (followed) {
        QVERIFY2(result.text == "written", qPrintable(result.text));
        QCOMPARE(contents(linked), later);
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(namesIn(folder), QStringList{"out.txt"});
        return;
    }
    QVERIFY2(contents(linked) == notes, qPrintable("the file the link points to was written:\n" + result.text));
    if (when == When::BeforeTheWrite) {
        const QString refused = QString("Failed to write %1: %1 is a symbolic link of another user (%2)").arg(target).arg(linkOwner);
        QVERIFY2(result.text.startsWith(refused), qPrintable(result.text));
        QVERIFY(QFileInfo(target).isSymLink());
        // Nothing was written anywhere.
        QCOMPARE(namesIn(folder), QStringList{"out.txt"});
        QCOMPARE(state.copies(), QStringList());
    }
}

void TestUserFileHeld::manyInPlaceUnderDescriptorLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("folderEach");
    QTest::newRow("1024") << 1024 << false;
    QTest::newRow("256") << 256 << false;
    QTest::newRow("256-a-folder-each") << 256 << true;
}

// 1,001 files with second hard names, written in place by one commit under a bound on open
// descriptors that the process may not raise, all in one folder or each in a folder of its own:
// every file gets its new content, as a write that holds no descriptor per file or folder gives
// it.
void TestUserFileHeld::manyInPlaceUnderDescriptorLimit()
{
    QFETCH(int, limit);
    QFETCH(bool, folderEach);
    const QString root = m_dir.filePath(QString("descriptors-%1").arg(limit));
    QVERIFY(QDir().mkpath(root));
    // In memory where it can be mounted: the flushes cost nothing there.
    std::optional<TestVolume> memory;
    if (::geteuid() == 0)
        memory.emplace(TestVolume::Kind::Tmpfs, QString(), root, 64);
    const QString folder = root + "/out";
    const QString others = root + "/second";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(others));
    constexpr int count = 1001;
    const auto nameOf = [folderEach](int i) {
        return folderEach ? QString("/d%1/f%1.json").arg(i) : QString("/f%1.json").arg(i);
    };
    for (int i = 0; i < count; ++i) {
        const QString name = nameOf(i);
        make(folder + name, "earlier " + QByteArray::number(i) + "\n");
        QVERIFY(::link(QFile::encodeName(folder + name).constData(),
                       QFile::encodeName(others + QString("/f%1.json").arg(i)).constData()) == 0);
    }
    const TestStateFolder state(root + "-state", ::geteuid());
    const ForkedChild::Result result = ForkedChild::run(
            [limit] {
                const struct rlimit bound = {rlim_t(limit), rlim_t(limit)};
                if (::setrlimit(RLIMIT_NOFILE, &bound) != 0)
                    ::_exit(20);
            },
            [&]() {
                SideFileSweep sweep;
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                options.sweep = &sweep;
                std::vector<std::unique_ptr<UserFileWrite>> writes;
                UserFileWriteBatch batch;
                for (int i = 0; i < count; ++i) {
                    writes.push_back(std::make_unique<UserFileWrite>(folder + nameOf(i), options));
                    UserFileWrite &write = *writes.back();
                    if (!write.write("new " + QByteArray::number(i) + "\n") || !batch.add(write))
                        return write.result().failureText(write.target());
                }
                if (!batch.commit())
                    return writes[size_t(batch.failed())]->result().failureText(writes[size_t(batch.failed())]->target());
                return QString("written");
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString("written"));
    for (int i = 0; i < count; ++i)
        QCOMPARE(contents(others + QString("/f%1.json").arg(i)), "new " + QByteArray::number(i) + "\n");
    QDirIterator left(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (left.hasNext())
        QVERIFY2(!left.next().contains(".~"), qPrintable(left.filePath()));
    QCOMPARE(state.copies(), QStringList());
}

// Two of the program's writes of one file in place at once, one of which fails its check once its
// bytes are in and puts the earlier content back: the one that succeeds never leaves the file with
// the content it had before both, as a put-back over its finished write would.
void TestUserFileHeld::twoWritersInPlace()
{
    const QString root = m_dir.filePath("two-writers");
    QVERIFY(QDir().mkpath(root));
    std::optional<TestVolume> memory;
    if (::geteuid() == 0)
        memory.emplace(TestVolume::Kind::Tmpfs, QString(), root, 16);
    const QString target = root + "/out.txt";
    const QByteArray earlier(256 << 10, 'e');
    const QByteArray good(256 << 10, 'a');
    const QByteArray failing(256 << 10, 'b');
    make(target, earlier);
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(root + "/second.txt").constData()) == 0);
    const TestStateFolder state(root + "-state", ::geteuid());
    for (int run = 0; run < 200; ++run) {
        // The same file, its earlier content again.
        make(target, earlier);
        const QStringList texts = runAtOnce(2, [&](int which) {
            UserFileWrite::Options options;
            options.inPlaceAllowed = true;
            if (which == 1)
                options.check = [](const QByteArray &) { return QString("refused by the test"); };
            UserFileWrite write(target, options);
            return publish(write, which == 0 ? good : failing) ? QString("written") : write.result().failureText(target);
        });
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.at(0) == "written", qPrintable(QString("run %1: %2").arg(run).arg(texts.at(0))));
        QVERIFY2(texts.at(1) != "written", qPrintable(QString("run %1").arg(run)));
        const QByteArray held = contents(target);
        QVERIFY2(held == good, qPrintable(QString("run %1: the file holds %2 after a write that succeeded\n%3")
                                                  .arg(run)
                                                  .arg(held == earlier ? "its earlier content" : "neither content")
                                                  .arg(texts.at(1))));
    }
}

// A hundred publishes of one file at once, each replacing it by a rename: each succeeds, and the
// file holds the whole content of one of them, as a rename lets the last one win.
void TestUserFileHeld::concurrentPublishesOfOneFile()
{
    const QString root = m_dir.filePath("hundred");
    QVERIFY(QDir().mkpath(root));
    const QString target = root + "/out.json";
    make(target, "earlier\n");
    const auto contentOf = [](int which) { return QByteArray("publish ") + QByteArray::number(which) + QByteArray(20000, '.') + "\n"; };
    const QStringList texts = runAtOnce(100, [&](int which) {
        UserFileWrite::Options options;
        options.inPlaceAllowed = true;
        UserFileWrite write(target, options);
        return publish(write, contentOf(which)) ? QString("written") : write.result().failureText(target);
    });
    QCOMPARE(texts.size(), 100);
    QStringList failed;
    for (const QString &text : texts) {
        if (text != "written")
            failed.append(text);
    }
    QVERIFY2(failed.isEmpty(), qPrintable(QString("%1 of 100 failed, the first: %2").arg(failed.size()).arg(failed.value(0))));
    const QByteArray held = contents(target);
    bool oneOfTheirs = false;
    for (int which = 0; which < 100; ++which)
        oneOfTheirs = oneOfTheirs || held == contentOf(which);
    QVERIFY2(oneOfTheirs, held.left(40).constData());
    QCOMPARE(namesIn(root), QStringList{"out.json"});
}

void TestUserFileHeld::otherWriterBetweenCheckAndRename_data()
{
    QTest::addColumn<OtherWrite>("other");
    QTest::addColumn<bool>("laterStays");
    QTest::newRow("replaced-and-back-at-open") << OtherWrite::ReplacedAndBackAtOpen << false;
    QTest::newRow("replaced-once-renamed") << OtherWrite::ReplacedOnceRenamed << true;
}

// Other writes of the program replace the file between a publish's check and its end, on a volume
// that may give a file made since the number of one that is gone (ext4 gives a new file the number
// of the one removed just before; one is mounted where root may): the publish succeeds, as a
// rename does, and the file holds its content or, where a later write's took the name after its
// rename, that one, whole; the earlier content never goes back over either.
void TestUserFileHeld::otherWriterBetweenCheckAndRename()
{
    QFETCH(OtherWrite, other);
    QFETCH(bool, laterStays);
    const QString root = m_dir.filePath(QString("between-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(root + "/volume"));
    std::optional<TestVolume> volume;
    if (::geteuid() == 0)
        volume.emplace(TestVolume::Kind::Ext4, root + "/ext4.img", root + "/volume", 16);
    const QString folder = root + "/volume/out";
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/out.json";
    const QByteArray earlier = "earlier\n";
    const QByteArray mine = "this publish's content\n";
    const QByteArray others = "another write's content, of another size\n";
    const QByteArray later = "a later write's content, made after this publish renamed its file\n";
    make(target, earlier);
    const QByteArray path = QFile::encodeName(target);
    const auto rename = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    bool happened = false;
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    UserFileWrite write(target, options);
    QVERIFY(write.write(mine));
    if (other == OtherWrite::ReplacedAndBackAtOpen) {
        openWatched = "/out.json";
        beforeOpen = [&] {
            make(folder + "/others.json", others);
            happened = ::link(path.constData(), QFile::encodeName(folder + "/kept.json").constData()) == 0
                    && rename(folder + "/others.json", target);
        };
        afterOpen = [&] { happened = happened && rename(folder + "/kept.json", target); };
    } else {
        renameWatched = "/out.json";
        onRenamedTo = [&] {
            make(folder + "/others.json", others);
            const QByteArray its = QFile::encodeName(folder + "/others.json");
            happened = ::renameat2(AT_FDCWD, its.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) == 0
                    && ::unlink(its.constData()) == 0;
            make(folder + "/later.json", later);
            happened = happened && rename(folder + "/later.json", target);
        };
    }
    const bool written = write.commit();
    QVERIFY2(happened, "the other writes did not run");
    QVERIFY2(written, qPrintable(write.result().failureText(target)));
    QCOMPARE(contents(target), laterStays ? later : mine);
    QCOMPARE(namesIn(folder), QStringList{"out.json"});
}

void TestUserFileHeld::undoAfterAnotherWrite_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced-by-rename") << false;
    QTest::newRow("written-in-place") << true;
}

// A commit of many files fails at its last file, after another write of the program has written
// the first one since this commit did: the first file keeps what the other write put there, its
// content from before this commit stays in a copy, and the text says so, not that the file keeps
// this write's new content.
void TestUserFileHeld::undoAfterAnotherWrite()
{
    QFETCH(bool, inPlace);
    const QString root = m_dir.filePath(QString("undo-after-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/out";
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(root + "/second"));
    // Enough files written in place that the first one is no longer held when the last fails.
    constexpr int count = 12;
    const QString first = folder + "/f0.txt";
    for (int i = 0; i < count; ++i) {
        const QString name = QString("/f%1.txt").arg(i);
        make(folder + name, "earlier " + QByteArray::number(i) + "\n");
        if (inPlace || i > 0)
            QVERIFY(::link(QFile::encodeName(folder + name).constData(), QFile::encodeName(root + "/second" + name).constData()) == 0);
    }
    const TestStateFolder state(root + "-state", ::geteuid());
    const QByteArray others = "another write's content\n";
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                // A bound that lets the commit hold a few of its files only.
                const struct rlimit bound = {64, 64};
                ::setrlimit(RLIMIT_NOFILE, &bound);
            },
            [&]() {
                SideFileSweep sweep;
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                options.sweep = &sweep;
                UserFileWrite::Options last = options;
                last.check = [&](const QByteArray &) {
                    // The other write, of a process of its own, ends before this commit goes on.
                    const ForkedChild::Result other = ForkedChild::run([] {}, [&] {
                        UserFileWrite::Options its;
                        its.inPlaceAllowed = true;
                        return UserFileWrite::write(first, others, its).isNew() ? QString("written") : QString("not written");
                    });
                    return other.text == "written" ? QString("refused by the test") : other.text;
                };
                std::vector<std::unique_ptr<UserFileWrite>> writes;
                UserFileWriteBatch batch;
                for (int i = 0; i < count; ++i) {
                    writes.push_back(std::make_unique<UserFileWrite>(folder + QString("/f%1.txt").arg(i),
                                                                     i == count - 1 ? last : options));
                    if (!writes.back()->write("new " + QByteArray::number(i) + "\n") || !batch.add(*writes.back()))
                        return QString("not staged");
                }
                if (batch.commit())
                    return QString("committed");
                const UserFileWrite::Result &firstResult = writes.front()->result();
                return QString("%1\n%2").arg(firstResult.notPutBackText(first), firstResult.copy);
            });
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = result.text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(contents(first), others);
    QVERIFY2(lines.at(0).startsWith(first + " holds what another write put there after this one, which stays: the content "
                                            "it had before this write is kept in "),
             qPrintable(lines.at(0)));
    QVERIFY2(!lines.at(0).contains("keeps its new content"), qPrintable(lines.at(0)));
    QCOMPARE(contents(lines.at(1)), QByteArray("earlier 0\n"));
    for (int i = 1; i < count; ++i)
        QCOMPARE(contents(folder + QString("/f%1.txt").arg(i)), "earlier " + QByteArray::number(i) + "\n");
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

void TestUserFileHeld::folderTakesNoMoreNames_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("later");
    QTest::newRow("shorter") << QByteArray("earlier\n") << QByteArray("later\n");
    QTest::newRow("longer") << QByteArray(800, 'e') << QByteArray(3000, 'n');
    QTest::newRow("much-shorter") << QByteArray(20000, 'e') << QByteArray(800, 'n');
}

// A vfat root folder holds a fixed number of entries: once they are taken it takes no new name,
// although its volume has room, and (through FUSE) refuses to set a file's size to the one it has
// or a larger one. A file there is written in place, and holds its whole new content once the
// volume is mounted again.
void TestUserFileHeld::folderTakesNoMoreNames()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, later);
    const QString root = m_dir.filePath(QString("no-more-names-%1").arg(QTest::currentDataTag()));
    const QString mount = root + "/volume";
    QVERIFY(QDir().mkpath(mount));
    // A root folder of few entries fills at once.
    TestVolume volume(TestVolume::Kind::Vfat, root + "/vfat.img", mount, 8, 32);
    if (!volume.isMounted())
        QSKIP(qPrintable(volume.skipReason()));
    const QString target = mount + "/OUT.TXT";
    make(target, earlier);
    int made = 0;
    for (; made < 4096; ++made) {
        QFile file(mount + QString("/F%1.TXT").arg(made));
        if (!file.open(QIODevice::WriteOnly))
            break;
    }
    QVERIFY2(made < 4096, "the root folder took every name");
    const TestStateFolder state(root, ::geteuid());
    {
        UserFileWrite::Options options;
        options.inPlaceAllowed = true;
        UserFileWrite write(target, options);
        QVERIFY2(publish(write, later), qPrintable(write.result().failureText(target)));
    }
    QVERIFY(contents(target) == later);
    QVERIFY(volume.remount());
    const QByteArray held = contents(target);
    QVERIFY2(held == later, qPrintable(QString("%1 bytes, %2 of them the new ones").arg(held.size()).arg(held.count('n'))));
    QCOMPARE(state.copies(), QStringList());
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
