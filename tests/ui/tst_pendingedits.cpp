#include "../publish/testsupportpublish.h"
#include "testsupportpanels.h"
#include "modaldialogdriver.h"

#include "anchorpoint.h"
#include "editorgraphicsview.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "globalsettings.h"
#include "mainwindow.h"
#include "metrics.h"
#include "projectfilewriter.h"
#include "shapeeditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace publish;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two bodies on real images: "crate" with a polygon and a circle, "barrel" with a circle.
QString writeProject(const QTemporaryDir &dir, const QString &exportFileName)
{
    ElementListModel project;
    project.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("barrel.png"), 32, 32));
    Element *crate = project.elementAt(0);
    addPolygon(crate, QPolygonF({{4, 4}, {60, 4}, {60, 44}, {4, 44}}));
    addCircle(crate, QPointF(32, 24), 10);
    addCircle(project.elementAt(1), QPointF(16, 16), 15);
    project.setExportFileName(exportFileName);
    const QString path = dir.filePath(QStringLiteral("level.okr"));
    if (!ProjectFileWriter().write(path, &project))
        return QString();
    return path;
}

Element *bodyNamed(ElementListModel *model, const QString &name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->elementAt(row)->name() == name)
            return model->elementAt(row);
    }
    return nullptr;
}

} // namespace

// What the user has begun in the document window and not yet confirmed (a row being renamed, an
// item being dragged) is what the window shows: every command that reads or leaves the document
// takes it first, so the undo history, the title and the file agree with the screen.
class TestPendingEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void typedNameReachesTheFile_data();
    void typedNameReachesTheFile();
    void dragUnderWayIsWhatIsSaved_data();
    void dragUnderWayIsWhatIsSaved();

private:
    std::unique_ptr<MainWindow> openWindow(const QString &project);
    std::unique_ptr<MainWindow> showActive(const QString &project);
    QLineEdit *renameWithoutConfirming(MainWindow *window, const QString &from, const QString &to);

    QTemporaryDir m_settingsDir;
    QStringList m_reported;
    int m_fileChooserCalls = 0;
    QString m_chosen;
};

void TestPendingEdits::initTestCase()
{
    // Settings go to a folder of this test, never the user's own store.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_pendingedits"));
    panels::loadBuiltInExporters();
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    MainWindow::setErrorReporter([this](QWidget *, const QString &title, const QString &text) {
        m_reported.append(title + QLatin1String(": ") + text);
    });
}

void TestPendingEdits::init()
{
    GlobalSettings().removeAllExcept({});
    m_reported.clear();
    m_fileChooserCalls = 0;
    m_chosen.clear();
}

std::unique_ptr<MainWindow> TestPendingEdits::openWindow(const QString &project)
{
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setPublishFileChooser([this](QWidget *, const QString &, const QString &, const QString &,
                                         const QString &) {
        ++m_fileChooserCalls;
        return m_chosen;
    });
    window->setReplaceConfirmer([](QWidget *, const QString &) { return true; });
    // As the application opens a file: load, then the window takes the file's name.
    if (!window->loadDocument(project))
        return nullptr;
    window->setCurrentFile(project);
    return window;
}

std::unique_ptr<MainWindow> TestPendingEdits::showActive(const QString &project)
{
    return panels::shownActive(openWindow(project));
}

// Renames a row of the body list as the user does: F2 on the row, the new name typed over the old
// one, no Return. Returns the row's editor, which keeps the focus.
QLineEdit *TestPendingEdits::renameWithoutConfirming(MainWindow *window, const QString &from, const QString &to)
{
    QListView *list = panels::chooseBody(*window, from);
    if (!list)
        return nullptr;
    QCoreApplication::processEvents();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor || !list->isAncestorOf(editor))
        return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, to);
    return editor;
}

void TestPendingEdits::typedNameReachesTheFile_data()
{
    QTest::addColumn<QString>("action");
    // What is on the undo stack afterwards, newest last.
    QTest::addColumn<QStringList>("steps");
    const QString rename = QStringLiteral("value change (name)");
    QTest::newRow("Ctrl+S") << "Ctrl+S" << QStringList{rename};
    QTest::newRow("Save As") << "Ctrl+Shift+S" << QStringList{rename};
    QTest::newRow("Publish") << "Ctrl+P" << QStringList{rename};
    QTest::newRow("Publish As") << "Ctrl+Shift+P" << QStringList{rename, QStringLiteral("value change (exportFileName)")};
    QTest::newRow("Close, save") << "Ctrl+W" << QStringList{rename};
    QTest::newRow("Edit menu") << "Edit menu" << QStringList{rename};
    QTest::newRow("Clone sprite") << "Clone sprite" << QStringList{rename, QStringLiteral("clone body")};
    QTest::newRow("Ctrl+D") << "Ctrl+D" << QStringList{rename, QStringLiteral("clone body")};
    QTest::newRow("Remove sprite") << "Remove sprite" << QStringList{rename, QStringLiteral("delete body")};
}

