#include "error.h"
#include "elementlistmodel.h"
#include "filetools.h"
#include "forkedchild.h"
#include "multifileoutput.h"
#include "plainfiles.h"
#include "scopedenvironment.h"
#include "smallfilesystem.h"
#include "projectfilewriter.h"
#include "statefolder.h"
#include "testsupportpublish.h"
#include "testvolume.h"
#include "unprivileged.h"
#include "userfilewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace publish;

// A file the user has stays the file it was after every road writes it: its owner and group,
// its permissions, its extended attributes and access list, its other hard names and the link
// that names it; on volumes that keep none of these a second write works as the first; and a
// write in place killed at any moment leaves the file's earlier or new content whole, or its
// earlier content whole in a copy that the next write names.
class TestFileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void identityKept_data();
    void identityKept();
    void groupMemberInSetgidFolder_data();
    void groupMemberInSetgidFolder();
    void teamFolderNeedsNoStateFolder_data();
    void teamFolderNeedsNoStateFolder();
    void secondWriteOnVolumesWithoutMetadata_data();
    void secondWriteOnVolumesWithoutMetadata();
    void inPlaceKilledAtEachStep_data();
    void inPlaceKilledAtEachStep();
    void inPlaceKilledAtRandomMoments_data();
    void inPlaceKilledAtRandomMoments();
    void killedReplacementLeavesNothingAfterNextWrite_data();
    void killedReplacementLeavesNothingAfterNextWrite();
    void copiesNeverMoreOpen_data();
    void copiesNeverMoreOpen();
    void stateFolderIsTheUsersOwn_data();
    void stateFolderIsTheUsersOwn();

private:
    QTemporaryDir m_dir;
    std::map<int, std::unique_ptr<TestVolume>> m_volumes;
};

namespace {

// A process killed at one step of a write, for a forked child: the step-th call that makes,
// links, renames or removes a name, writes at an offset, cuts or flushes a file ends the process
// at once; a write at an offset first writes half of what it was given, as a write cut by a kill.
std::atomic<int> killAtStep{0};
std::atomic<int> stepsTaken{0};

bool killsHere()
{
    const int taken = ++stepsTaken;
    return killAtStep > 0 && taken == killAtStep;
}

void step()
{
    if (killsHere())
        ::raise(SIGKILL);
}

} // namespace

extern "C" int link(const char *from, const char *to) noexcept
{
    using Link = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    step();
    return real(from, to);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) noexcept
{
    using Link = int (*)(int, const char *, int, const char *, int);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "linkat"));
    step();
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char *name, int flags) noexcept
{
    using Unlink = int (*)(int, const char *, int);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlinkat"));
    step();
    return real(folder, name, flags);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    step();
    return real(from, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Swap = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "renameat2"));
    step();
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlink(const char *path) noexcept
{
    using Unlink = int (*)(const char *);
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    step();
    return real(path);
}

extern "C" int ftruncate(int fd, off_t size) noexcept
{
    using Truncate = int (*)(int, off_t);
    static const auto real = reinterpret_cast<Truncate>(::dlsym(RTLD_NEXT, "ftruncate"));
    step();
    return real(fd, size);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    step();
    return real(fd);
}

namespace {

ssize_t writeAtAndCount(const char *symbol, int fd, const void *data, size_t size, off_t offset)
{
    using Write = ssize_t (*)(int, const void *, size_t, off_t);
    const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, symbol));
    if (killsHere()) {
        real(fd, data, size / 2, offset);
        ::raise(SIGKILL);
    }
    return real(fd, data, size, offset);
}

int openAndCount(const char *symbol, const char *path, int flags, va_list arguments)
{
    using Open = int (*)(const char *, int, ...);
    const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol));
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(arguments, int)) : 0;
    if (flags & O_CREAT)
        step();
    return real(path, flags, mode);
}

int openAtAndCount(const char *symbol, int folder, const char *path, int flags, va_list arguments)
{
    using OpenAt = int (*)(int, const char *, int, ...);
    const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol));
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(arguments, int)) : 0;
    if (flags & O_CREAT)
        step();
    return real(folder, path, flags, mode);
}

} // namespace

