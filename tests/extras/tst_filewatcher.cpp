/*
 * Checks how the file watcher reports differences between scans of a temporary folder tree. A
 * refresh compares the files found with the snapshot of the previous scan and emits filesChanged
 * with the added, modified and removed paths plus the full list. Most tests refresh synchronously
 * through a helper that catches this signal; one runs scans in the background and holds them with
 * a cancel check. The order of file changes and refreshes is what each expectation rests on.
 */
#include "filewatcher.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// Holds the first scan that asks it until released, so a test can act while a scan runs.
class Gate : public ScanCancelCheck
{
public:
    bool isCancelled() override
    {
        // The exchange lets just the first caller through to acquire(), and later calls return at
        // once. The semaphore starts with no permits, so that caller waits for release(); a
        // release that comes first is kept and ends the wait immediately. Use it with
        // refreshAsync(), since a synchronous refresh() would block the test before it could
        // release.
        if (!m_passed.exchange(true))
            m_open.acquire();
        return m_cancel;
    }
    void release() { m_open.release(); }
    // Atomic because the scan asks from another thread than the one the test runs on.
    std::atomic<bool> m_cancel{false};

private:
    QSemaphore m_open;
    std::atomic<bool> m_passed{false};
};

// Answers with a plain bool, which is enough as the tests change it between synchronous refreshes
// and not during a scan.
class FixedCancel : public ScanCancelCheck
{
public:
    bool cancelled = true;
    bool isCancelled() override { return cancelled; }
};

} // namespace

// Refreshes driven by explicit calls over a temporary tree.
class TestFileWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void changesBetweenRefreshes();
    void foldersAndFilters();
    void cancelledScanKeepsTheSnapshot();
    void requestsDuringAScanCollapse();
    void changesTravelQueued();

private:
    QString write(const QString &name, const QByteArray &content = "x");
    FileWatcher::FileChanges refresh(FileWatcher &watcher);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileWatcher::init()
{
    // A new folder for each test; replacing the pointer destroys the previous folder object, which
    // removes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestFileWatcher::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // WriteOnly truncates, so a second write to the same name replaces the content. The file is
    // closed when the function returns, before a scan can look at its size.
    file.open(QIODevice::WriteOnly);
    file.write(content);
    // The absolute form is what the watcher reports, so callers can compare the returned path
    // directly.
    return QFileInfo(path).absoluteFilePath();
}

FileWatcher::FileChanges TestFileWatcher::refresh(FileWatcher &watcher)
{
    QSignalSpy spy(&watcher, &FileWatcher::filesChanged);
    watcher.refresh();
    // Gives the changes of a single signal. With none or several it returns a default object, so a
    // test that expects no changes also checks the file list to know that a scan took place.
    return spy.size() == 1 ? spy.first().first().value<FileWatcher::FileChanges>() : FileWatcher::FileChanges();
}

void TestFileWatcher::changesBetweenRefreshes()
{
    const QString a = write("a.txt");
    const QString b = write("sub/b.txt");
    FileWatcher watcher;
    watcher.addFolder(m_dir->path());

    FileWatcher::FileChanges changes = refresh(watcher);
    // There is no earlier snapshot, so the first scan reports the whole tree as added.
    QCOMPARE(changes.added(), (QStringList{a, b}));
    QCOMPARE(changes.files(), (QStringList{a, b}));
    QVERIFY(changes.modified().isEmpty() && changes.removed().isEmpty() && !changes.incomplete());

    changes = refresh(watcher);
    QVERIFY(changes.isEmpty());
    QVERIFY(!changes.incomplete());
    QCOMPARE(changes.files().size(), 2);

    // Same size, new time.
    QFile file(a);
    // ReadWrite keeps the content, so the size stays 1 and the time alone has to reveal the
    // change.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    changes = refresh(watcher);
    QCOMPARE(changes.modified(), QStringList{a});
    QVERIFY(changes.added().isEmpty());

    // Goes from 1 byte to 6, so the change shows even if both writes get the same time stamp. The
    // rename that follows has no category of its own: it appears as a removal plus an addition.
    write("sub/b.txt", "longer");
    QVERIFY(QFile::rename(a, m_dir->filePath("c.txt")));
    changes = refresh(watcher);
    QCOMPARE(changes.modified(), QStringList{b});
    QCOMPARE(changes.removed(), QStringList{a});
    QCOMPARE(changes.added(), QStringList{QFileInfo(m_dir->filePath("c.txt")).absoluteFilePath()});

    // Without folders the next scan finds nothing, so both files of the last snapshot count as
    // removed.
    watcher.setFolders({});
    changes = refresh(watcher);
    QCOMPARE(changes.removed().size(), 2);
    QVERIFY(changes.files().isEmpty());
}

