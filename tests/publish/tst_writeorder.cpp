#include "elementlistmodel.h"
#include "forkedchild.h"
#include "openinterposers.h"
#include "pathat.h"
#include "plainfiles.h"
#include "publisher.h"
#include "statefolder.h"
#include "testsupportpublish.h"
#include "userfilewrite.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace publish;

// What the write road asks of the disk, seen at its system calls: a publish of many files
// flushes them with one sync of their volume, and a file written in place has its earlier
// content in a copy on the disk, under the copy's own name, before its first byte changes; a
// kill during that copy leaves the file as it was and no cut copy under that name.
class TestWriteOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manyFilesOneVolumeSync_data();
    void manyFilesOneVolumeSync();
    void copyOnDiskBeforeTheFileChanges_data();
    void copyOnDiskBeforeTheFileChanges();
    void killedInsideTheCopy_data();
    void killedInsideTheCopy();

private:
    QTemporaryDir m_dir;
};

namespace {

// The calls of this process, counted; and for a forked child that writes one file in place,
// what its copy and the file go through, in order, and a kill inside the copy.
std::atomic<int> volumeSyncs{0};
std::atomic<int> fileSyncs{0};

struct InPlaceWatch
{
    bool armed = false;
    char target[4096] = {};
    int killAtCopyPiece = 0; // the copy's write that ends the process; 0: none
    int copy = -1;           // the descriptor the earlier content is copied through
    int file = -1;           // the descriptor the file is written through
    int copyPieces = 0;
    bool fileWritten = false;
    // S the copy synced, R the copy given its name, F a folder synced, W the file's first write.
    char events[64] = {};
    int eventCount = 0;

    void event(char what)
    {
        if (eventCount + 1 < int(sizeof(events)))
            events[eventCount++] = what;
    }
};
InPlaceWatch watch;

// Names of the program's own beside a file: a staged new file or copy, and a copy of the earlier
// content that a write in place keeps.
bool isStagedName(const char *path)
{
    return std::strstr(path, ".~") && std::strstr(path, "-new-");
}

bool isBackupName(const char *path)
{
    return std::strstr(path, ".~") && std::strstr(path, "-backup-");
}

int openAndWatch(const char *symbol, int folder, const char *path, int flags, va_list arguments)
{
    using Open = int (*)(const char *, int, ...);
    using OpenAt = int (*)(int, const char *, int, ...);
    const bool at = std::strncmp(symbol, "openat", 6) == 0;
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(arguments, int)) : 0;
    const int fd = at ? reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol))(folder, path, flags, mode)
                      : reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol))(path, flags, mode);
    if (watch.armed && fd >= 0 && (flags & O_ACCMODE) != O_RDONLY && pathAt(folder, path) == watch.target)
        watch.file = fd;
    return fd;
}

ssize_t writeAtAndWatch(const char *symbol, int fd, const void *data, size_t size, off_t offset)
{
    using Write = ssize_t (*)(int, const void *, size_t, off_t);
    const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, symbol));
    // The copy is what takes the earlier content, which is all 'e', before the file is written.
    if (watch.armed && fd != watch.file && size > 0 && static_cast<const char *>(data)[0] == 'e')
        watch.copy = fd;
    if (watch.armed && fd == watch.copy && ++watch.copyPieces == watch.killAtCopyPiece) {
        // Cut as a kill cuts a write.
        real(fd, data, size / 2, offset);
        ::raise(SIGKILL);
    }
    if (watch.armed && fd == watch.file && !watch.fileWritten) {
        watch.fileWritten = true;
        watch.event('W');
    }
    return real(fd, data, size, offset);
}

} // namespace