extern "C" ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    return writeAtAndCount("pwrite", fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset)
{
    return writeAtAndCount("pwrite64", fd, data, size, offset);
}

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndCount("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAndCount("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAtAndCount("openat", folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openAtAndCount("openat64", folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

namespace {

using PlainFiles::contents;
using PlainFiles::make;
using PlainFiles::namesIn;

enum class Road { WriteFile, ProjectSave, PublishSingle, PublishMulti };
enum class Volume { Ext4, Tmpfs, Vfat, Exfat };
// What makes the file more than its content.
enum class Trait { OtherOwner, AttributesAndAccessList, FolderDefaultAccessList, SecondName, SymbolicLink };
// Why a file is written in place.
enum class InPlaceBecause { SecondName, FolderTakesNoFile };

const char *roadName(Road road)
{
    switch (road) {
    case Road::WriteFile:
        return "write-file";
    case Road::ProjectSave:
        return "project-save";
    case Road::PublishSingle:
        return "publish-single";
    case Road::PublishMulti:
        return "publish-multi";
    }
    return "";
}

const char *volumeName(Volume volume)
{
    switch (volume) {
    case Volume::Ext4:
        return "ext4";
    case Volume::Tmpfs:
        return "tmpfs";
    case Volume::Vfat:
        return "vfat";
    case Volume::Exfat:
        return "exfat";
    }
    return "";
}

constexpr Road allRoads[] = {Road::WriteFile, Road::ProjectSave, Road::PublishSingle, Road::PublishMulti};

// The project a save writes: its bytes do not depend on where it goes.
ElementListModel &project()
{
    static ElementListModel *document = [] {
        auto *made = new ElementListModel;
        addBody(*made, QStringLiteral("hero"), QSize(4, 4), QPointF(2, 2));
        addBody(*made, QStringLiteral("crate"), QSize(8, 8), QPointF(4, 4));
        return made;
    }();
    return *document;
}

// Runs one road, throwing Error as it fails. A save writes the project, whatever bytes say.
void runRoad(Road road, const QString &path, const QByteArray &bytes)
{
    switch (road) {
    case Road::WriteFile:
        FileTools::writeFile(path, bytes);
        return;
    case Road::PublishSingle:
        writePublishedFile(path, bytes);
        return;
    case Road::PublishMulti:
        writeMultiFileBytes(QFileInfo(path).path(), "--- " + QFileInfo(path).fileName().toUtf8() + " ---\n" + bytes);
        return;
    case Road::ProjectSave: {
        ProjectFileWriter writer;
        if (!writer.write(path, &project()))
            throw Error(writer.failureText());
        return;
    }
    }
}

// Runs the road in a child as a user of its own (65533) whose only group is the shared one (100),
// and whose primary group is another.
ForkedChild::Result runAsGroupMember(Road road, const QString &path, const QByteArray &bytes)
{
    return ForkedChild::run(
            [] {
                const gid_t groups[] = {100};
                if (::setgroups(1, groups) != 0 || ::setgid(65533) != 0 || ::setuid(65533) != 0)
                    ::_exit(20);
            },
            [&] {
                runRoad(road, path, bytes);
                return QString();
            });
}

// What the road writes into a fresh file, read with plain reads.
QByteArray writtenBy(Road road, const QString &scratch, const QByteArray &bytes)
{
    QDir().mkpath(scratch);
    const QString reference = scratch + "/reference-" + roadName(road);
    QFile::remove(reference);
    runRoad(road, reference, bytes);
    const QByteArray written = contents(reference);
    QFile::remove(reference);
    return written;
}

// Who a file is, read with the system's calls and the access-list tool, apart from the code
// under test.
struct Identity
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
    qint64 links = 0;
    QMap<QByteArray, QByteArray> attributes;
    QString accessList;

    bool operator==(const Identity &other) const
    {
        return owner == other.owner && group == other.group && mode == other.mode && links == other.links
                && attributes == other.attributes && accessList == other.accessList;
    }
    QString text() const
    {
        QStringList names;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            names.append(QString::fromUtf8(it.key()) + "=" + QString::fromLatin1(it.value().toHex()));
        return QString("owner %1 group %2 mode %3 links %4 attributes [%5] acl [%6]")
                .arg(owner)
                .arg(group)
                .arg(mode, 4, 8, QLatin1Char('0'))
                .arg(links)
                .arg(names.join(", "), accessList);
    }
};

bool hasTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

QString accessListOf(const QString &path)
{
    if (!hasTool("getfacl"))
        return QString();
    QProcess getfacl;
    getfacl.start("getfacl", {"--omit-header", "--absolute-names", path});
    getfacl.waitForFinished(20000);
    return QString::fromUtf8(getfacl.readAllStandardOutput()).simplified();
}

Identity identityOf(const QString &path)
{
    Identity identity;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.owner = info.st_uid;
    identity.group = info.st_gid;
    identity.mode = info.st_mode & 07777;
    identity.links = qint64(info.st_nlink);
    char names[65536];
    const ssize_t size = ::listxattr(QFile::encodeName(path).constData(), names, sizeof names);
    for (ssize_t at = 0; size > 0 && at < size;) {
        const QByteArray name(names + at);
        at += name.size() + 1;
        char value[65536];
        const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), name.constData(), value, sizeof value);
        identity.attributes.insert(name, length >= 0 ? QByteArray(value, int(length)) : QByteArray("<unreadable>"));
    }
    identity.accessList = accessListOf(path);
    return identity;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Side names this program makes: staged, earlier, check and kept copies, and copies of writes in
// place.
QStringList sideNamesIn(const QString &folder)
{
    return namesIn(folder).filter(".~");
}

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Volume)
Q_DECLARE_METATYPE(Trait)
Q_DECLARE_METATYPE(InPlaceBecause)

void TestFileIdentity::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Copies of writes in place stay inside the test's folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath("state")));
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    for (Volume volume : {Volume::Ext4, Volume::Tmpfs, Volume::Vfat, Volume::Exfat}) {
        const QString folder = m_dir.filePath(QString("volume-") + volumeName(volume));
        QDir().mkpath(folder);
        m_volumes[int(volume)] = std::make_unique<TestVolume>(TestVolume::Kind(int(volume)),
                                                              m_dir.filePath(QString("image-") + volumeName(volume)),
                                                              folder);
    }
}

void TestFileIdentity::cleanupTestCase()
{
    m_volumes.clear();
}

void TestFileIdentity::identityKept_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Volume>("volume");
    QTest::addColumn<Trait>("trait");

    const std::pair<Trait, const char *> traits[] = {{Trait::OtherOwner, "other-owner"},
                                                     {Trait::AttributesAndAccessList, "attributes-and-acl"},
                                                     {Trait::FolderDefaultAccessList, "folder-default-acl"},
                                                     {Trait::SecondName, "second-name"},
                                                     {Trait::SymbolicLink, "symbolic-link"}};
    for (Volume volume : {Volume::Ext4, Volume::Tmpfs}) {
        for (Road road : allRoads) {
            for (const auto &[trait, name] : traits)
                QTest::newRow(qPrintable(QString("%1-%2-%3").arg(volumeName(volume), roadName(road), name)))
                        << road << volume << trait;
        }
    }
}

