/*
 * Exercises the FileTools functions, and part of DirectoryScanner, on real files, with tables for
 * the functions that work on text alone. init() gives each test and each data row a new temporary
 * folder, which make() fills and contents() reads back without going through FileTools. Failures
 * are expected as thrown Error objects, whose text errorText() hands back for comparison. To
 * provoke them, the tests use missing paths, folders in place of files, a lowered file size limit
 * and withdrawn permissions, and then check what is left on disk.
 */
#include "directoryscanner.h"
#include "error.h"
#include "filetools.h"
#include "statefolder.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Makes missing parent folders first, since QFile::open does not. Opening for writing alone
// truncates, so a second call replaces the content.
void make(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns an empty string when nothing was thrown, so a check for an expected message then fails.
// Exceptions other than Error pass through.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

QStringList relative(const QString &root, const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result.append(QDir(root).relativeFilePath(path));
    return result;
}

// Limits how large a file this process may write, so a write fails even for root.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is lowered: SIGXFSZ ends the process by default,
    // while an ignored one lets the write fail with an error. The soft limit alone changes,
    // because a lowered hard limit could not be raised again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the limit is raised first, so there is no moment with a low
    // limit and the default signal action.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Slots ending in _data fill the table for the slot named before that ending. path() resolves
// against the folder that init() replaces, so a path must not be kept from one test to the next.
class TestFileTools : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writeCreatesFoldersAndTruncates();
    void textMode();
    void errors_data();
    void errors();
    void failedWriteKeepsOldFile();
    void writableFileInReadOnlyFolder();
    void copyFileAndFolder();
    void deleteFiles();
    void removeFolder();
    void removeFolderKeepsLinkTargets();
    void touchFile();
    void normalization();
    void expandFiles();
    void expandFilesStaysInTreeOnLinks();
    void scannerOrderAndHidden();
    void scannerStopsOnLinkCycle();
    void uniqueDisplayNames_data();
    void uniqueDisplayNames();
    void shortestUniqueSuffixes_data();
    void shortestUniqueSuffixes();
    void commonDirectoryPrefix_data();
    void commonDirectoryPrefix();
    void wildcard_data();
    void wildcard();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
};

void TestFileTools::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The second write is shorter, 5 bytes after 22, so any rest of the first content would show. Both
// ways of writing must make the missing parent folders.
void TestFileTools::writeCreatesFoldersAndTruncates()
{
    const QString file = path("a/b/c/out.txt");
    FileTools::writeFile(file, "a longer first content");
    QCOMPARE(contents(file), QByteArray("a longer first content"));
    FileTools::writeFile(file, "short");
    QCOMPARE(FileTools::readFile(file), QByteArray("short"));
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end. Line end bytes must arrive unchanged.
    FileTools::writeFileAtomically(path("d/atomic.bin"), QByteArray("\0\r\n", 3));
    QCOMPARE(contents(path("d/atomic.bin")), QByteArray("\0\r\n", 3));
}

void TestFileTools::textMode()
{
    const QString file = path("lines.txt");
    FileTools::writeFile(file, "a\nb\n", true);
    // Line feeds are the local line end here.
    QCOMPARE(contents(file), QByteArray("a\nb\n"));
    // Written past FileTools, so that the carriage return is surely in the file. A plain read
    // keeps it; a read in text mode turns the pair into a single line feed.
    make(file, "a\r\nb");
    QCOMPARE(FileTools::readFile(file, false), QByteArray("a\r\nb"));
    QCOMPARE(FileTools::readFile(file, true), QByteArray("a\nb"));
}

// Passed through the test table as int, which spares a metatype declaration.
enum Operation { Read, Write, Copy };