// A name typed over a row of the body list and not yet confirmed is what the list shows: saving,
// publishing, closing, the Edit menu and the sprite commands first make it one undo step, so the
// title, the undo history and the file follow it.
void TestPendingEdits::typedNameReachesTheFile()
{
    QFETCH(QString, action);
    QFETCH(QStringList, steps);

    QTemporaryDir dir;
    const QString published = dir.filePath(QStringLiteral("level.json"));
    const QString path = writeProject(dir, published);
    auto window = showActive(path);
    QVERIFY(window);
    const QString savedAs = dir.filePath(QStringLiteral("other.okr"));
    window->setSaveFileChooser([&savedAs](QWidget *, const QString &, const QString &, const GFileTypeList &) {
        return savedAs;
    });
    m_chosen = dir.filePath(QStringLiteral("chosen.json"));
    QLineEdit *editor = renameWithoutConfirming(window.get(), QStringLiteral("crate"), QStringLiteral("box"));
    QVERIFY(editor);
    const QPointer<QLineEdit> openEditor(editor);
    QUndoStack *stack = window->model()->undoStack();
    QCOMPARE(stack->count(), 0);
    QVERIFY(!window->isWindowModified());

    QString savedFile = path;
    QString publishedFile;
    if (action == QLatin1String("Ctrl+S")) {
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    } else if (action == QLatin1String("Ctrl+Shift+S")) {
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // Save As asks the system about its folders off the window's thread first.
        QTRY_VERIFY(!window->isSavingAs());
        savedFile = savedAs;
    } else if (action == QLatin1String("Ctrl+P")) {
        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(panels::publishEnds(*window), "the publish did not end");
        publishedFile = published;
    } else if (action == QLatin1String("Ctrl+Shift+P")) {
        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(panels::publishEnds(*window), "the publish did not end");
        QCOMPARE(m_fileChooserCalls, 1);
        publishedFile = m_chosen;
    } else if (action == QLatin1String("Ctrl+W")) {
        int prompts = 0;
        actOnNextModal([&prompts](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                ++prompts;
                box->button(QMessageBox::Save)->click();
            }
        });
        QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(prompts, 1);
        QVERIFY(!window->isVisible());
    } else if (action == QLatin1String("Edit menu")) {
        QMenuBar *bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(window->editMenu()->menuAction()).center());
        QTRY_VERIFY(window->editMenu()->isVisible());
        // The menu's Undo takes back the name the list shows.
        QAction *undo = nullptr;
        for (QAction *entry : window->editMenu()->actions()) {
            if (entry->text().contains(steps.last()))
                undo = entry;
        }
        QVERIFY(undo);
        QVERIFY(undo->isEnabled());
        window->editMenu()->close();
    } else if (action == QLatin1String("Clone sprite")) {
        window->cloneSpriteAction()->trigger();
    } else if (action == QLatin1String("Ctrl+D")) {
        QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
    } else {
        window->removeSpriteAction()->trigger();
    }
    QCoreApplication::processEvents();

    QCOMPARE(stack->count(), steps.size());
    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(stack->text(i), steps.at(i));
    // The rename is the first step: undoing what came after it leaves the renamed body.
    while (stack->index() > 1)
        stack->undo();
    QVERIFY(bodyNamed(window->model(), QStringLiteral("box")));
    QVERIFY(!bodyNamed(window->model(), QStringLiteral("crate")));
    // The row's editor is closed: the list shows the name the document has.
    QVERIFY(openEditor.isNull() || !openEditor->isVisible());
    if (!publishedFile.isEmpty()) {
        QVERIFY2(m_reported.isEmpty(), qPrintable(m_reported.join(QLatin1Char('\n'))));
        QVERIFY2(readAll(publishedFile).contains("\"box\""), readAll(publishedFile).constData());
        QVERIFY(!readAll(publishedFile).contains("\"crate\""));
        // Published, not saved.
        QVERIFY(window->isWindowModified());
        return;
    }
    if (steps.size() > 1 || action == QLatin1String("Edit menu")) {
        QVERIFY(window->isWindowModified());
        window->save();
    }
    QVERIFY(!window->isWindowModified());
    auto reopened = openWindow(savedFile);
    QVERIFY(reopened);
    QVERIFY(bodyNamed(reopened->model(), QStringLiteral("box")));
    QVERIFY(!bodyNamed(reopened->model(), QStringLiteral("crate")));
    QCOMPARE(reopened->model()->rowCount(), 2);
}