// The new content reaches the file, and the file stays who it was; nothing of the write stays
// beside it.
void TestFileIdentity::identityKept()
{
    QFETCH(Road, road);
    QFETCH(Volume, volume);
    QFETCH(Trait, trait);

    const TestVolume &mounted = *m_volumes.at(int(volume));
    if (!mounted.isMounted())
        QSKIP(qPrintable(mounted.skipReason()));
    const QString folder = m_dir.filePath(QString("volume-%1/%2").arg(volumeName(volume), QTest::currentDataTag()));
    const QString path = folder + "/file.txt";
    const QString real = folder + "/real.txt";
    const QString other = folder + "/other-name.txt";
    const QString target = trait == Trait::SymbolicLink ? real : path;
    make(target, "earlier content\n");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    switch (trait) {
    case Trait::OtherOwner:
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 100) == 0);
        break;
    case Trait::AttributesAndAccessList: {
        const QByteArray note = "a note of the user's";
        if (::setxattr(QFile::encodeName(target).constData(), "user.note", note.constData(), size_t(note.size()), 0) != 0)
            QSKIP("the volume keeps no user attributes");
        if (!hasTool("setfacl"))
            QSKIP("setfacl (package acl) is not installed");
        // A named user may read and write: the mask then shows as the group's bits, which are
        // only read for the owning group itself.
        QVERIFY(run("setfacl", {"-m", "u:65534:rw", target}));
        break;
    }
    case Trait::FolderDefaultAccessList:
        // New files of the folder would let another user write: the file itself does not.
        if (!hasTool("setfacl"))
            QSKIP("setfacl (package acl) is not installed");
        if (!run("setfacl", {"-d", "-m", "u:65534:rwx", folder}))
            QSKIP("the volume keeps no access lists");
        break;
    case Trait::SecondName:
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()) == 0);
        break;
    case Trait::SymbolicLink:
        QVERIFY(QFile::link("real.txt", path));
        break;
    }
    const Identity before = identityOf(target);
    const QStringList namesBefore = namesIn(folder);
    const QByteArray bytes = "new content\n";
    const QByteArray expected = writtenBy(road, m_dir.filePath("scratch"), bytes);

    try {
        runRoad(road, path, bytes);
    } catch (const Error &error) {
        QFAIL(qPrintable(error.text()));
    }
    QCOMPARE(contents(target), expected);
    const Identity after = identityOf(target);
    QVERIFY2(after == before, qPrintable("before: " + before.text() + "\nafter:  " + after.text()));
    QCOMPARE(namesIn(folder), namesBefore);
    if (trait == Trait::SecondName)
        QCOMPARE(contents(other), expected);
    if (trait == Trait::SymbolicLink) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFile::symLinkTarget(path), real);
    }
}

void TestFileIdentity::groupMemberInSetgidFolder_data()
{
    QTest::addColumn<Road>("road");
    for (Road road : allRoads)
        QTest::newRow(roadName(road)) << road;
}

// A member of a group writes a group-shared file of another member in a folder whose new files
// get the group: the file keeps its owner, group and permissions, so the group can still write
// it, and the writer's own group never reaches it.
void TestFileIdentity::groupMemberInSetgidFolder()
{
    QFETCH(Road, road);

    if (::geteuid() != 0)
        QSKIP("running a writer as another user needs root");
    const TestVolume &mounted = *m_volumes.at(int(Volume::Ext4));
    if (!mounted.isMounted())
        QSKIP(qPrintable(mounted.skipReason()));
    const QString folder = m_dir.filePath(QString("volume-ext4/setgid-%1").arg(roadName(road)));
    const QString path = folder + "/shared.txt";
    QDir().mkpath(folder);
    QVERIFY(::chown(QFile::encodeName(folder).constData(), 0, 100) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02775) == 0);
    make(path, "earlier content\n");
    QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 100) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);
    const Identity before = identityOf(path);
    const QByteArray bytes = "the group's new content\n";
    const QByteArray expected = writtenBy(road, m_dir.filePath("scratch"), bytes);
    // The group may change the folder: what the write keeps on its way is in the writer's own
    // state folder.
    const TestStateFolder state(m_dir.filePath(QString("setgid-state-%1").arg(roadName(road))), 65533);

    const ForkedChild::Result result = runAsGroupMember(road, path, bytes);
    QVERIFY2(result.exitCode == 0, qPrintable(result.text));
    QCOMPARE(contents(path), expected);
    const Identity after = identityOf(path);
    QVERIFY2(after == before, qPrintable("before: " + before.text() + "\nafter:  " + after.text()));
    QCOMPARE(sideNamesIn(folder), QStringList());
    QCOMPARE(state.copies(), QStringList());
}

enum class HomeFault { GroupWritableState, StateIsLink, ReadOnlyHome, NearlyFullHome };
Q_DECLARE_METATYPE(HomeFault)

void TestFileIdentity::teamFolderNeedsNoStateFolder_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<HomeFault>("fault");
    const std::pair<HomeFault, const char *> faults[] = {{HomeFault::GroupWritableState, "group-writable-state"},
                                                         {HomeFault::StateIsLink, "state-is-a-link"},
                                                         {HomeFault::ReadOnlyHome, "read-only-home"},
                                                         {HomeFault::NearlyFullHome, "nearly-full-home"}};
    for (Road road : allRoads) {
        for (const auto &[fault, name] : faults)
            QTest::newRow(qPrintable(QString("%1-%2").arg(roadName(road), name))) << road << fault;
    }
}