// In the message, %1 is the path and %2 the system's text. An empty systemText means that errors()
// asks for some text after the prefix without fixing its words.
void TestFileTools::errors_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("systemText");

    QTest::newRow("load missing") << int(Read) << "missing.txt" << "Failed to load %1: %2"
                                  << "No such file or directory";
    QTest::newRow("load folder") << int(Read) << "folder" << "Failed to load %1: %2" << QString();
    // The file name itself contains a place marker. If the path were filled in first and the
    // system text after it, the text would land inside the name.
    QTest::newRow("percent in path") << int(Read) << "100%2.txt" << "Failed to load %1: %2"
                                     << "No such file or directory";
    // This file can be opened, but reading from its start fails since nothing is mapped at address
    // zero. That reaches the read error, which has a different message from a failed open.
    QTest::newRow("read error") << int(Read) << "/proc/self/mem" << "Failed to read %1: %2"
                                << QString();
    QTest::newRow("write onto folder") << int(Write) << "folder" << "Failed to write %1: %2"
                                       << QString();
    // plain is a regular file, so it cannot serve as the parent folder.
    QTest::newRow("write below file") << int(Write) << "plain/x.txt" << "Failed to write %1: %2"
                                      << QString();
    // A copy whose source is missing fails as a load and names the source, not the destination.
    QTest::newRow("copy missing source") << int(Copy) << "missing.txt"
                                         << "Failed to load %1: %2" << "No such file or directory";
}

void TestFileTools::errors()
{
    QFETCH(int, operation);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(QString, systemText);

    QDir(m_dir->path()).mkdir("folder");
    make(path("plain"));
    // Absolute targets such as /proc/self/mem are taken as they are; the others lie in the
    // temporary folder.
    const QString file = QFileInfo(target).isAbsolute() ? target : path(target);

    // The braces matter: with QString() in parentheses this line would declare a function instead
    // of an object.
    Error caught(QString{});
    // Kept apart from the text, so an Error with an empty text still counts as thrown.
    bool thrown = false;
    try {
        if (operation == Read)
            FileTools::readFile(file);
        else if (operation == Write)
            FileTools::writeFile(file, "data");
        else
            FileTools::copyFile(file, path("copy.txt"));
    } catch (const Error &error) {
        caught = error;
        thrown = true;
    }
    QVERIFY(thrown);
    // The path is expected in the text alone; file() stays empty and line() stays -1.
    QCOMPARE(caught.file(), QString());
    QCOMPARE(caught.line(), -1);
    // The template is cut before %2 and then gets the path, so "Failed to load %1: %2" becomes
    // "Failed to load <path>: ". Cutting first keeps a "%2" within the path from being taken for
    // the marker.
    const QString prefix = message.left(message.indexOf("%2")).arg(file);
    QVERIFY2(caught.text().startsWith(prefix), qPrintable(caught.text()));
    const QString rest = caught.text().mid(prefix.size());
    QVERIFY2(!rest.isEmpty(), "the system's error text is missing");
    if (!systemText.isEmpty())
        QCOMPARE(rest, systemText);
    // A failed copy must not leave a destination behind.
    QVERIFY(!QFile::exists(path("copy.txt")));
}

// A write or copy that breaks off midway must leave the earlier content whole and no extra file
// beside it.
void TestFileTools::failedWriteKeepsOldFile()
{
    const QString file = path("keep.txt");
    make(file, "old content");
    // 262144 bytes against a limit of 4096, so the write starts and then fails.
    const QByteArray big(256 * 1024, 'n');
    QString text;
    {
        // The limit holds for the whole process, test log included, so the block ends before
        // anything is checked.
        FileSizeLimit limit(4096);
        text = errorText([&] { FileTools::writeFile(file, big); });
    }
    QVERIFY2(text.startsWith("Failed to write " + file + ": "), qPrintable(text));
    QCOMPARE(contents(file), QByteArray("old content"));

    // Made between the two limited blocks, because this file is itself larger than the limit.
    make(path("big.txt"), big);
    {
        FileSizeLimit limit(4096);
        // Reading is not limited, so the failure comes from writing, and the message names the
        // destination.
        text = errorText([&] { FileTools::copyFile(path("big.txt"), file); });
    }
    QVERIFY2(text.startsWith("Failed to write " + file + ": "), qPrintable(text));
    QCOMPARE(contents(file), QByteArray("old content"));
    // Hidden files are listed too, so a leftover temporary file would show under a hidden name as
    // well.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"big.txt", "keep.txt"}));
}