void TestPendingEdits::dragUnderWayIsWhatIsSaved_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("step");
    for (const char *action : {"Ctrl+S", "Ctrl+W"}) {
        QTest::addRow("vertex, %s", action) << "vertex" << action << "move vertex";
        QTest::addRow("anchor, %s", action) << "anchor" << action << "move anchorpoint";
    }
}

// Ctrl+S or Ctrl+W while a vertex or the anchor is being dragged: the item stays where the user
// sees it, that is one undo step, and the file holds it; letting go of the button afterwards
// changes nothing more, so the title stays clean and matches the file.
void TestPendingEdits::dragUnderWayIsWhatIsSaved()
{
    QFETCH(QString, item);
    QFETCH(QString, action);
    QFETCH(QString, step);

    QTemporaryDir dir;
    const QString path = writeProject(dir, dir.filePath(QStringLiteral("level.json")));
    auto window = showActive(path);
    QVERIFY(window);
    QVERIFY(panels::chooseBody(*window, QStringLiteral("crate")));
    QCoreApplication::processEvents();
    Element *crate = window->currentElement();
    QCOMPARE(crate->name(), QStringLiteral("crate"));
    FixtureEditorScene *scene = window->shapeEditor()->scene();
    QGraphicsView *view = window->shapeEditor()->view();
    QWidget *viewport = view->viewport();

    QGraphicsItem *dragged = nullptr;
    if (item == QLatin1String("vertex")) {
        // The polygon's corner (60, 44): its handles show once the polygon is current.
        scene->setCurrentShape(scene->shapes().at(0));
        QCoreApplication::processEvents();
        for (QGraphicsItem *candidate : scene->items(QPointF(60, 44))) {
            if (candidate->data(0).toString() == QLatin1String("ShapeHandle"))
                dragged = candidate;
        }
    } else {
        dragged = scene->anchorItem();
    }
    QVERIFY(dragged);
    const QPoint from = view->mapFromScene(dragged->scenePos());
    QCOMPARE(view->itemAt(from), dragged);
    const auto stored = [&]() {
        if (item == QLatin1String("vertex"))
            return static_cast<FixturePolygon *>(crate->fixtures().at(0))->points().at(2);
        return crate->anchorPointAbs();
    };
    const QPointF before = stored();

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, from + QPoint(-10, 6));
    QTest::mouseMove(viewport, from + QPoint(-30, 20));
    const QPointF shown = dragged->scenePos();
    QVERIFY(shown != before);

    int prompts = 0;
    if (action == QLatin1String("Ctrl+S")) {
        QTest::keyClick(viewport, Qt::Key_S, Qt::ControlModifier);
    } else {
        actOnNextModal([&prompts](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                ++prompts;
                box->button(QMessageBox::Save)->click();
            }
        });
        QTest::keyClick(viewport, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(prompts, 1);
        QVERIFY(!window->isVisible());
    }
    QCOMPARE(stored(), shown);
    QVERIFY(!window->isWindowModified());

    // The drag ended with the command: the rest of the gesture moves nothing.
    QTest::mouseMove(viewport, from + QPoint(-50, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(-50, 40));
    QCoreApplication::processEvents();
    QCOMPARE(dragged->scenePos(), shown);
    QCOMPARE(stored(), shown);
    QUndoStack *stack = window->model()->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), step);
    QVERIFY(!window->isWindowModified());

    auto reopened = openWindow(path);
    QVERIFY(reopened);
    Element *saved = bodyNamed(reopened->model(), QStringLiteral("crate"));
    QVERIFY(saved);
    QCOMPARE(item == QLatin1String("vertex") ? static_cast<FixturePolygon *>(saved->fixtures().at(0))->points().at(2)
                                             : saved->anchorPointAbs(),
             shown);

    // Undo takes the whole drag back.
    stack->undo();
    QCOMPARE(stored(), before);
    QVERIFY(window->isWindowModified());
}

QTEST_MAIN(TestPendingEdits)
#include "tst_pendingedits.moc"