// A member of a team writes another member's file in the team's 2775 folder, which is written in
// place: what the write keeps on its way stands beside the file, held by what it is, so that the
// writer's own state folder is not needed. One that the program would refuse (writable by the
// group, a link, under a home the writer may not change, on a nearly full volume) changes
// nothing: the write succeeds, the file keeps who it is, and nothing is left beside it.
void TestFileIdentity::teamFolderNeedsNoStateFolder()
{
    QFETCH(Road, road);
    QFETCH(HomeFault, fault);

    if (::geteuid() != 0)
        QSKIP("running a writer as another user needs root");
    const TestVolume &mounted = *m_volumes.at(int(Volume::Ext4));
    if (!mounted.isMounted())
        QSKIP(qPrintable(mounted.skipReason()));
    const QString tag = QTest::currentDataTag();
    const QString folder = m_dir.filePath("volume-ext4/team-" + tag);
    const QString path = folder + "/shared.txt";
    QDir().mkpath(folder);
    QVERIFY(::chown(QFile::encodeName(folder).constData(), 0, 100) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02775) == 0);
    // Larger than the room left in a nearly full home.
    make(path, QByteArray(256 << 10, 'e'));
    QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 100) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);
    const Identity before = identityOf(path);
    const QByteArray bytes = QByteArray(300 << 10, 'n') + "\n";
    const QByteArray expected = writtenBy(road, m_dir.filePath("scratch"), bytes);

    const uid_t writer = 65533;
    const QString home = m_dir.filePath("team-home-" + tag);
    const QString state = home + "/.local/state";
    QDir().mkpath(home + "/.local");
    const auto ownedBy = [writer](const QString &made, mode_t mode) {
        return ::chown(QFile::encodeName(made).constData(), writer, writer) == 0
                && ::chmod(QFile::encodeName(made).constData(), mode) == 0;
    };
    QVERIFY(ownedBy(home, 0700) && ownedBy(home + "/.local", 0700));
    std::optional<SmallFileSystem> small;
    switch (fault) {
    case HomeFault::GroupWritableState:
        // As a umask of 002 makes it.
        QVERIFY(QDir().mkpath(state + "/ostrel/kept"));
        for (const QString &made : {state, state + "/ostrel", state + "/ostrel/kept"})
            QVERIFY(ownedBy(made, 0775));
        break;
    case HomeFault::StateIsLink:
        QVERIFY(QDir().mkpath(home + "/elsewhere") && ownedBy(home + "/elsewhere", 0700));
        QVERIFY(QFile::link(home + "/elsewhere", state));
        break;
    case HomeFault::ReadOnlyHome:
        QVERIFY(ownedBy(home + "/.local", 0500) && ownedBy(home, 0500));
        break;
    case HomeFault::NearlyFullHome:
        QVERIFY(QDir().mkpath(state));
        small.emplace(state);
        if (!small->isMounted())
            QSKIP("a small volume cannot be mounted here");
        QVERIFY(ownedBy(state, 0700));
        QVERIFY(small->leaveOnePageFree(state + "/filler"));
        break;
    }
    const ScopedEnvironment environment("XDG_STATE_HOME", QFile::encodeName(state));
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));

    const ForkedChild::Result result = runAsGroupMember(road, path, bytes);
    QVERIFY2(result.exitCode == 0, qPrintable(result.text));
    QVERIFY(contents(path) == expected);
    const Identity after = identityOf(path);
    QVERIFY2(after == before, qPrintable("before: " + before.text() + "\nafter:  " + after.text()));
    QCOMPARE(sideNamesIn(folder), QStringList());
}

void TestFileIdentity::secondWriteOnVolumesWithoutMetadata_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Volume>("volume");
    for (Volume volume : {Volume::Vfat, Volume::Exfat}) {
        for (Road road : allRoads)
            QTest::newRow(qPrintable(QString("%1-%2").arg(volumeName(volume), roadName(road)))) << road << volume;
    }
}

// A volume that keeps no mode, owner or attribute (FUSE vfat answers ENOSYS) takes a write over
// an existing file as it takes the first.
void TestFileIdentity::secondWriteOnVolumesWithoutMetadata()
{
    QFETCH(Road, road);
    QFETCH(Volume, volume);

    const TestVolume &mounted = *m_volumes.at(int(volume));
    if (!mounted.isMounted())
        QSKIP(qPrintable(mounted.skipReason()));
    const QString folder = m_dir.filePath(QString("volume-%1/%2").arg(volumeName(volume), roadName(road)));
    QDir().mkpath(folder);
    const QString path = folder + "/file.txt";
    for (const QByteArray &bytes : {QByteArray("first content\n"), QByteArray("second, longer content\n"),
                                    QByteArray("third\n")}) {
        const QByteArray expected = writtenBy(road, m_dir.filePath("scratch"), bytes);
        try {
            runRoad(road, path, bytes);
        } catch (const Error &error) {
            QFAIL(qPrintable(error.text()));
        }
        QCOMPARE(contents(path), expected);
        QCOMPARE(namesIn(folder), QStringList{"file.txt"});
    }
}

void TestFileIdentity::inPlaceKilledAtEachStep_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<InPlaceBecause>("because");
    for (Road road : allRoads) {
        QTest::newRow(qPrintable(QString("%1-second-name").arg(roadName(road)))) << road << InPlaceBecause::SecondName;
        QTest::newRow(qPrintable(QString("%1-folder-takes-no-file").arg(roadName(road))))
                << road << InPlaceBecause::FolderTakesNoFile;
    }
}

namespace {

// The mark of a copy that a write in place makes: the program's name, then the kind.
const QRegularExpression backupMark(QStringLiteral("\\.~[a-z_]+-backup-"));

// A file written in place, killed where a test decides, and read back with plain reads.
struct InPlaceFixture
{
    QString root;
    QString folder;
    QString path;
    QString other;
    QString keptFolder;
    InPlaceBecause because = InPlaceBecause::SecondName;
    QByteArray earlier;
    QByteArray written;