extern "C" int syncfs(int fd) noexcept
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "syncfs"));
    ++volumeSyncs;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    ++fileSyncs;
    if (watch.armed && fd == watch.copy)
        watch.event('S');
    return real(fd);
}

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (watch.armed)
            watch.event('F');
    } else {
        ++fileSyncs;
    }
    return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (watch.armed && isStagedName(from) && isBackupName(to))
        watch.event('R');
    return real(from, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    if (watch.armed && isStagedName(from) && isBackupName(to))
        watch.event('R');
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    return writeAtAndWatch("pwrite", fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset)
{
    return writeAtAndWatch("pwrite64", fd, data, size, offset);
}

OSTREL_TEST_INTERPOSE_OPENS(openAndWatch)

namespace {

using PlainFiles::contents;

// The mark of a copy of earlier content that a write in place keeps.
const QRegularExpression backupMark(QStringLiteral("\\.~[a-z_]+-backup-"));

// A file with a second hard name, which a write therefore writes in place, and its state folder.
struct InPlaceFile
{
    QString root;
    QString path;
    QByteArray earlier;

    void make() const
    {
        QDir(root).removeRecursively();
        PlainFiles::make(path, earlier);
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(root + "/other-name.txt").constData()) == 0);
    }
    // The copies that hold, or claim to hold, the earlier content: beside the file or in the
    // state folder.
    QStringList copies(const TestStateFolder &state) const
    {
        QStringList found;
        const QString folder = QFileInfo(path).absolutePath();
        for (const QString &name : PlainFiles::namesIn(folder).filter(backupMark))
            found.append(folder + "/" + name);
        for (const QString &name : PlainFiles::namesIn(state.keptFolder()).filter(backupMark))
            found.append(state.keptFolder() + "/" + name);
        return found;
    }
    // Writes new bytes in place in a forked child, killed at that piece of the copy; the events
    // the child saw. streamed: the bytes arrive in pieces, as a publish's answer does.
    ForkedChild::Result writeKilledAt(const QByteArray &bytes, int piece, bool streamed = false) const
    {
        const QByteArray target = QFile::encodeName(path);
        return ForkedChild::run(
                [&] {
                    watch = InPlaceWatch();
                    std::strncpy(watch.target, target.constData(), sizeof(watch.target) - 1);
                    watch.killAtCopyPiece = piece;
                    watch.armed = true;
                },
                [&] {
                    UserFileWrite::Options options;
                    options.inPlaceAllowed = true;
                    UserFileWrite::Result result;
                    if (streamed) {
                        UserFileWrite write(path, options);
                        constexpr qsizetype piece = 100000;
                        bool written = write.open();
                        for (qsizetype at = 0; written && at < bytes.size(); at += piece)
                            written = write.write(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
                        if (written)
                            write.commit();
                        result = write.result();
                    } else {
                        result = UserFileWrite::write(path, bytes, options);
                    }
                    watch.armed = false;
                    if (!result.isNew())
                        return QString("not written: %1").arg(result.reason);
                    return QString::fromLatin1(watch.events, watch.eventCount);
                });
    }
};

} // namespace

void TestWriteOrder::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestWriteOrder::manyFilesOneVolumeSync_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("wanted"); // syncs of the volume
    // Below 16 files a sync of the volume, which waits for all its other users wrote as well,
    // costs more than it saves.
    QTest::newRow("15 files") << 15 << 0;
    QTest::newRow("16 files") << 16 << 1;
    QTest::newRow("300 files") << 300 << 1;
}

// The staged files of a publish reach the disk with one sync of their volume, not one sync each.
void TestWriteOrder::manyFilesOneVolumeSync()
{
    QFETCH(int, files);
    QFETCH(int, wanted);

    ExporterFolder spec;
    spec.name = QString("syncs-%1").arg(files);
    spec.multiFile = true;
    spec.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nfile {{ body.name }}\n\n{% endfor %}\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (int i = 0; i < files; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    const QString folder = m_dir.filePath(spec.name + "-out");
    QVERIFY(QDir().mkpath(folder));

    const int volumeBefore = volumeSyncs;
    const int filesBefore = fileSyncs;
    publishProject(folder, document);
    const int volume = volumeSyncs - volumeBefore;
    const int each = fileSyncs - filesBefore;

    QCOMPARE(PlainFiles::namesIn(folder).size(), files);
    QCOMPARE(contents(folder + "/b7.txt"), QByteArray("file b7\n"));
    QCOMPARE(volume, wanted);
    if (wanted == 0)
        QVERIFY2(each >= files, qPrintable(QString("%1 syncs of files").arg(each)));
    else
        QVERIFY2(each < 16, qPrintable(QString("%1 syncs of files beside the volume's").arg(each)));
}

void TestWriteOrder::copyOnDiskBeforeTheFileChanges_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::newRow("whole bytes") << false;
    QTest::newRow("streamed") << true;
}

