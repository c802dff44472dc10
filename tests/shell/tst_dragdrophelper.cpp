/*
 * Builds drag and drop events by hand and passes them straight to a DragDropHelper, so no real
 * mouse drag is needed. One set of sample files, created before the first test, is shared by the
 * tests. Paths are turned into drag data, the enter event is delivered and its accepted flag read
 * back as the verdict. A drop relies on what the preceding enter event accepted, so the tests that
 * drop send that event first and then watch filesDropped through a signal spy.
 */
#include "dragdrophelper.h"

#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Accepting files dragged from the desktop and reporting them after the drop.
class TestDragDropHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropEmitsLocalPathsOnce();
    void acceptance_data();
    void acceptance();
    void refusedDragDropsNothing();
    void moveOnlySourceGetsNoAction();
    void modalDialogOfAnotherWindowRefuses();
    void filesFromMimeDataKeepsEverything();

private:
    static std::unique_ptr<QMimeData> mimeFor(const QStringList &paths);
    static bool enter(DragDropHelper &helper, QWidget &target, const QMimeData *data,
                      Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);

    // Deleted with its contents when the test object goes, so the paths below stay valid for the
    // whole run.
    QTemporaryDir m_dir;
    QString m_png;
    QString m_jpg;
    QString m_upperPng;
    QString m_text;
    QString m_folder;
};

void TestDragDropHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto touch = [this](const QString &name) {
        QFile file(m_dir.filePath(name));
        // QVERIFY returns without a value, which a lambda returning a QString cannot do, so a file
        // that cannot be created ends the run here.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(name));
        return file.fileName();
    };
    m_png = touch(QStringLiteral("sprite.png"));
    m_jpg = touch(QStringLiteral("photo.jpg"));
    m_upperPng = touch(QStringLiteral("picture.PNG"));
    m_text = touch(QStringLiteral("notes.txt"));
    m_folder = m_dir.filePath(QStringLiteral("frames"));
    QVERIFY(QDir().mkpath(m_folder));
}

