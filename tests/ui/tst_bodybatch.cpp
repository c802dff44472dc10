/*
 * Drops one sprite on the body list of a real window and counts how often the editor signals a
 * scene change, then drops 1000 more and demands the same count. The data rows run this once with
 * 1000 file URLs and once with the single folder that holds them. Both drops are judged only after
 * list, editor and window agree on the current body, since counts read earlier could miss late
 * signals.
 */
#include "testsupportpanels.h"

#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "mainwindow.h"
#include "shapeeditor.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

// Many sprite files added at once, as a person drops them on the body list: the window ends on
// the last one added, each file is its own undo step, and the editor is built once for the batch.
class TestBodyBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchBuildsTheEditorOnce_data();
    void batchBuildsTheEditorOnce();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

Element *listed(MainWindow &window)
{
    auto *view = window.bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return nullptr;
    // The view's index belongs to the sorting proxy, so it has to be mapped back before the source
    // model can look it up.
    return dynamic_cast<Element *>(window.model()->itemFromIndex(
        static_cast<const QSortFilterProxyModel *>(view->model())->mapToSource(current)));
}

// Waits until the window shows the body in its list, its editor and as its current body.
bool showsEverywhere(MainWindow &window, Element *body)
{
    return QTest::qWaitFor(
        [&] {
            return window.currentElement() == body && window.shapeEditor()->element() == body
                   && listed(window) == body;
        },
        60000);
}

} // namespace

void TestBodyBatch::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_bodybatch"));
    panels::loadBuiltInExporters();
}

void TestBodyBatch::batchBuildsTheEditorOnce_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("files") << false;
    QTest::newRow("folder") << true;
}

void TestBodyBatch::batchBuildsTheEditorOnce()
{
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    const QString one = panels::writePng(dir, QStringLiteral("one.png"), 6, 4);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("many")));
    QList<QUrl> urls;
    for (int i = 0; i < 1000; ++i)
        urls << QUrl::fromLocalFile(panels::writePng(dir, QStringLiteral("many/s%1.png").arg(i), 6, 4));
    if (asFolder)
        urls = {QUrl::fromLocalFile(dir.filePath(QStringLiteral("many")))};

    MainWindow window;
    // The window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy builds(window.shapeEditor(), &ShapeEditor::sceneChanged);

    // What one added file costs the editor.
    QVERIFY(panels::dropOnBodyList(window, {QUrl::fromLocalFile(one)}));
    QCOMPARE(window.model()->rowCount(), 1);
    QVERIFY2(showsEverywhere(window, window.model()->elementAt(0)), "the one added body is not shown");
    // This is the baseline for the batch; were it 0, the later comparison could pass with no build
    // seen at all.
    const qsizetype forOne = builds.size();
    QVERIFY(forOne >= 1);

    // Without this the first drop's signals would count towards the batch.
    builds.clear();
    QVERIFY(panels::dropOnBodyList(window, urls));
    QCOMPARE(window.model()->rowCount(), 1001);
    // One body plus 1000 makes rows 0 to 1000, so the last one added is at 1000.
    Element *last = window.model()->elementAt(1000);
    QVERIFY2(showsEverywhere(window, last), "the last added body is not shown");
    QCOMPARE(builds.size(), forOne);

    QUndoStack *undo = window.model()->undoStack();
    QCOMPARE(undo->count(), 1001);
    for (int i = 0; i < undo->count(); ++i)
        QCOMPARE(undo->text(i), QStringLiteral("Add file"));
    // A single undo takes back one file, 1001 to 1000, not the whole drop.
    undo->undo();
    QCOMPARE(window.model()->rowCount(), 1000);
}

QTEST_MAIN(TestBodyBatch)
#include "tst_bodybatch.moc"