// Before the first byte of the file changes, its earlier content is in a copy that was flushed,
// then named, and whose name was flushed with its folder; a streamed answer waits in a side file
// until then, which goes with the write's end.
void TestWriteOrder::copyOnDiskBeforeTheFileChanges()
{
    QFETCH(bool, streamed);

    InPlaceFile file;
    file.root = m_dir.filePath(QString("order-%1").arg(streamed));
    file.path = file.root + "/folder/file.txt";
    file.earlier = QByteArray(3 << 20, 'e');
    const TestStateFolder state(m_dir.filePath(QString("order-%1-state").arg(streamed)));
    file.make();
    const QByteArray bytes(4 << 20, 'n');

    const ForkedChild::Result result = file.writeKilledAt(bytes, 0, streamed);
    QCOMPARE(result.exitCode, 0);
    const QString events = result.text;
    const qsizetype synced = events.indexOf('S');
    const qsizetype named = events.indexOf('R');
    const qsizetype folderSynced = events.indexOf('F', named);
    const qsizetype changed = events.indexOf('W');
    QVERIFY2(changed >= 0, qPrintable(events));
    QVERIFY2(synced >= 0 && synced < named && named < folderSynced && folderSynced < changed, qPrintable(events));
    QCOMPARE(contents(file.path), bytes);
    QCOMPARE(file.copies(state), QStringList());
    QCOMPARE(PlainFiles::namesIn(QFileInfo(file.path).absolutePath()), QStringList{"file.txt"});
}

void TestWriteOrder::killedInsideTheCopy_data()
{
    QTest::addColumn<int>("piece"); // the write of the copy, of 1 MiB each, that the kill cuts
    QTest::newRow("first piece") << 1;
    QTest::newRow("fifth piece") << 5;
    QTest::newRow("last piece") << 9;
}

// A kill while the earlier content of a multi-megabyte file is copied leaves the file as it was,
// and no copy cut short under the name of one that holds the earlier content: the next write
// names only whole copies.
void TestWriteOrder::killedInsideTheCopy()
{
    QFETCH(int, piece);

    InPlaceFile file;
    file.root = m_dir.filePath(QString("killed-%1").arg(piece));
    file.path = file.root + "/folder/file.txt";
    file.earlier = QByteArray((8 << 20) + 100, 'e');
    const TestStateFolder state(m_dir.filePath(QString("killed-%1-state").arg(piece)));
    file.make();

    const ForkedChild::Result result = file.writeKilledAt(QByteArray(9 << 20, 'n'), piece);
    QCOMPARE(result.exitCode, -1);
    QCOMPARE(contents(file.path), file.earlier);
    for (const QString &copy : file.copies(state))
        QVERIFY2(contents(copy) == file.earlier, qPrintable(QString("%1 holds %2 bytes").arg(copy).arg(contents(copy).size())));

    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    const UserFileWrite::Result next = UserFileWrite::write(file.path, "next\n", options);
    QVERIFY2(next.isNew(), qPrintable(next.reason));
    for (const QString &copy : next.backups)
        QVERIFY2(contents(copy) == file.earlier, qPrintable(QString("%1 holds %2 bytes").arg(copy).arg(contents(copy).size())));
    QCOMPARE(contents(file.path), QByteArray("next\n"));
}

QTEST_GUILESS_MAIN(TestWriteOrder)
#include "tst_writeorder.moc"