// A path starting with "http" becomes a web address, which lets one list mix links with files;
// everything else is taken as a local path.
std::unique_ptr<QMimeData> TestDragDropHelper::mimeFor(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(path.startsWith(QLatin1String("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

bool TestDragDropHelper::enter(DragDropHelper &helper, QWidget &target, const QMimeData *data,
                               Qt::DropActions actions)
{
    QDragEnterEvent event(QPoint(1, 1), actions, data, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so a true result can only come from the helper accepting the drag.
    event.setAccepted(false);
    helper.dragEnterEvent(&event);
    Q_UNUSED(target);
    return event.isAccepted();
}

void TestDragDropHelper::dropEmitsLocalPathsOnce()
{
    QWidget target;
    DragDropHelper helper(&target, QStringList{"png", "jpg"});
    QVERIFY(target.acceptDrops());
    QSignalSpy dropped(&helper, &DragDropHelper::filesDropped);

    // One unsuitable file does not spoil the drag: the text file is left out and the two images
    // are reported in their given order. The events hold a plain pointer to this data, so it has
    // to outlive them.
    const auto data = mimeFor({m_png, m_text, m_jpg});
    QVERIFY(enter(helper, target, data.get()));
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    drop.setAccepted(false);
    helper.dropEvent(&drop);
    QVERIFY(drop.isAccepted());
    // Both copy and move are offered; the drop must settle on copy, because a source told of a
    // move may delete its originals.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // Not during the drop itself: listeners may open dialogs.
    QCOMPARE(dropped.count(), 0);
    QVERIFY(dropped.wait(500));
    // The wait above ends at the first emission, so these 30 ms leave time for a second one to
    // show up in the count.
    QTest::qWait(30);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toStringList(), (QStringList{m_png, m_jpg}));
}

void TestDragDropHelper::acceptance_data()
{
    // 2 selects the constructor taking extensions; other values are passed on as the integer mode.
    // As the rows show, 0 takes files and folders, 1 folders but not files.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    const QStringList images{"png", "jpg"};
    QTest::newRow("matching extension") << 2 << images << m_png << true;
    // Extensions are compared with case: "png" does not cover picture.PNG.
    QTest::newRow("extension case differs") << 2 << images << m_upperPng << false;
    QTest::newRow("other extension") << 2 << images << m_text << false;
    QTest::newRow("folder in file mode") << 2 << images << m_folder << false;
    QTest::newRow("no extensions: any file") << 2 << QStringList() << m_text << true;
    // The extension fits, so this refusal comes from the file not existing.
    QTest::newRow("missing file") << 2 << images << m_dir.filePath("gone.png") << false;
    QTest::newRow("any path: file") << 0 << QStringList() << m_text << true;
    QTest::newRow("any path: folder") << 0 << QStringList() << m_folder << true;
    QTest::newRow("any path: missing") << 0 << QStringList() << m_dir.filePath("gone") << false;
    QTest::newRow("folders: folder") << 1 << QStringList() << m_folder << true;
    QTest::newRow("folders: file") << 1 << QStringList() << m_png << false;
    QTest::newRow("web link") << 0 << QStringList() << QString("https://example.com/a.png") << false;
}

void TestDragDropHelper::acceptance()
{
    QFETCH(int, mode);
    QFETCH(QStringList, extensions);
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QWidget target;
    std::unique_ptr<DragDropHelper> helper = mode == 2
        ? std::make_unique<DragDropHelper>(&target, extensions)
        : std::make_unique<DragDropHelper>(&target, mode);
    const auto data = mimeFor({path});
    QCOMPARE(enter(*helper, target, data.get()), accepted);
    // The stored list has to agree with the verdict: the one path after an accepted drag, nothing
    // after a refusal.
    QCOMPARE(helper->acceptedFiles(), accepted ? QStringList{path} : QStringList());
}

void TestDragDropHelper::refusedDragDropsNothing()
{
    QWidget target;
    DragDropHelper helper(&target, QStringList{"png"});
    QSignalSpy dropped(&helper, &DragDropHelper::filesDropped);
    const auto accepted = mimeFor({m_png});
    QVERIFY(enter(helper, target, accepted.get()));
    // The next drag replaces what the first one accepted.
    const auto refused = mimeFor({m_text, m_jpg});
    // Neither file is a png. Had the list from the first drag survived, the drop below would
    // report sprite.png.
    QVERIFY(!enter(helper, target, refused.get()));
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, refused.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    helper.dropEvent(&drop);
    QVERIFY(!drop.isAccepted());
    QTest::qWait(40);
    QCOMPARE(dropped.count(), 0);
}

// The drag is still accepted when the source offers nothing but a move, yet the action becomes
// IgnoreAction, so the source is not told that its file was moved.
void TestDragDropHelper::moveOnlySourceGetsNoAction()
{
    QWidget target;
    DragDropHelper helper(&target, QStringList{"png"});
    const auto data = mimeFor({m_png});
    QDragEnterEvent event(QPoint(1, 1), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    helper.dragEnterEvent(&event);
    QVERIFY(event.isAccepted());
    QCOMPARE(event.dropAction(), Qt::IgnoreAction);
}

void TestDragDropHelper::modalDialogOfAnotherWindowRefuses()
{
    QWidget target;
    target.show();
    DragDropHelper helper(&target, QStringList{"png"});
    const auto data = mimeFor({m_png});

    QWidget other;
    other.show();
    QDialog modal(&other);
    modal.setModal(true);
    modal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&modal));
    // Confirms the precondition: without an active modal dialog the refusal below would prove
    // nothing.
    QCOMPARE(QApplication::activeModalWidget(), &modal);
    QVERIFY(!enter(helper, target, data.get()));
    modal.close();
    QVERIFY(!QApplication::activeModalWidget());
    // The same helper accepts once the dialog is closed, so modality has to be looked up at each
    // drag and not remembered.
    QVERIFY(enter(helper, target, data.get()));
}

void TestDragDropHelper::filesFromMimeDataKeepsEverything()
{
    const auto data = mimeFor({m_png, QStringLiteral("https://example.com/x.png"), m_png});
    // The web link leaves an empty string in its place and the repeated file stays, so results
    // line up index by index with the dragged URLs.
    QCOMPARE(DragDropHelper::filesFromMimeData(data.get()), (QStringList{m_png, QString(), m_png}));
    QVERIFY(DragDropHelper::filesFromMimeData(nullptr).isEmpty());

    // Decomposed umlauts from some desktops come out composed.
    auto decomposed = std::make_unique<QMimeData>();
    // An "a" followed by U+0308 has to become the single character U+00E4. The test creates no
    // such file, so the conversion must work on the path alone.
    decomposed->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Ba\u0308r.png"))});
    QCOMPARE(DragDropHelper::filesFromMimeData(decomposed.get()), QStringList{"/tmp/B\u00e4r.png"});
}

QTEST_MAIN(TestDragDropHelper)
#include "tst_dragdrophelper.moc"