// A folder without write permission allows no new name in it, so a file there can be changed just
// in place. The result says how far the call came: 1 if the writable file was refused, 2 if a
// target that must fail was written, 0 if all went as expected.
void TestFileTools::writableFileInReadOnlyFolder()
{
    const QString folder = path("locked");
    const QString file = folder + "/project.txt";
    make(file, "old content");
    make(folder + "/other.txt", "other");
    int result = 0;
    {
        TestStateFolder state(m_dir->path());
        ReadOnlyFolder locked(m_dir->path(), folder, file);
        // Takes the write permission from the owner too, which makes other.txt the read-only
        // target of the loop below.
        QFile::setPermissions(folder + "/other.txt", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // Permission bits do not hold back root, so the refusals can be seen only without its
        // rights. The outcome comes back as a number and is compared after the block.
        result = runUnprivileged([&] {
            try {
                FileTools::writeFile(file, "new content");
            } catch (const Error &) {
                return 1;
            }
            // A file that is not there yet cannot be made in place, and a read-only one
            // stays read-only: both still fail.
            for (const QString &target : {folder + "/new.txt", folder + "/other.txt"}) {
                try {
                    FileTools::writeFile(target, "x");
                    // Reached when writeFile did not throw, which is wrong for both targets.
                    return 2;
                } catch (const Error &) {
                }
            }
            return 0;
        });
        // The earlier content was kept in the state folder while the file was written, and went.
        QVERIFY2(state.copies().isEmpty(), qPrintable(state.copies().join(", ")));
    }
    // Checked after the block, when the helper objects have been destroyed. The contents are then
    // read by the test process itself.
    QCOMPARE(result, 0);
    QCOMPARE(contents(file), QByteArray("new content"));
    QVERIFY(!QFile::exists(folder + "/new.txt"));
    QCOMPARE(contents(folder + "/other.txt"), QByteArray("other"));
}

// copyFile makes the missing folder single, and copyFolder takes the whole depth of the tree but
// leaves hidden files out.
void TestFileTools::copyFileAndFolder()
{
    make(path("src/a.txt"), "A");
    make(path("src/sub/b.txt"), "B");
    make(path("src/sub/deeper/c.txt"), "C");
    make(path("src/.hidden"), "H");
    FileTools::copyFile(path("src/a.txt"), path("single/copy.txt"));
    QCOMPARE(contents(path("single/copy.txt")), QByteArray("A"));

    FileTools::copyFolder(path("src"), path("dst"));
    QCOMPARE(contents(path("dst/a.txt")), QByteArray("A"));
    QCOMPARE(contents(path("dst/sub/b.txt")), QByteArray("B"));
    QCOMPARE(contents(path("dst/sub/deeper/c.txt")), QByteArray("C"));
    QVERIFY(!QFile::exists(path("dst/.hidden")));
}

// The list is worked through in order. one is deleted, gone is passed over because a missing file
// is no error, and the empty name throws, so two is not reached and stays.
void TestFileTools::deleteFiles()
{
    make(path("one"));
    make(path("two"));
    const QString text = errorText(
            [&] { FileTools::deleteFiles({path("one"), path("gone"), QString(), path("two")}); });
    QCOMPARE(text, QString("Delete file: No name given"));
    QVERIFY(!QFile::exists(path("one")));
    QVERIFY(QFile::exists(path("two")));

    // A folder is not deleted as a file. The message then begins with the path.
    QDir(m_dir->path()).mkdir("notafile");
    QCOMPARE(errorText([&] { FileTools::deleteFiles({path("notafile")}); }),
             path("notafile") + ": Failed to delete file");
}

// A folder that does not exist counts as removed. Hidden entries must go as well, or the folder
// would not be empty and could not be deleted.
void TestFileTools::removeFolder()
{
    QVERIFY(FileTools::removeFolder(path("does/not/exist")));
    make(path("tree/a.txt"));
    make(path("tree/.hidden"));
    make(path("tree/sub/.hiddenfolder/x"));
    make(path("tree/sub/y"));
    // The target does not exist, so a check that follows links would take this entry for absent,
    // and it would keep the folder from being removed.
    QVERIFY(QFile::link(path("tree/nowhere"), path("tree/dangling")));
    // Leads back to the root of the tree; a removal that followed it would walk in circles.
    QVERIFY(QFile::link(path("tree"), path("tree/sub/cycle")));
    QVERIFY(FileTools::removeFolder(path("tree")));
    QVERIFY(!QFileInfo::exists(path("tree")));
}

// Links inside the tree are removed as links; the folder and file they lead to keep their content.
void TestFileTools::removeFolderKeepsLinkTargets()
{
    make(path("outside/precious.txt"), "keep me");
    make(path("tree/own.txt"));
    QVERIFY(QFile::link(path("outside"), path("tree/linkedfolder")));
    QVERIFY(QFile::link(path("outside/precious.txt"), path("tree/linkedfile")));
    QVERIFY(FileTools::removeFolder(path("tree")));
    QVERIFY(!QFileInfo::exists(path("tree")));
    QCOMPARE(contents(path("outside/precious.txt")), QByteArray("keep me"));

    // A link named as the folder itself goes, not the folder it leads to.
    QVERIFY(QFile::link(path("outside"), path("alias")));
    QVERIFY(FileTools::removeFolder(path("alias")));
    // Asks about the link itself, where exists() would follow it and answer for the target.
    QVERIFY(!QFileInfo(path("alias")).isSymLink());
    QCOMPARE(contents(path("outside/precious.txt")), QByteArray("keep me"));
}

void TestFileTools::touchFile()
{
    const QString file = path("stamp.txt");
    make(file, "abc");
    // Two days back, far more than any rounding of file times.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    {
        QFile f(file);
        // Opening for reading and writing does not truncate, so the content stays for the last
        // check.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The second path has neither file nor folder, and the call must still not throw.
    FileTools::touchFiles({file, path("absent/none.txt")});
    QVERIFY(QFileInfo(file).lastModified() > old.addSecs(60));
    QCOMPARE(contents(file), QByteArray("abc"));
}

// Both names look alike, but the first has 9 characters, with the accent as one of its own, and
// the second 8. The composed form is the normal one.
void TestFileTools::normalization()
{
    const QString decomposed = QString("Cafe") + QChar(0x0301) + ".png";
    const QString composed = QString("Caf") + QChar(0x00e9) + ".png";
    QCOMPARE(FileTools::normalizedPath(decomposed), composed);
    QVERIFY(!FileTools::isNormalized(decomposed));
    QVERIFY(FileTools::isNormalized(composed));
}

// Paths named directly come first, then the content of named folders. ghost.png does not exist and
// is still returned, with its ".." resolved; the named notes.txt fails the pattern.
void TestFileTools::expandFiles()
{
    make(path("drop/a.png"));
    make(path("drop/B.PNG"));
    make(path("drop/notes.txt"));
    make(path("drop/.hidden.png"));
    make(path("drop/sub/c.png"));
    make(path("drop/sub/deep/d.png"));
    make(path("single.png"));

    const QStringList result = FileTools::expandFiles(
            {path("single.png"), path("drop"), path("drop/../ghost.png"), path("notes.txt")},
            {"*.png"});
    // Two named files and four from drop: a.png, B.PNG, sub/c.png and sub/deep/d.png. Hidden and
    // text files are left out.
    QCOMPARE(result.size(), 6);
    QCOMPARE(result.at(0), path("single.png"));
    QCOMPARE(result.at(1), path("ghost.png"));
    // The two files directly in drop are sorted here, so their order is not part of the test.
    // Capitals sort before small letters, which puts B.PNG first.
    QStringList level1 = relative(m_dir->path(), result.mid(2, 2));
    level1.sort();
    QCOMPARE(level1, QStringList({"drop/B.PNG", "drop/a.png"}));
    QCOMPARE(relative(m_dir->path(), result.mid(4)),
             QStringList({"drop/sub/c.png", "drop/sub/deep/d.png"}));
    QVERIFY(FileTools::expandFiles({}, {"*.png"}).isEmpty());
}

// Links to folders found on the way are not entered, neither the cycle nor the way out. A link to
// a file is taken under its own name, hence alias.png beside b.png.
void TestFileTools::expandFilesStaysInTreeOnLinks()
{
    make(path("drop/a.png"));
    make(path("drop/sub/b.png"));
    make(path("elsewhere/secret.png"));
    QVERIFY(QFile::link(path("drop"), path("drop/sub/up")));
    QVERIFY(QFile::link(path("elsewhere"), path("drop/out")));
    QVERIFY(QFile::link(path("drop/sub/b.png"), path("drop/alias.png")));

    QStringList result = relative(m_dir->path(), FileTools::expandFiles({path("drop")}, {"*.png"}));
    result.sort();
    QCOMPARE(result, QStringList({"drop/a.png", "drop/alias.png", "drop/sub/b.png"}));

    // A named link is followed: the user chose it.
    result = relative(m_dir->path(), FileTools::expandFiles({path("drop/out")}, {"*.png"}));
    // The path keeps the name of the link instead of that of its target, elsewhere.
    QCOMPARE(result, QStringList({"drop/out/secret.png"}));
}

// Files of a folder precede its subfolders, with or without hidden entries. The same setting also
// governs the direct lists: two folders, .h and B, and three files, .hidden among them.
void TestFileTools::scannerOrderAndHidden()
{
    make(path("a/z.txt"));
    make(path("a/a.txt"));
    make(path("a/B/y.txt"));
    make(path("a/.h/x.txt"));
    make(path("a/.hidden"));
    DirectoryScanner scanner;
    QCOMPARE(relative(m_dir->path(), scanner.scanFiles(path("a"))),
             QStringList({"a/a.txt", "a/z.txt", "a/B/y.txt"}));
    scanner.setIncludeHidden(true);
    QCOMPARE(relative(m_dir->path(), scanner.scanFiles(path("a"))),
             QStringList({"a/.hidden", "a/a.txt", "a/z.txt", "a/.h/x.txt", "a/B/y.txt"}));
    QList<QFileInfo> folders = scanner.listSubFolders(QDir(path("a")));
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders.at(0).fileName(), QString(".h"));
    QCOMPARE(scanner.listFiles(QDir(path("a"))).size(), 3);
    QVERIFY(scanner.scanFiles(path("missing")).isEmpty());
}