void TestFileWatcher::foldersAndFilters()
{
    const QString png = write("a.png");
    write("b.txt");
    write("build/c.png");
    QTemporaryDir outside;
    QFile outsideFile(outside.filePath("d.png"));
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.close();
    QVERIFY(QDir().mkpath(m_dir->filePath("tree")));
    // One link leads to a folder outside the tree and one back up to its root. Following them
    // would bring in d.png, or a.png again through an endless loop.
    QVERIFY(QFile::link(outside.path(), m_dir->filePath("tree/out")));
    QVERIFY(QFile::link(m_dir->path(), m_dir->filePath("tree/up")));

    FileWatcher watcher;
    watcher.setFolders({m_dir->path(), m_dir->path()});
    // The name filter drops b.txt, and the excluded folder name drops build/c.png although it
    // matches *.png.
    watcher.setFilters({"*.png"}, {}, {"build"});
    FileWatcher::FileChanges changes = refresh(watcher);
    // A folder listed twice puts its files in twice; the links lead nowhere new.
    QCOMPARE(changes.files(), (QStringList{png, png}));
    QCOMPARE(changes.added(), (QStringList{png, png}));

    // A single call removes both entries of the folder listed twice. The removal is then reported
    // once, although the previous list held the path twice.
    watcher.removeFolder(m_dir->path());
    watcher.addFolder(m_dir->filePath("tree"));
    changes = refresh(watcher);
    QVERIFY(changes.files().isEmpty());
    QCOMPARE(changes.removed(), QStringList{png});
}

void TestFileWatcher::cancelledScanKeepsTheSnapshot()
{
    const QString a = write("a.txt");
    FileWatcher watcher;
    watcher.addFolder(m_dir->path());
    FixedCancel cancel;
    watcher.setCancelCheck(&cancel);
    FileWatcher::FileChanges changes = refresh(watcher);
    QVERIFY(changes.incomplete());
    // The aborted scan reports neither files nor changes, so a receiver must look at incomplete()
    // before it takes the empty list as an empty folder.
    QVERIFY(changes.isEmpty() && changes.files().isEmpty());

    cancel.cancelled = false;
    changes = refresh(watcher);
    // The file is still new here, because the aborted scan left the snapshot untouched.
    QCOMPARE(changes.added(), QStringList{a});
    QVERIFY(!changes.incomplete());
}

void TestFileWatcher::requestsDuringAScanCollapse()
{
    const QString a = write("a.txt");
    FileWatcher watcher;
    watcher.addFolder(m_dir->path());
    Gate gate;
    watcher.setCancelCheck(&gate);
    QSignalSpy spy(&watcher, &FileWatcher::filesChanged);
    watcher.refreshAsync();
    QVERIFY(watcher.isRefreshing());
    // Written while the first scan is held: only the re-run sees it.
    const QString b = write("b.txt");
    // Five requests during the held scan must lead to one further scan, not five.
    for (int i = 0; i < 5; ++i)
        watcher.refreshAsync();
    gate.release();
    QTRY_COMPARE(spy.size(), 2);
    QTRY_VERIFY(!watcher.isRefreshing());
    // Gives a surplus third scan time to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(spy.size(), 2);
    const auto second = spy.at(1).first().value<FileWatcher::FileChanges>();
    QCOMPARE(second.files(), (QStringList{a, b}));
    // Each file is added exactly once over both scans, whichever of them picked up b.txt.
    QCOMPARE(second.added().size() + spy.at(0).first().value<FileWatcher::FileChanges>().added().size(), 2);
}

void TestFileWatcher::changesTravelQueued()
{
    write("a.txt");
    FileWatcher watcher;
    watcher.addFolder(m_dir->path());
    QList<FileWatcher::FileChanges> received;
    // A queued connection copies the argument into an event, so the change object must be known to
    // Qt's meta-type system. Nothing arrives until QTRY_COMPARE runs the event loop.
    connect(&watcher, &FileWatcher::filesChanged, this,
            [&received](const FileWatcher::FileChanges &changes) { received.append(changes); }, Qt::QueuedConnection);
    watcher.refresh();
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().added().size(), 1);
}

// No widgets are involved, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestFileWatcher)
#include "tst_filewatcher.moc"