    void reset() const
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(folder).removeRecursively();
        QDir(keptFolder).removeRecursively();
        QFile::remove(other);
        make(path, earlier);
        if (because == InPlaceBecause::SecondName) {
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        } else {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                                | QFile::ReadOther | QFile::WriteOther);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther);
        }
    }
    // The copies that hold the file's earlier content: beside it or in the state folder.
    QStringList copies() const
    {
        QStringList found;
        for (const QString &name : namesIn(folder).filter(backupMark))
            found.append(folder + "/" + name);
        for (const QString &name : namesIn(keptFolder).filter(backupMark))
            found.append(keptFolder + "/" + name);
        return found;
    }
    // The file holds its earlier or its new content whole, or a copy holds the earlier content.
    QString broken() const
    {
        const QByteArray held = contents(path);
        if (held == earlier || held == written)
            return QString();
        for (const QString &copy : copies()) {
            if (contents(copy) == earlier)
                return QString();
        }
        return QString("the file holds %1 bytes, neither content, and no copy holds the earlier one (%2)")
                .arg(held.size())
                .arg(copies().join(", "));
    }
    // Runs the road in a child, as the writer that the folder allows; killed at step when
    // positive.
    ForkedChild::Result runKilledAt(Road road, const QByteArray &bytes, int step) const
    {
        const bool drop = because == InPlaceBecause::FolderTakesNoFile && ::geteuid() == 0;
        return ForkedChild::run(
                [drop, step] {
                    if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                        ::_exit(20);
                    stepsTaken = 0;
                    killAtStep = step;
                },
                [&] {
                    runRoad(road, path, bytes);
                    return QString();
                });
    }
};

} // namespace

// The in-place road ended by a kill at each of its steps, one run per step, until a run gets to
// its end: each time the file holds its earlier or its new content, or the copy made before the
// first byte changed holds the earlier content; the next write names that copy and leaves it.
void TestFileIdentity::inPlaceKilledAtEachStep()
{
    QFETCH(Road, road);
    QFETCH(InPlaceBecause, because);

    if (because == InPlaceBecause::FolderTakesNoFile && ::geteuid() == 0 && !QFileInfo(m_dir.path()).isReadable())
        QSKIP("the test folder cannot be reached by another user");
    InPlaceFixture fixture;
    fixture.root = m_dir.filePath(QString("killed-%1").arg(QTest::currentDataTag()));
    fixture.folder = fixture.root + "/folder";
    fixture.path = fixture.folder + "/file.txt";
    fixture.other = fixture.root + "/other-name.txt";
    fixture.because = because;
    const TestStateFolder state(fixture.root);
    fixture.keptFolder = state.keptFolder();
    // Large enough to be written in several pieces, small enough for many runs.
    fixture.earlier = QByteArray(3 << 20, 'e') + "\n";
    const QByteArray bytes = QByteArray((3 << 20) + 4096, 'n') + "\n";
    fixture.written = writtenBy(road, m_dir.filePath("scratch"), bytes);
    ::chmod(QFile::encodeName(fixture.root).constData(), 0755);

    int killed = 0;
    bool ended = false;
    for (int step = 1; step <= 400 && !ended; ++step) {
        fixture.reset();
        const ForkedChild::Result result = fixture.runKilledAt(road, bytes, step);
        ended = result.exitCode == 0;
        QVERIFY2(result.exitCode == 0 || result.exitCode == -1, qPrintable(QString("step %1: %2").arg(step).arg(result.text)));
        const QString broken = fixture.broken();
        QVERIFY2(broken.isEmpty(), qPrintable(QString("step %1: %2").arg(step).arg(broken)));
        if (ended) {
            QCOMPARE(contents(fixture.path), fixture.written);
            QCOMPARE(fixture.copies(), QStringList());
            if (because == InPlaceBecause::SecondName)
                QCOMPARE(contents(fixture.other), fixture.written);
            break;
        }
        ++killed;
        // What a kill left with the earlier content is named by the next write, and stays.
        const QStringList left = fixture.copies();
        QStringList holdingEarlier;
        for (const QString &copy : left) {
            if (contents(copy) == fixture.earlier)
                holdingEarlier.append(copy);
        }
        if (holdingEarlier.isEmpty() || because != InPlaceBecause::SecondName)
            continue;
        // A save names them for the window's message; every write in the result.
        QString named;
        if (road == Road::ProjectSave) {
            ProjectFileWriter writer;
            QVERIFY2(writer.write(fixture.path, &project()), qPrintable(writer.failureText()));
            named = writer.backupsText();
        } else {
            UserFileWrite::Options options;
            options.inPlaceAllowed = true;
            const UserFileWrite::Result next = UserFileWrite::write(fixture.path, "next\n", options);
            QVERIFY2(next.isNew(), qPrintable(next.reason));
            named = next.backupsText(fixture.path);
            for (const QString &copy : holdingEarlier)
                QVERIFY2(next.backups.contains(copy), qPrintable(QString("step %1: %2 not in [%3]").arg(step).arg(copy, next.backups.join(", "))));
        }
        for (const QString &copy : holdingEarlier) {
            QVERIFY2(named.contains(copy), qPrintable(QString("step %1: %2").arg(step).arg(named)));
            QCOMPARE(contents(copy), fixture.earlier);
        }
    }
    QVERIFY2(ended, "the write never got to its end");
    QVERIFY2(killed >= 5, qPrintable(QString("only %1 steps").arg(killed)));
    fixture.reset();
}

void TestFileIdentity::inPlaceKilledAtRandomMoments_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("write-file") << Road::WriteFile;
    QTest::newRow("publish-single") << Road::PublishSingle;
    QTest::newRow("publish-multi") << Road::PublishMulti;
}