// The links lead to the root, to the folder that holds the link, and out of the tree. Each file
// must still come once, and c.txt not at all.
void TestFileTools::scannerStopsOnLinkCycle()
{
    make(path("root/a.txt"));
    make(path("root/sub/b.txt"));
    make(path("outside/c.txt"));
    QVERIFY(QFile::link(path("root"), path("root/sub/loop")));
    QVERIFY(QFile::link(path("root/sub"), path("root/sub/self")));
    QVERIFY(QFile::link(path("outside"), path("root/away")));
    QCOMPARE(relative(m_dir->path(), DirectoryScanner().scanFiles(path("root"))),
             QStringList({"root/a.txt", "root/sub/b.txt"}));
}

// A name gets parent folders added just where it clashes with another; the result keeps the order
// of the input.
void TestFileTools::uniqueDisplayNames_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QStringList() << QStringList();
    QTest::newRow("distinct") << QStringList{"/p/a.png", "/q/b.png"} << QStringList{"a.png", "b.png"};
    QTest::newRow("one clash") << QStringList{"a/x.png", "b/x.png", "c/y.png"}
                               << QStringList{"a/x.png", "b/x.png", "y.png"};
    // With one folder added, the first two are still both a/x.png. All three then take another
    // folder, even p/b/x.png, which b/x.png would already have set apart: clashing names grow
    // together.
    QTest::newRow("equal length tails") << QStringList{"p/a/x.png", "q/a/x.png", "p/b/x.png"}
                                        << QStringList{"p/a/x.png", "q/a/x.png", "p/b/x.png"};
    // Equal paths cannot be told apart, so growth ends at the full path, leading slash included.
    QTest::newRow("same path twice") << QStringList{"/r/s/x.png", "/r/s/x.png"}
                                     << QStringList{"/r/s/x.png", "/r/s/x.png"};
    QTest::newRow("interleaved") << QStringList{"/1/x", "/2/y", "/3/x", "/4/y", "/5/z"}
                                 << QStringList{"1/x", "2/y", "3/x", "4/y", "z"};
    // Names that differ in case count as different, so neither gets a folder.
    QTest::newRow("case differs") << QStringList{"a/X.png", "b/x.png"}
                                  << QStringList{"X.png", "x.png"};
}

