/*
 * Runs DirectoryScanner over small real trees and compares the paths it returns with literal
 * lists. init() makes a new temporary folder before each test function and each data row, so files
 * and links of one run cannot reach the next. A test then fills that folder through write(), scans
 * it, and shortens the results with relative(). Two small doubles take the place of the progress
 * receiver and the cancel check, which makes the folders entered and the effect of a cancel
 * visible.
 */
#include "directoryscanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the texts in the order they arrive. Since the scanner reports once per folder it enters,
// the size of the list also counts folders.
class RecordingProgress : public ScanProgressReceiver
{
public:
    QStringList texts;
    void showStatus(const QString &text) override { texts.append(text); }
};

// Gives the same answer at every call, so a test can have the scan cancelled from its very first
// question.
class FixedCancel : public ScanCancelCheck
{
public:
    explicit FixedCancel(bool cancelled) : m_cancelled(cancelled) {}
    bool isCancelled() override { return m_cancelled; }

private:
    bool m_cancelled;
};

} // namespace

// The scanner over trees written into a temporary folder.
class TestDirectoryScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void orderIsDepthFirstByName();
    void patterns_data();
    void patterns();
    void excludedFolderNames();
    void hiddenEntries();
    void progressAndCancel();
    void linkCycleAndLinkOutOfTheTree();
    void subFoldersRecursive();
    void findFile();