// The same, killed from outside at seeded random moments of a large write into a folder that
// takes no new file.
void TestFileIdentity::inPlaceKilledAtRandomMoments()
{
    QFETCH(Road, road);

    InPlaceFixture fixture;
    fixture.root = m_dir.filePath(QString("random-%1").arg(QTest::currentDataTag()));
    fixture.folder = fixture.root + "/folder";
    fixture.path = fixture.folder + "/file.txt";
    fixture.other = fixture.root + "/other-name.txt";
    fixture.because = InPlaceBecause::FolderTakesNoFile;
    const TestStateFolder state(fixture.root);
    fixture.keptFolder = state.keptFolder();
    fixture.earlier = QByteArray(12 << 20, 'e') + "\n";
    const QByteArray bytes = QByteArray(12 << 20, 'n') + "\n";
    fixture.written = writtenBy(road, m_dir.filePath("scratch"), bytes);
    ::chmod(QFile::encodeName(fixture.root).constData(), 0755);
    const bool drop = ::geteuid() == 0;

    // How long a whole write takes here, to spread the kills over it.
    fixture.reset();
    QElapsedTimer whole;
    whole.start();
    QCOMPARE(fixture.runKilledAt(road, bytes, 0).exitCode, 0);
    const qint64 span = std::max<qint64>(whole.nsecsElapsed() / 1000, 1000);

    QRandomGenerator random(80);
    for (int run = 0; run < 20; ++run) {
        fixture.reset();
        const pid_t child = ::fork();
        if (child == 0) {
            if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(20);
            try {
                runRoad(road, fixture.path, bytes);
            } catch (...) {
                ::_exit(10);
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ::usleep(useconds_t(random.bounded(span)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(!WIFEXITED(status) || WEXITSTATUS(status) == 0, qPrintable(QString("run %1").arg(run)));
        const QString broken = fixture.broken();
        QVERIFY2(broken.isEmpty(), qPrintable(QString("run %1 of %2 us: %3").arg(run).arg(span).arg(broken)));
    }
    fixture.reset();
}

void TestFileIdentity::killedReplacementLeavesNothingAfterNextWrite_data()
{
    QTest::addColumn<Road>("road");
    for (Road road : allRoads)
        QTest::newRow(roadName(road)) << road;
}

// A write that replaces by rename, killed at each step: the file holds its earlier or new
// content whole, and the next whole write of it leaves nothing beside it.
void TestFileIdentity::killedReplacementLeavesNothingAfterNextWrite()
{
    QFETCH(Road, road);

    const QString folder = m_dir.filePath(QString("replaced-%1").arg(QTest::currentDataTag()));
    const QString path = folder + "/file.txt";
    const QByteArray earlier = "earlier content\n";
    const QByteArray bytes = "new content\n";
    const QByteArray written = writtenBy(road, m_dir.filePath("scratch"), bytes);
    bool ended = false;
    int leftSomething = 0;
    for (int step = 1; step <= 100 && !ended; ++step) {
        QDir(folder).removeRecursively();
        make(path, earlier);
        const ForkedChild::Result result = ForkedChild::run(
                [step] {
                    stepsTaken = 0;
                    killAtStep = step;
                },
                [&] {
                    runRoad(road, path, bytes);
                    return QString();
                });
        ended = result.exitCode == 0;
        QVERIFY2(result.exitCode == 0 || result.exitCode == -1, qPrintable(result.text));
        const QByteArray held = contents(path);
        QVERIFY2(held == earlier || held == written, qPrintable(QString("step %1: %2").arg(step).arg(QString::fromUtf8(held))));
        if (!sideNamesIn(folder).isEmpty())
            ++leftSomething;
        try {
            runRoad(road, path, bytes);
        } catch (const Error &error) {
            QFAIL(qPrintable(error.text()));
        }
        QVERIFY2(sideNamesIn(folder).isEmpty(), qPrintable(QString("step %1: %2").arg(step).arg(sideNamesIn(folder).join(", "))));
    }
    QVERIFY(ended);
    QVERIFY2(leftSomething > 0, "no kill left a side file: the row shows nothing");
}

namespace {

// A user of the machine for a row: its id, its primary group and the other groups it is in.
struct User
{
    uid_t uid = 0;
    gid_t primary = 0;
    QList<gid_t> groups;

    QString name() const { return QString::number(uid); }
    // For a forked child: becomes the user, or ends the child.
    void become() const
    {
        std::vector<gid_t> all(groups.cbegin(), groups.cend());
        if (::setgroups(all.size(), all.data()) != 0 || ::setgid(primary) != 0 || ::setuid(uid) != 0)
            ::_exit(20);
    }
};

// The group the rows share, and the users they run and read as.
constexpr gid_t sharedGroup = 100;
const User rootUser{0, 0, {0}};
const User nobody{65534, 65534, {65534}};
// Writes files of the shared group.
const User groupWriter{65533, 65533, {65533, sharedGroup}};
// Another member of the shared group, a member of the writer's own group alone, and a user of
// no group the rows use.
const User groupReader{65532, 65532, {65532, sharedGroup}};
const User writersGroupMate{65531, 65531, {65531, 65533}};
const User rootGroupMate{65530, 65530, {65530, 0}};
const User stranger{12345, 12345, {12345}};

// Whether user can open path for reading, tried in a fresh process.
bool readableBy(const QString &path, const User &user)
{
    const pid_t child = ::fork();
    if (child == 0) {
        user.become();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The named entries and the mask of an access list as the tool prints it (which names ids it
// knows): what gives readers beyond owner, group and others.
QStringList namedEntries(const QString &accessList)
{
    QStringList named;
    for (const QString &entry : accessList.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(':');
        if (parts.size() >= 3 && (parts.at(0) == "user" || parts.at(0) == "group") && !parts.at(1).isEmpty())
            named.append(entry);
    }
    return named;
}

// What a copy must not do to the file it keeps, empty when it keeps to it: it carries no set-id
// or sticky bit under another owner or group, no named entry the file lacks, and no reader the
// file lacks. A whole copy has the file's named entries exactly; exact: also every reader of the
// file.
QString copyIsMoreOpen(const QString &copy, const QString &file, const Identity &fileIdentity,
                       const QList<User> &readers, bool whole, bool exact)
{
    const Identity identity = identityOf(copy);
    if ((identity.mode & 07000) != 0 && (identity.owner != fileIdentity.owner || identity.group != fileIdentity.group))
        return QString("%1 carries mode %2 under %3:%4").arg(copy).arg(identity.mode, 4, 8, QLatin1Char('0')).arg(identity.owner).arg(identity.group);
    const QStringList named = namedEntries(identity.accessList);
    const QStringList fileNamed = namedEntries(fileIdentity.accessList);
    for (const QString &entry : named) {
        if (!fileNamed.contains(entry))
            return QString("%1 has the access list [%2], the file [%3]").arg(copy, identity.accessList, fileIdentity.accessList);
    }
    if (whole && named != fileNamed)
        return QString("%1 has the access list [%2], the file [%3]").arg(copy, identity.accessList, fileIdentity.accessList);
    for (const User &reader : readers) {
        const bool readsCopy = readableBy(copy, reader);
        const bool readsFile = readableBy(file, reader);
        if (readsCopy && !readsFile)
            return QString("%1 reads %2, not the file").arg(reader.name(), copy);
        if (exact && readsFile && !readsCopy)
            return QString("%1 reads the file, not %2").arg(reader.name(), copy);
    }
    return QString();
}

enum class FolderList { None, DefaultNamedReader };

} // namespace

Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(FolderList)

void TestFileIdentity::copiesNeverMoreOpen_data()
{
    QTest::addColumn<User>("writer");
    QTest::addColumn<User>("owner");
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<FolderList>("folderList");
    QTest::addColumn<QString>("fileList");
    QTest::addColumn<bool>("exact");

    QTest::newRow("root-setuid-of-nobody") << rootUser << nobody << gid_t(65534) << 04755u << FolderList::None << QString() << false;
    QTest::newRow("root-setgid-of-nobody") << rootUser << nobody << gid_t(65534) << 02755u << FolderList::None << QString() << false;
    QTest::newRow("user-setuid-of-nobody") << groupWriter << nobody << sharedGroup << 04775u << FolderList::None << QString() << false;
    QTest::newRow("user-setgid-of-nobody") << groupWriter << nobody << sharedGroup << 02775u << FolderList::None << QString() << false;
    QTest::newRow("root-folder-default-acl") << rootUser << nobody << gid_t(65534) << 0640u << FolderList::DefaultNamedReader << QString() << false;
    QTest::newRow("nobody-folder-default-acl") << nobody << nobody << gid_t(65534) << 0640u << FolderList::DefaultNamedReader << QString() << true;
    QTest::newRow("root-file-acl") << rootUser << nobody << sharedGroup << 0640u << FolderList::None << QString("u:12345:r") << false;
    QTest::newRow("user-0640") << groupWriter << groupWriter << sharedGroup << 0640u << FolderList::None << QString() << true;
    QTest::newRow("user-0600") << groupWriter << groupWriter << sharedGroup << 0600u << FolderList::DefaultNamedReader << QString() << true;
    QTest::newRow("root-0640-of-nobody") << rootUser << nobody << sharedGroup << 0640u << FolderList::None << QString() << false;
}

// A file with a second hard name is written in place, by root and by users without rights,
// killed at each step: every copy of it that a step leaves, judged with stat, the access-list tool
// and reads as the machine's other users, is no more open than the file.
void TestFileIdentity::copiesNeverMoreOpen()
{
    QFETCH(User, writer);
    QFETCH(User, owner);
    QFETCH(gid_t, group);
    QFETCH(unsigned, mode);
    QFETCH(FolderList, folderList);
    QFETCH(QString, fileList);
    QFETCH(bool, exact);

    if (::geteuid() != 0)
        QSKIP("running writers and readers as other users needs root");
    if (!QFileInfo(m_dir.path()).isReadable())
        QSKIP("the test folder cannot be reached by another user");
    if ((folderList != FolderList::None || !fileList.isEmpty()) && !hasTool("setfacl"))
        QSKIP("setfacl (package acl) is not installed");
    const QString root = m_dir.filePath(QString("open-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/folder";
    const QString path = folder + "/file.bin";
    const QString other = root + "/other-name.bin";
    const TestStateFolder state(root, writer.uid);
    const QByteArray earlier = QByteArray(64 << 10, 'e');
    const QByteArray bytes = QByteArray(80 << 10, 'n');
    const QList<User> readers{nobody, groupWriter, groupReader, writersGroupMate, rootGroupMate, stranger};

    const auto reset = [&] {
        QDir(folder).removeRecursively();
        QFile::remove(other);
        QDir().mkpath(folder);
        // The writer may make names in the folder; everyone may look in it.
        QVERIFY(::chown(QFile::encodeName(folder).constData(), writer.uid, sharedGroup) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        make(path, earlier);
        QVERIFY(::chown(QFile::encodeName(path).constData(), owner.uid, group) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        if (!fileList.isEmpty())
            QVERIFY(run("setfacl", {"-m", fileList, path}));
        // Set after the file is made: the file itself has no such entry.
        if (folderList == FolderList::DefaultNamedReader)
            QVERIFY(run("setfacl", {"-d", "-m", "u:12345:r", folder}));
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    };
    ::chmod(QFile::encodeName(root).constData(), 0755);

    int judged = 0;
    bool ended = false;
    for (int step = 1; step <= 200 && !ended; ++step) {
        reset();
        if (QTest::currentTestFailed())
            return;
        const Identity file = identityOf(path);
        const ForkedChild::Result result = ForkedChild::run(
                [&] {
                    writer.become();
                    stepsTaken = 0;
                    killAtStep = step;
                },
                [&] {
                    FileTools::writeFile(path, bytes);
                    return QString();
                });
        QVERIFY2(result.exitCode == 0 || result.exitCode == -1, qPrintable(QString("step %1: %2").arg(step).arg(result.text)));
        ended = result.exitCode == 0;
        QStringList made;
        for (const QString &name : sideNamesIn(folder))
            made.append(folder + "/" + name);
        for (const QString &name : namesIn(state.keptFolder()))
            made.append(state.keptFolder() + "/" + name);
        for (const QString &copy : made) {
            // A whole copy has exactly the file's readers; one on its way may have fewer.
            const bool whole = copy.contains(backupMark) && contents(copy) == earlier;
            const QString open = copyIsMoreOpen(copy, path, file, readers, whole, exact && whole);
            QVERIFY2(open.isEmpty(), qPrintable(QString("step %1: %2").arg(step).arg(open)));
            if (whole)
                ++judged;
        }
    }
    QVERIFY2(ended, "the write never got to its end");
    QVERIFY2(judged > 0, "no step left a copy: the row shows nothing");
}

enum class StateFolderFault { None, MadeOpenBefore, OtherOwner, GroupWritable, KeptIsLink, StateIsLink };
Q_DECLARE_METATYPE(StateFolderFault)

void TestFileIdentity::stateFolderIsTheUsersOwn_data()
{
    QTest::addColumn<StateFolderFault>("fault");
    QTest::newRow("made-0700") << StateFolderFault::None;
    QTest::newRow("made-open-before") << StateFolderFault::MadeOpenBefore;
    QTest::newRow("other-owner") << StateFolderFault::OtherOwner;
    QTest::newRow("group-writable") << StateFolderFault::GroupWritable;
    QTest::newRow("kept-is-a-link") << StateFolderFault::KeptIsLink;
    QTest::newRow("state-is-a-link") << StateFolderFault::StateIsLink;
}

// A writable file in a folder that takes no new file keeps its earlier content in the user's
// state folder while it is written in place: the folders made there are 0700, and a state folder
// that is a link, another user's or writable by others is never used; the write is refused,
// naming it, and the file stays as it was.
void TestFileIdentity::stateFolderIsTheUsersOwn()
{
    QFETCH(StateFolderFault, fault);

    if (::geteuid() != 0 && fault == StateFolderFault::OtherOwner)
        QSKIP("a folder of another user needs root");
    if (::geteuid() == 0 && !QFileInfo(m_dir.path()).isReadable())
        QSKIP("the test folder cannot be reached by another user");
    const uid_t writer = ::geteuid() == 0 ? nobody.uid : ::geteuid();
    const QString root = m_dir.filePath(QString("state-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/folder";
    const QString path = folder + "/file.txt";
    // The writer's home, which holds its state folder.
    const QString home = root + "/home";
    const QString state = home + "/state";
    const QString elsewhere = home + "/elsewhere";
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    make(path, "earlier content\n");
    ReadOnlyFolder locked(root, folder, path);
    const auto ownFolder = [writer](const QString &made, unsigned mode) {
        QDir().mkpath(made);
        QVERIFY(::chown(QFile::encodeName(made).constData(), writer, gid_t(-1)) == 0);
        QVERIFY(::chmod(QFile::encodeName(made).constData(), mode) == 0);
    };
    ownFolder(home, 0700);
    // The folder that must be refused, where one is.
    QString refused;
    switch (fault) {
    case StateFolderFault::None:
        break;
    case StateFolderFault::MadeOpenBefore:
        ownFolder(state, 0700);
        ownFolder(state + "/ostrel", 0755);
        ownFolder(state + "/ostrel/kept", 0755);
        break;
    case StateFolderFault::OtherOwner:
        ownFolder(state, 0755);
        ownFolder(state + "/ostrel", 0700);
        ownFolder(state + "/ostrel/kept", 0700);
        QVERIFY(::chown(QFile::encodeName(state).constData(), stranger.uid, stranger.primary) == 0);
        refused = state;
        break;
    case StateFolderFault::GroupWritable:
        ownFolder(state, 0770);
        refused = state;
        break;
    case StateFolderFault::KeptIsLink:
        ownFolder(state, 0700);
        ownFolder(state + "/ostrel", 0700);
        ownFolder(elsewhere, 0700);
        QVERIFY(QFile::link(elsewhere, state + "/ostrel/kept"));
        refused = state + "/ostrel/kept";
        break;
    case StateFolderFault::StateIsLink:
        ownFolder(elsewhere, 0700);
        QVERIFY(QFile::link(elsewhere, state));
        refused = state;
        break;
    }
    if (QTest::currentTestFailed())
        return;
    const ScopedEnvironment environment("XDG_STATE_HOME", QFile::encodeName(state));
    const QStringList elsewhereBefore = namesIn(elsewhere);

    const ForkedChild::Result result = ForkedChild::run(
            [] {
                if (::geteuid() == 0)
                    nobody.become();
            },
            [&] {
                FileTools::writeFile(path, "new content\n");
                return QString();
            });
    if (refused.isEmpty()) {
        QVERIFY2(result.exitCode == 0, qPrintable(result.text));
        QCOMPARE(contents(path), QByteArray("new content\n"));
        for (const QString &made : {state, state + "/ostrel", state + "/ostrel/kept"}) {
            struct stat info;
            QVERIFY2(::lstat(QFile::encodeName(made).constData(), &info) == 0, qPrintable(made));
            QVERIFY2((info.st_mode & 07777) == 0700, qPrintable(QString("%1: %2").arg(made).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))));
            QCOMPARE(info.st_uid, writer);
        }
        QCOMPARE(namesIn(state + "/ostrel/kept"), QStringList());
        return;
    }
    QVERIFY2(result.exitCode == 10, qPrintable(result.text));
    QVERIFY2(result.text.startsWith("Failed to write " + path + ": "), qPrintable(result.text));
    QVERIFY2(result.text.contains(refused), qPrintable(result.text));
    QCOMPARE(contents(path), QByteArray("earlier content\n"));
    QCOMPARE(namesIn(elsewhere), elsewhereBefore);
    if (fault == StateFolderFault::OtherOwner || fault == StateFolderFault::GroupWritable)
        QCOMPARE(namesIn(state + "/ostrel/kept"), QStringList());
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