void TestFileTools::uniqueDisplayNames()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QCOMPARE(FileTools::uniqueDisplayNames(paths), names);
}

void TestFileTools::shortestUniqueSuffixes_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("empty") << QStringList() << QStringList();
    // The shorter path is used up at a/x, which is also the end of the longer one, so the longer
    // one needs all three parts.
    QTest::newRow("different depth") << QStringList{"a/x", "b/a/x"} << QStringList{"a/x", "b/a/x"};
    QTest::newRow("leading slash kept") << QStringList{"/a/x", "/b/x"} << QStringList{"a/x", "b/x"};
    QTest::newRow("identical") << QStringList{"/a/x", "/a/x"} << QStringList{"/a/x", "/a/x"};
}

void TestFileTools::shortestUniqueSuffixes()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, suffixes);
    QCOMPARE(FileTools::shortestUniqueSuffixes(paths), suffixes);
}

// The prefix is cut back to the last shared slash, which it includes; without a shared slash it is
// empty.
void TestFileTools::commonDirectoryPrefix_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("empty list") << QStringList() << QString();
    QTest::newRow("shared folder") << QStringList{"a/b/c", "a/b/d"} << "a/b/";
    QTest::newRow("no folder") << QStringList{"abc", "abd"} << QString();
    QTest::newRow("one path") << QStringList{"/x/y/z.png"} << "/x/y/";
    // All three begin with "/img", but that is only part of a folder name, so the prefix falls
    // back to "/".
    QTest::newRow("partial name") << QStringList{"/img/hero1.png", "/img/hero2.png", "/img2/a"}
                                  << "/";
    QTest::newRow("case sensitive") << QStringList{"/A/x", "/a/x"} << "/";
}