private:
    void write(const QString &relativePath);
    QString path(const QString &relative = QString()) const { return m_dir->filePath(relative); }
    QStringList relative(const QStringList &paths) const;

    // Replacing the pointer destroys the earlier QTemporaryDir, which removes its folder with all
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDirectoryScanner::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Makes a one-byte file below the temporary folder; tests care about names and places, not
// content.
void TestDirectoryScanner::write(const QString &relativePath)
{
    const QString full = path(relativePath);
    // QFile::open makes no folders, so the parents must exist before the file is opened.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Paths become relative to the temporary folder, not to the scanned one. Expected lists therefore
// begin with the name of the scanned folder, such as "t/a.png" for a scan of "t".
QStringList TestDirectoryScanner::relative(const QStringList &paths) const
{
    QStringList result;
    for (const QString &p : paths)
        result.append(QDir(m_dir->path()).relativeFilePath(p));
    return result;
}

// A folder's own files come before anything in its subfolders: a/z.txt precedes a/B/y.txt although
// B sorts before z.
void TestDirectoryScanner::orderIsDepthFirstByName()
{
    write("a/z.txt");
    write("a/a.txt");
    write("a/B/y.txt");
    write("a/c/x.txt");
    QCOMPARE(relative(DirectoryScanner().scanFiles(path("a"))),
             (QStringList{"a/a.txt", "a/z.txt", "a/B/y.txt", "a/c/x.txt"}));
    // A relative root gives relative paths.
    const QString current = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back before the comparison below,
    // because a failing QCOMPARE returns at once and would leave later tests in a folder that is
    // about to be deleted.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QStringList files = DirectoryScanner().scanFiles(QStringLiteral("a"));
    QDir::setCurrent(current);
    QCOMPARE(files.first(), QStringLiteral("a/a.txt"));
}

// Each row sets the filters and lists which of the six files written by patterns() must remain. An
// empty list means that filter is not in use.
void TestDirectoryScanner::patterns_data()
{
    QTest::addColumn<QStringList>("include");
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("everything") << none << none << none
                                << QStringList{"t/a.png", "t/b.PNG", "t/c.jpg", "t/build/d.png", "t/images/Hero.PNG",
                                               "t/images/hero.png"};
    QTest::newRow("star crosses slashes, any case")
            << QStringList{"*.png"} << none << none
            << QStringList{"t/a.png", "t/b.PNG", "t/build/d.png", "t/images/Hero.PNG", "t/images/hero.png"};
    QTest::newRow("whole path") << QStringList{"hero.png"} << none << none << QStringList{};
    QTest::newRow("any depth") << QStringList{"*/hero.png"} << none << none
                               << QStringList{"t/images/Hero.PNG", "t/images/hero.png"};
    QTest::newRow("exclude below a folder") << none << QStringList{"*/build/*"} << none
                                            << QStringList{"t/a.png", "t/b.PNG", "t/c.jpg", "t/images/Hero.PNG",
                                                           "t/images/hero.png"};
    // Extensions are given without a dot and match in any case: "png" takes b.PNG and "JPG" takes
    // c.jpg.
    QTest::newRow("extensions") << none << none << QStringList{"png", "JPG"}
                                << QStringList{"t/a.png", "t/b.PNG", "t/c.jpg", "t/build/d.png", "t/images/Hero.PNG",
                                               "t/images/hero.png"};
    // The class admits the names a and b, and the question mark stands for the n. c.jpg and d.png
    // fail at the class.
    QTest::newRow("question mark and class") << QStringList{"*/[ab].p?g"} << none << none
                                             << QStringList{"t/a.png", "t/b.PNG"};
}

void TestDirectoryScanner::patterns()
{
    QFETCH(QStringList, include);
    QFETCH(QStringList, exclude);
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected);
    for (const char *file : {"t/a.png", "t/b.PNG", "t/c.jpg", "t/build/d.png", "t/images/Hero.PNG", "t/images/hero.png"})
        write(QString::fromLatin1(file));
    DirectoryScanner scanner;
    scanner.setIncludeWildcards(include);
    scanner.setExcludeWildcards(exclude);
    // Rows without extensions leave the setter uncalled, so they test the scanner's initial state.
    if (!extensions.isEmpty())
        scanner.setIncludeExtensions(extensions);
    QStringList found = relative(scanner.scanFiles(path("t")));
    // Names that differ only in case come in no fixed order.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

// Folder names are excluded at any depth but with exact case: build and src/build go, Build stays.
void TestDirectoryScanner::excludedFolderNames()
{
    write("t/build/a.txt");
    write("t/Build/b.txt");
    write("t/src/build/c.txt");
    write("t/src/d.txt");
    DirectoryScanner scanner(QStringList{"*.txt"}, QStringList{"build"});
    QCOMPARE(relative(scanner.scanFiles(path("t"))), (QStringList{"t/Build/b.txt", "t/src/d.txt"}));
    // Of the three direct subfolders, build is excluded; Build and src remain.
    QCOMPARE(scanner.listSubFolders(QDir(path("t"))).size(), 2);
    // Matching no file, the scan still enters every folder.
    RecordingProgress progress;
    DirectoryScanner nothing(QStringLiteral("*.none"));
    nothing.setProgressReceiver(&progress);
    QVERIFY(nothing.scan(path("t")).isEmpty());
    // One text each for t, build, Build, src and src/build. This scanner has no excluded folder
    // names.
    QCOMPARE(progress.texts.size(), 5);
}

// One switch governs both hidden files and hidden folders. With it on, .folder/a still comes last,
// since files of t precede its subfolders.
void TestDirectoryScanner::hiddenEntries()
{
    write("t/.hidden");
    write("t/.folder/a");
    write("t/shown");
    DirectoryScanner scanner;
    QCOMPARE(relative(scanner.scanFiles(path("t"))), QStringList{"t/shown"});
    scanner.setIncludeHidden(true);
    QCOMPARE(relative(scanner.scanFiles(path("t"))), (QStringList{"t/.hidden", "t/shown", "t/.folder/a"}));
}

void TestDirectoryScanner::progressAndCancel()
{
    // The name has 46 characters, more than the 40 that are shown, so the shortened text is the
    // same kind wherever the temporary folder lies.
    const QString folder = path("abcdefghijklmnopqrstuvwxyz0123456789abcdefghij");
    QVERIFY(QDir().mkpath(folder));
    RecordingProgress progress;
    DirectoryScanner scanner;
    scanner.setProgressReceiver(&progress);
    scanner.scan(folder);
    QCOMPARE(progress.texts, QStringList{QStringLiteral("Scanning directory '...%1'").arg(folder.right(40))});
    progress.texts.clear();
    scanner.scan(QStringLiteral("short"));
    QCOMPARE(progress.texts, QStringList{QStringLiteral("Scanning directory 'short'")});

    write("c/a.txt");
    FixedCancel cancelled(true);
    progress.texts.clear();
    scanner.setCancelCheck(&cancelled);
    QVERIFY(scanner.scan(path("c")).isEmpty());
    // The receiver is still set, so an empty list shows that the cancel check is asked before the
    // first folder is reported.
    QVERIFY(progress.texts.isEmpty());
}

// Three links to folders: one back to the root, one out of the tree, and one to a folder inside
// it. None is entered, so file.txt appears once and t/a is the one subfolder listed.
void TestDirectoryScanner::linkCycleAndLinkOutOfTheTree()
{
    write("t/a/file.txt");
    write("outside/secret.txt");
    QVERIFY(QFile::link(path("t"), path("t/a/up")));
    QVERIFY(QFile::link(path("outside"), path("t/out")));
    QVERIFY(QFile::link(path("t/a"), path("t/same")));
    const QStringList found = relative(DirectoryScanner().scanFiles(path("t")));
    QCOMPARE(found, QStringList{"t/a/file.txt"});
    QCOMPARE(relative(DirectoryScanner().listSubFoldersRecursive(path("t"))), QStringList{"t/a"});
}

// The file pattern has no effect on the folder list. A folder is followed by its own subfolders,
// and the hidden .h is left out.
void TestDirectoryScanner::subFoldersRecursive()
{
    write("t/b/x/f");
    write("t/A/f");
    write("t/.h/f");
    QCOMPARE(relative(DirectoryScanner(QStringLiteral("*.none")).listSubFoldersRecursive(path("t"))),
             (QStringList{"t/A", "t/b", "t/b/x"}));
    QVERIFY(DirectoryScanner().listSubFoldersRecursive(path("missing")).isEmpty());
}

// The name is compared with the end of the path, with exact case: "b.png" finds ab.png and
// "x/ab.png" works too, while "B.png" finds nothing. The link back to t, added last, must not keep
// the search from ending.
void TestDirectoryScanner::findFile()
{
    write("t/x/ab.png");
    QCOMPARE(DirectoryScanner::findFileRecursive(path("t"), QStringLiteral("b.png")), path("t/x/ab.png"));
    QCOMPARE(DirectoryScanner::findFileRecursive(path("t"), QStringLiteral("x/ab.png")), path("t/x/ab.png"));
    QVERIFY(DirectoryScanner::findFileRecursive(path("t"), QStringLiteral("B.png")).isEmpty());
    QVERIFY(DirectoryScanner::findFileRecursive(path("missing"), QStringLiteral("ab.png")).isEmpty());
    QVERIFY(QFile::link(path("t"), path("t/x/loop")));
    QCOMPARE(DirectoryScanner::findFileRecursive(path("t"), QStringLiteral("ab.png")), path("t/x/ab.png"));
}

QTEST_GUILESS_MAIN(TestDirectoryScanner)
#include "tst_directoryscanner.moc"
