/*
 * Exercises the body list widget against a real model: sorting and filtering, drops, renaming in
 * place, deletion by keyboard and the selection signal. Each test starts from a fresh window,
 * model and temporary folder. A test attaches the model itself, either directly or through the
 * helper that fills it first and empties its undo history. Names are read back through the view,
 * whose order can differ from that of the model, so the tests compare both sides where the
 * difference matters.
 */
#include "elementlist.h"
#include "testsupportpanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

// The body list inside a small window, so keyboard shortcuts and drops travel the real way.
class TestElementList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void naturalOrderAndFilter();
    void emptyProjectSelectsNothing();
    void dropAddsBodiesInDropOrder();
    void renameInPlace();
    void deleteThroughKeyboard_data();
    void deleteThroughKeyboard();
    void deleteNeedsFocusInList();
    void redisplaySelectsAddedBody();

private:
    QStringList shownNames() const;
    void addBodies(const QStringList &names);

    // Raw pointers, made anew by init() and deleted by cleanup() around every test, so no body,
    // undo step or file passes from one test to the next.
    QTemporaryDir *m_dir = nullptr;
    ElementListModel *m_model = nullptr;
    QWidget *m_window = nullptr;
    ElementList *m_list = nullptr;
    QLineEdit *m_outside = nullptr;
    QListView *m_view = nullptr;
};

// Leaves the list without a model on purpose: the tests call setModel() themselves, after filling
// the model or after placing a spy. The wait for activation matters because focus and shortcuts
// only work in an active window.
void TestElementList::init()
{
    m_dir = new QTemporaryDir;
    m_model = new ElementListModel;
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_list = new ElementList(m_window);
    m_outside = new QLineEdit(m_window);
    layout->addWidget(m_list);
    layout->addWidget(m_outside);
    m_view = m_list->findChild<QListView *>(QStringLiteral("elementList"));
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestElementList::cleanup()
{
    // The window goes first and takes the list, the view and the line edit with it as its
    // children, so the model outlives the widgets that show it.
    delete m_window;
    delete m_model;
    delete m_dir;
}

// Reads the model of the view, not m_model, so the result has the sorting and filtering the user
// sees.
QStringList TestElementList::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_view->model()->rowCount(); ++row)
        names << m_view->model()->index(row, 0).data().toString();
    return names;
}

void TestElementList::addBodies(const QStringList &names)
{
    for (const QString &name : names)
        m_model->addSpriteFromFile(panels::writePng(*m_dir, name + QStringLiteral(".png")));
    // Forgets the steps that added the bodies, so a test can expect exactly one undo step after
    // its own rename or delete.
    m_model->clearUndoStack();
    m_list->setModel(m_model);
}

void TestElementList::naturalOrderAndFilter()
{
    addBodies({"sprite10", "sprite2", "Sprite1"});
    // Plain text order would put sprite10 before sprite2; here the digits count as numbers (1, 2,
    // 10) and the capital S makes no difference.
    QCOMPARE(shownNames(), (QStringList{"Sprite1", "sprite2", "sprite10"}));

    auto *filter = m_list->findChild<QLineEdit *>(QStringLiteral("filterLineEdit"));
    // The filter matches inside the name and ignores case: ITE1 is found in Sprite1 and sprite10,
    // but not in sprite2.
    QTest::keyClicks(filter, QStringLiteral("ITE1"));
    QCOMPARE(shownNames(), (QStringList{"Sprite1", "sprite10"}));
    filter->clear();
    QCOMPARE(shownNames(), (QStringList{"Sprite1", "sprite2", "sprite10"}));
}

void TestElementList::emptyProjectSelectsNothing()
{
    QSignalSpy selected(m_list, &ElementList::didSelectElement);
    m_list->setModel(m_model);
    QVERIFY(selected.count() >= 1);
    QCOMPARE(selected.last().at(0).value<Element *>(), nullptr);
}