void TestFileTools::commonDirectoryPrefix()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, prefix);
    QCOMPARE(FileTools::commonDirectoryPrefix(paths), prefix);
}

// The star, the question mark and the bracket class have a special meaning; other signs that
// regular expressions use must match as themselves. The pattern covers the whole text, so "*.png"
// refuses "photo.png.bak".
void TestFileTools::wildcard_data()
{
    QTest::addColumn<QString>("wildcard");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star ext") << "*.png" << false << "photo.PNG" << true;
    QTest::newRow("anchored end") << "*.png" << false << "photo.png.bak" << false;
    QTest::newRow("case sensitive") << "*.png" << true << "photo.PNG" << false;
    QTest::newRow("star crosses slash") << "*.png" << false << "/data/images/Hero.PNG" << true;
    QTest::newRow("dot literal") << "a.b" << false << "axb" << false;
    QTest::newRow("plus literal") << "a+b" << false << "a+b" << true;
    QTest::newRow("plus not repeat") << "a+b" << false << "aab" << false;
    QTest::newRow("dollar literal") << "a$b" << false << "a$b" << true;
    QTest::newRow("parens braces pipe") << "(x){1}|y" << false << "(x){1}|y" << true;
    QTest::newRow("caret backslash") << "^\\" << false << "^\\" << true;
    QTest::newRow("question one") << "a?c" << false << "abc" << true;
    QTest::newRow("question not two") << "a?c" << false << "abbc" << false;
    QTest::newRow("question not none") << "a?c" << false << "ac" << false;
    QTest::newRow("class kept") << "file[0-9].txt" << false << "file7.txt" << true;
    QTest::newRow("class rejects") << "file[0-9].txt" << false << "filex.txt" << false;
    QTest::newRow("anchored start") << "hero.png" << false << "/a/hero.png" << false;
}

void TestFileTools::wildcard()
{
    QFETCH(QString, wildcard);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    const QRegularExpression expression = FileTools::wildcardToRegularExpression(
            wildcard, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // An invalid expression matches nothing, so without this check rows that expect no match would
    // pass for the wrong reason.
    QVERIFY2(expression.isValid(), qPrintable(expression.pattern()));
    QCOMPARE(expression.match(text).hasMatch(), matches);
}

QTEST_GUILESS_MAIN(TestFileTools)
#include "tst_filetools.moc"