void TestElementList::dropAddsBodiesInDropOrder()
{
    m_list->setModel(m_model);
    const QString zeta = panels::writePng(*m_dir, QStringLiteral("zeta.png"));
    const QString alpha = panels::writePng(*m_dir, QStringLiteral("alpha.png"));
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(zeta), QUrl::fromLocalFile(alpha)});

    QWidget *viewport = m_view->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The events only borrow the mime data, so the test frees it, and the wait below runs without
    // it.
    delete mime;

    // The dropped paths are looked at off the window's thread; the bodies come with the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isTakingDrops(), 10000);
    QCOMPARE(m_model->rowCount(), 2);
    // The model keeps the order of the drop, zeta before alpha, while the view sorts them the
    // other way round. Each file is an undo step of its own.
    QCOMPARE(m_model->elementAt(0)->name(), QStringLiteral("zeta"));
    QCOMPARE(m_model->elementAt(1)->name(), QStringLiteral("alpha"));
    QCOMPARE(m_model->undoStack()->count(), 2);
    QCOMPARE(m_model->undoStack()->text(0), QStringLiteral("Add file"));
    QCOMPARE(shownNames(), (QStringList{"alpha", "zeta"}));
}

void TestElementList::renameInPlace()
{
    addBodies({"crate", "barrel"});
    m_view->setFocus();
    m_view->setCurrentIndex(m_view->model()->index(1, 0)); // crate
    QTest::keyClick(m_view, Qt::Key_F2);
    auto *editor = m_view->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("apple"));
    QTest::keyClick(editor, Qt::Key_Return);

    // The delegate commits the edit from the event loop.
    QTRY_COMPARE(shownNames(), (QStringList{"apple", "barrel"}));
    QCOMPARE(m_model->undoStack()->count(), 1);
    QCOMPARE(m_model->undoStack()->text(0), QStringLiteral("value change (name)"));
    m_model->undoStack()->undo();
    QCOMPARE(shownNames(), (QStringList{"barrel", "crate"}));
}

void TestElementList::deleteThroughKeyboard_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("delete") << QKeySequence(QKeySequence::Delete);
    QTest::newRow("ctrl+backspace") << QKeySequence(QStringLiteral("Ctrl+Backspace"));
}

void TestElementList::deleteThroughKeyboard()
{
    QFETCH(QKeySequence, keys);
    addBodies({"crate", "barrel"});
    m_view->setFocus();
    m_view->setCurrentIndex(m_view->model()->index(0, 0)); // barrel
    QTest::keySequence(m_view, keys);

    QCOMPARE(shownNames(), (QStringList{"crate"}));
    QCOMPARE(m_model->undoStack()->count(), 1);
    QCOMPARE(m_model->undoStack()->text(0), QStringLiteral("delete body"));
    m_model->undoStack()->undo();
    QCOMPARE(shownNames(), (QStringList{"barrel", "crate"}));
}

// The body stays the current one in the list while the line edit has the focus, so a delete
// shortcut reaching beyond the list would remove it.
void TestElementList::deleteNeedsFocusInList()
{
    addBodies({"crate"});
    m_view->setCurrentIndex(m_view->model()->index(0, 0));
    m_outside->setFocus();
    QTest::keySequence(m_outside, QKeySequence::Delete);
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->undoStack()->count(), 0);
}

void TestElementList::redisplaySelectsAddedBody()
{
    addBodies({"a", "b"});
    // Queued, so the list reacts from the event loop, after addSpriteFromFile() has returned;
    // hence the waiting check below. The spy comes after addBodies() and records only later
    // selections.
    connect(m_model, &ElementListModel::redisplayElement, m_list, &ElementList::redisplayElement,
            Qt::QueuedConnection);
    QSignalSpy selected(m_list, &ElementList::didSelectElement);
    m_model->addSpriteFromFile(panels::writePng(*m_dir, QStringLiteral("c.png")));
    QTRY_VERIFY(!selected.isEmpty());
    Element *added = selected.last().at(0).value<Element *>();
    QVERIFY(added);
    QCOMPARE(added->name(), QStringLiteral("c"));
    QCOMPARE(m_view->currentIndex().data().toString(), QStringLiteral("c"));
}

QTEST_MAIN(TestElementList)
#include "tst_elementlist.moc"
