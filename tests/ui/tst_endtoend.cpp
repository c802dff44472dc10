/*
 * Drives the running application through one long editing session and then checks the published
 * output against the command line and Box2D. The steps form a chain, not independent cases:
 * windows, paths and shapes kept in the test object by one step are read by later ones. Helpers
 * turn a step into clicks and keys on the widgets. A timer and an error reporter collect unasked
 * messages in one list, which is checked and emptied after each step. The last two steps open
 * small side projects whose exporters are written at run time, one to fail and one to be
 * cancelled.
 */
#include "editorgraphicsview.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "exportsettings.h"
#include "focusedkeys.h"
#include "fixtureeditorscene.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "globalsettings.h"
#include "gsettings.h"
#include "mainwindow.h"
#include "testsupportapplication.h"
#include "testsupportpanels.h"
#include "../publish/testsupportpublish.h"
#include "modaldialogdriver.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "rendererprocesses.h"
#include "shapeeditor.h"
#include "sidebar.h"
#include "tracerdialog.h"

#include <box2d/box2d.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Set when this run cannot use the platform it was registered for.
QString skipReason;

// Returns the full path of the written PNG. A failed write aborts the whole run, since a helper
// that returns a value cannot use the checking macros of Qt Test.
QString sprite(const QString &folder, const QString &name, const QImage &image)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An opaque crate with transparent surroundings, so the tracer finds a clear outline.
QImage crateImage()
{
    QImage image(120, 90, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, 100, 70), QColor(150, 100, 40));
    return image;
}

// A disc 56 pixels wide in a 64 pixel image, leaving a transparent margin of 4 pixels on each
// side.
QImage wheelImage()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    return image;
}

// A file that cannot be opened or parsed gives an empty object, so the caller fails at its own
// comparison, for example with 0 bodies instead of 2.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing file and an empty one both give an empty array; a caller that needs the difference has
// to check for it, as the comparison with the command line does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tolerance holds for each axis on its own and includes the limit, so the accepted area is a
// square around b, not a circle.
bool near(const QPointF &a, const QPointF &b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A vertex handle of the current shape stands at the point.
bool handleShownAt(QGraphicsScene *scene, const QPointF &point)
{
    // Looks through all items of the scene and knows a handle by the text stored under data key 0.
    // Hidden handles do not count, and the position is compared without a tolerance of its own.
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item->data(0).toString() == QLatin1String("ShapeHandle") && item->isVisible()
            && item->scenePos() == point)
            return true;
    }
    return false;
}

} // namespace

// The whole editing road of one user, in one run of the real application: every step goes
// through the widgets of the document windows; the model is only read to check the results.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Qt Test runs these slots in the order they are declared, and the steps build on each other:
    // the tracer needs the dropped crate, undo needs the dragged vertex, the command line needs
    // the saved project. A new step belongs where the state it needs exists, and it must leave the
    // state the next one expects.
    void launchOpensAnEmptyWindow();
    void newProjectOpensASecondWindow();
    void spritesDroppedOnTheBodyList();
    void tracerOutlinesTheFirstSprite();
    void circleAddedAndMovedOnTheSecond();
    void polygonVertexDragged();
    void undoAndRedo();
    void everyExporterWithAParameter();
    void saveWritesTheProject();
    void closeLeavesTheLaunchWindow();
    void reopenFromTheRecentFiles();
    void publishIntoAFolder();
    void publishedFileMatchesTheCommandLine();
    void box2dOutputLoadsIntoTheEngine();
    void startPageLeadsToTheOpenProject();
    void publishTheEngineCannotFinishSaysWhy();
    void publishCancelledWritesNothing();

private:
    MainWindow *window(int index) const;
    void activate(QWidget *window);
    // A shortcut typed into the window, as a person does once it is in front: the window is
    // active and its body list has the keyboard before the keys go.
    void typeShortcut(MainWindow *window, QKeySequence::StandardKey key);
    QListView *bodyView(MainWindow *window) const;
    void selectBody(MainWindow *window, const QString &name);
    void clickToolButton(QWidget *parent, const char *name);
    void clickToolBarAction(MainWindow *window, QAction *action);
    void openMenuAndClick(MainWindow *window, const QString &menuTitle, const QStringList &path);
    void typeIntoField(QWidget *field, const QString &text);
    Element *body(MainWindow *window, const QString &name) const;
    void watchForUnexpectedDialogs();
    // The window of a project name.okr of one body "crate" for the exporter, opened as the user
    // opens files; its publish goes to out/name.txt, which holds an earlier publish.
    MainWindow *openProjectFor(const QString &exporter, const QString &name);
    void renameBody(MainWindow *window, const QString &from, const QString &to);

    // Holds the sprites, projects, outputs and installed exporters of the run; the folder is
    // removed together with the test object.
    QTemporaryDir m_work;
    QString m_projectPath;
    // Known only after publishIntoAFolder(): the chosen name plus the suffix the program adds. The
    // command line and engine steps read this file.
    QString m_publishedPath;
    // Guarded pointers, because windows come and go during the run: a pointer that turns null is
    // how a step sees that its window was really destroyed and not just hidden.
    QPointer<MainWindow> m_launchWindow;
    QPointer<MainWindow> m_project;
    // The saved project after it was opened again. It is the same window as m_launchWindow, which
    // takes the project over.
    QPointer<MainWindow> m_reopened;
    // Both paths belong to the side project opened last; every call of openProjectFor() overwrites
    // them.
    QString m_sideProject;
    QString m_sideOutput;
    // The outline and the centre as the drags left them. Undo, redo and the reopened project are
    // measured against these.
    QPolygonF m_movedPolygon;
    QPointF m_movedCentre;
    // Filled by the error reporter and by the dialog watch, emptied by cleanup() after each step.
    QStringList m_unexpected;
    // While this is true the dialog watch leaves every modal window alone. A step sets it before
    // it causes a dialog and clears it once the dialog is gone.
    bool m_expectModal = false;
    QTimer m_watch;
};

void TestEndToEnd::initTestCase()
{
    // A skip in initTestCase() keeps Qt Test from running the steps as well, so none of them has
    // to ask for the reason again.
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));
    QVERIFY(m_work.isValid());
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("sprites")));
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("out")));
    m_projectPath = m_work.filePath(QStringLiteral("level.okr"));
    // From here on the windows hand their errors to this function, and the text ends up in
    // m_unexpected, where it fails the step that caused it.
    MainWindow::setErrorReporter([this](QWidget *, const QString &title, const QString &text) {
        m_unexpected << title + QStringLiteral(": ") + text;
    });
    watchForUnexpectedDialogs();
    qInfo() << "platform" << QGuiApplication::platformName();
}

void TestEndToEnd::cleanupTestCase()
{
    m_watch.stop();
    // An empty reporter replaces the one that captured this test object, so the function does not
    // outlive the object it writes to.
    MainWindow::setErrorReporter(MainWindow::ErrorReporter());
}

// Every step ends without a message the user did not ask for.
void TestEndToEnd::cleanup()
{
    // The list is copied and cleared before the comparison, because a failing QCOMPARE returns at
    // once; otherwise one message would fail all the following steps too.
    const QStringList unexpected = m_unexpected;
    m_unexpected.clear();
    QCOMPARE(unexpected, QStringList());
}

// A box the road did not ask for would block the run: it is noted and closed.
void TestEndToEnd::watchForUnexpectedDialogs()
{
    // The timer also fires inside the event loop a modal dialog runs for itself, which is what
    // lets it close a box while the code that opened the box is still waiting.
    m_watch.setInterval(20);
    connect(&m_watch, &QTimer::timeout, this, [this]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_expectModal)
            return;
        // The progress of a window's publish shows whenever the publish takes a while: the road
        // asked for it, and rejecting it would cancel the publish.
        auto *publishing = qobject_cast<MainWindow *>(modal->parentWidget());
        // All three signs are needed: the parent is a document window, that window is publishing,
        // and the dialog has a progress bar. An error box over a publishing window has no such bar
        // and is still noted.
        if (publishing && publishing->isPublishing() && modal->findChild<QProgressBar *>())
            return;
        QString text = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            text += QStringLiteral(": ") + box->text();
        // Noted before the dialog is rejected, so the step still fails with the title and text
        // although the run goes on.
        m_unexpected << text;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    m_watch.start();
}

// Null when the index is past the end or the window is of another class, so callers check the
// result. With the launch window and one new project open, window(1) is the new one and window(2)
// is null.
MainWindow *TestEndToEnd::window(int index) const
{
    const QList<GMainWindow *> windows = GApplication::instance()->windows();
    return index < windows.size() ? qobject_cast<MainWindow *>(windows.at(index)) : nullptr;
}

void TestEndToEnd::activate(QWidget *window)
{
    // The window has to be on screen before activation is asked for. The limits of a minute are
    // only reached on failure; each wait ends as soon as its condition holds.
    QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, 60000));
}

void TestEndToEnd::typeShortcut(MainWindow *window, QKeySequence::StandardKey key)
{
    activate(window);
    bodyView(window)->setFocus();
    QTRY_VERIFY_FOCUS(bodyView(window));
    // The keys go to whatever widget has the focus, and the standard key is turned into the key
    // combination of the platform the test runs on.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
}

QListView *TestEndToEnd::bodyView(MainWindow *window) const
{
    return window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
}

// Searches the model, not the view, so a body is found even if the list filters it out. The first
// match wins, and an unknown name gives null.
Element *TestEndToEnd::body(MainWindow *window, const QString &name) const
{
    ElementListModel *model = window->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->elementAt(row)->name() == name)
            return model->elementAt(row);
    }
    return nullptr;
}

// Looks the name up in the rows of the view, since sorting gives them other numbers than the model
// uses, and clicks the middle of that row. It returns only after the shape editor has followed, so
// the caller can use the editor at once.
void TestEndToEnd::selectBody(MainWindow *window, const QString &name)
{
    QListView *view = bodyView(window);
    QModelIndex found;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (index.data().toString() == name)
            found = index;
    }
    QVERIFY2(found.isValid(), qPrintable(name));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(found).center());
    QTRY_COMPARE(window->shapeEditor()->element(), body(window, name));
}

void TestEndToEnd::clickToolButton(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QToolButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    // A click on a hidden or disabled button would do nothing, and the step would fail later with
    // a less telling message; the name in this one points to the button.
    QVERIFY2(button->isVisible() && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestEndToEnd::clickToolBarAction(MainWindow *window, QAction *action)
{
    QVERIFY(action);
    auto *bar = window->findChild<QToolBar *>();
    QVERIFY(bar);
    // The tool bar makes the button for an action itself, so the button is asked for by the
    // action. It is null if the action is not in this bar.
    QWidget *button = bar->widgetForAction(action);
    QVERIFY2(button && button->isVisible() && button->isEnabled(), qPrintable(action->text()));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a menu of the menu bar open, then walks the entries by their texts (mnemonics
// ignored); an entry with a submenu is pressed to open it, the last one is clicked.
void TestEndToEnd::openMenuAndClick(MainWindow *window, const QString &menuTitle, const QStringList &path)
{
    // Takes its argument by value because remove() changes the string: "&File" becomes "File" in
    // the copy, and the text of the action stays as it is.
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    QMenuBar *bar = window->menuBar();
    QAction *top = nullptr;
    for (QAction *action : bar->actions()) {
        if (plain(action->text()) == menuTitle)
            top = action;
    }
    QVERIFY2(top && top->menu(), qPrintable(menuTitle));
    // The titles are painted by the menu bar and are not widgets, so the click goes to the bar at
    // the place of the title.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
    QMenu *menu = top->menu();
    QTRY_VERIFY(menu->isVisible());
    // The last entry may close the window and take its menus along.
    const QPointer<QMenu> topMenu = menu;
    const QPointer<MainWindow> owner = window;

    for (int i = 0; i < path.size(); ++i) {
        QAction *entry = nullptr;
        for (QAction *action : menu->actions()) {
            // Only the beginning has to match, so an entry with further text after the wanted
            // words is found too. The loop does not stop at a match: of several, the last one is
            // taken.
            if (action->isVisible() && !action->isSeparator() && plain(action->text()).startsWith(path.at(i)))
                entry = action;
        }
        QVERIFY2(entry, qPrintable(path.at(i)));
        QVERIFY2(entry->isEnabled(), qPrintable(path.at(i)));
        const QPoint at = menu->actionGeometry(entry).center();
        // The button is released only after the submenu shows, and the search for the next text
        // then goes on inside that submenu. For {"Open recent", "level.okr"} the first round ends
        // here, and the second one reaches the click below.
        if (entry->menu() && i + 1 < path.size()) {
            QTest::mouseMove(menu, at);
            QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY(entry->menu()->isVisible());
            QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
            menu = entry->menu();
            continue;
        }
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Both outcomes count as closed: a menu that is hidden, and a menu destroyed along with its
    // window, as after Close.
    QTRY_VERIFY(topMenu.isNull() || !topMenu->isVisible());
    // The window the menu belonged to has the keyboard again, if the entry left it open.
    if (owner && owner->isVisible() && QApplication::activeWindow() != owner) {
        owner->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), owner.data());
    }
}

// Replaces the whole value as a person would. Without the select-all, typing 40 into a field that
// shows 32 could give 3240. The keys go to the focus widget, and Return at the end commits the
// text.
void TestEndToEnd::typeIntoField(QWidget *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(8, field->height() / 2));
    QTRY_VERIFY_FOCUS(field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTRY_KEY_CLICK(field, Qt::Key_Return, Qt::NoModifier);
}

void TestEndToEnd::launchOpensAnEmptyWindow()
{
    QTRY_COMPARE(GApplication::instance()->windowCount(), 1);
    QVERIFY(!GApplication::instance()->isLaunchPending());
    m_launchWindow = window(0);
    QVERIFY(m_launchWindow);
    activate(m_launchWindow);
    QVERIFY(m_launchWindow->currentFile().isEmpty());
    QCOMPARE(m_launchWindow->model()->rowCount(), 0);
    // Without a body the editor shows its start page.
    auto *pages = m_launchWindow->shapeEditor()->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(pages);
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(m_launchWindow->currentExporter());

    // The start-up of the program ran: its style, its icons, its settings in this run's folder.
    QVERIFY(!qApp->styleSheet().isEmpty());
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!m_launchWindow->saveAction()->icon().pixmap(24).isNull());
    QVERIFY(!GSettings().isFirstStart());
    QVERIFY(GSettings().firstStartDate().isValid());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The slash at the end makes this a check for a file inside the folder; a neighbour whose name
    // merely starts the same way, such as .config2 next to .config, would not pass.
    QVERIFY(QSettings().fileName().startsWith(config + QLatin1Char('/')));
}

void TestEndToEnd::newProjectOpensASecondWindow()
{
    clickToolBarAction(m_launchWindow, GApplication::instance()->newProjectAction());
    QTRY_COMPARE(GApplication::instance()->windowCount(), 2);
    m_project = window(1);
    QVERIFY(m_project);
    activate(m_project);
    QVERIFY(m_project->currentFile().isEmpty());
    QCOMPARE(m_project->model()->rowCount(), 0);
    // Answers the later Save As in place of a file dialog. The path is read from the member at the
    // time of the call, and it stays the same for the whole run.
    m_project->setSaveFileChooser([this](QWidget *, const QString &, const QString &, const GFileTypeList &) {
        return m_projectPath;
    });
}

void TestEndToEnd::spritesDroppedOnTheBodyList()
{
    const QString folder = m_work.filePath(QStringLiteral("sprites"));
    const QString crate = sprite(folder, QStringLiteral("crate.png"), crateImage());
    const QString wheel = sprite(folder, QStringLiteral("wheel.png"), wheelImage());
    // The files are on disk before the drop, because only their paths travel with it.
    QVERIFY(panels::dropOnBodyList(*m_project, {QUrl::fromLocalFile(crate), QUrl::fromLocalFile(wheel)}));

    QCOMPARE(m_project->model()->rowCount(), 2);
    QVERIFY(body(m_project, QStringLiteral("crate")));
    QVERIFY(body(m_project, QStringLiteral("wheel")));
    QVERIFY(m_project->isModified());
    // The added body becomes the current one, and the editor leaves its start page.
    QTRY_VERIFY(m_project->shapeEditor()->element());
}

void TestEndToEnd::tracerOutlinesTheFirstSprite()
{
    selectBody(m_project, QStringLiteral("crate"));
    bool accepted = false;
    // Without this the dialog watch would reject the tracer dialog within about 20 ms and note it
    // as unexpected.
    m_expectModal = true;
    // Armed before the click, and the result is checked right after it, so the dialog has to be
    // answered while the click is still being handled. If another kind of dialog comes up, or OK
    // stays disabled, accepted remains false and the step fails.
    actOnNextModal([&accepted](QWidget *modal) {
        auto *dialog = qobject_cast<TracerDialog *>(modal);
        if (!dialog)
            return;
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        if (!ok->isEnabled())
            return;
        accepted = true;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    clickToolButton(m_project->shapeEditor(), "tracerButton");
    m_expectModal = false;
    QVERIFY(accepted);

    Element *crate = body(m_project, QStringLiteral("crate"));
    QCOMPARE(crate->fixtures().size(), 1);
    auto *polygon = dynamic_cast<FixturePolygon *>(crate->fixtures().first());
    QVERIFY(polygon);
    // The opaque rectangle spans (10, 10) to (110, 80) of a 90 pixels high image; y points up.
    const QRectF bounds = polygon->points().boundingRect();
    QVERIFY2(near(bounds.topLeft(), QPointF(10, 10), 1.5) && near(bounds.bottomRight(), QPointF(110, 80), 1.5),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())));
    // The entry at count() - 1 is the step pushed last; its text shows which command the dialog
    // produced.
    QCOMPARE(m_project->model()->undoStack()->text(m_project->model()->undoStack()->count() - 1),
             QStringLiteral("add fixture"));
}

void TestEndToEnd::circleAddedAndMovedOnTheSecond()
{
    selectBody(m_project, QStringLiteral("wheel"));
    clickToolButton(m_project->shapeEditor(), "addCircleButton");
    Element *wheel = body(m_project, QStringLiteral("wheel"));
    QCOMPARE(wheel->fixtures().size(), 1);
    auto *circle = dynamic_cast<FixtureCircle *>(wheel->fixtures().first());
    QVERIFY(circle);

    EditorGraphicsView *view = m_project->shapeEditor()->view();
    QWidget *viewport = view->viewport();
    const QPointF before = circle->center();
    // The anchor point sits over the middle of the new circle: the disc is taken at its rim.
    const QPoint from = view->mapFromScene(before + QPointF(-circle->radius() * 0.7, 0));
    QVERIFY2(viewport->rect().contains(from), "the new circle is out of sight");
    // In the viewport y grows downwards, so this goes 30 pixels to the right and 20 up. Both ends
    // of the drag must be visible to be reachable by the mouse.
    const QPoint to = from + QPoint(30, -20);
    QVERIFY(viewport->rect().contains(to));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // A stop halfway makes the target take more than one move; the final centre has to reflect the
    // whole way and not just the last part of it.
    QTest::mouseMove(viewport, from + QPoint(15, -10));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);

    // The way is measured in scene units by mapping both pixels back, so the check holds at any
    // zoom: at two pixels per unit, 30 right and 20 up are a shift of (15, 10). It also leaves out
    // the rounding of the start point to a whole pixel.
    const QPointF expected = before + view->mapToScene(to) - view->mapToScene(from);
    QVERIFY2(near(circle->center(), expected, 0.01),
             qPrintable(QStringLiteral("%1,%2").arg(circle->center().x()).arg(circle->center().y())));
    // The view shows the image y-up: dragging upwards raises the centre.
    QVERIFY(circle->center().y() > before.y());
    QCOMPARE(m_project->model()->undoStack()->text(m_project->model()->undoStack()->count() - 1),
             QStringLiteral("move shape"));
    // Kept for the comparison after the project has been saved and opened again.
    m_movedCentre = circle->center();
}

void TestEndToEnd::polygonVertexDragged()
{
    selectBody(m_project, QStringLiteral("crate"));
    auto *polygon = dynamic_cast<FixturePolygon *>(body(m_project, QStringLiteral("crate"))->fixtures().first());
    // A copy of the points, taken before the drag, since polygon refers to the live fixture that
    // the drag changes.
    const QPolygonF before = polygon->points();
    EditorGraphicsView *view = m_project->shapeEditor()->view();
    QWidget *viewport = view->viewport();
    // The shapes are rebuilt after a body change; the handles stand where the vertices are.
    QTRY_VERIFY(handleShownAt(m_project->shapeEditor()->scene(), before.first()));

    const QPoint from = view->mapFromScene(before.first());
    QVERIFY2(viewport->rect().contains(from), "the vertex is out of sight");
    const QPoint to = from + QPoint(-12, 9);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, from + QPoint(-6, 4));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);

    const QPolygonF after = polygon->points();
    QCOMPARE(after.size(), before.size());
    const QPointF expected = before.first() + view->mapToScene(to) - view->mapToScene(from);
    // The tolerance is wider than for the circle because the vertex snaps: (4.3, 5.6) would come
    // to rest at (4, 6), up to half a pixel off on each axis.
    QVERIFY2(near(after.first(), expected, 1.0),
             qPrintable(QStringLiteral("%1,%2").arg(after.first().x()).arg(after.first().y())));
    // Vertices rest on whole pixels.
    QCOMPARE(after.first(), QPointF(std::round(after.first().x()), std::round(after.first().y())));
    // Starts at 1 because vertex 0 is the one that was dragged; the others must not move at all.
    // The size check above keeps at(i) in range for both polygons.
    for (int i = 1; i < before.size(); ++i)
        QCOMPARE(after.at(i), before.at(i));
    QCOMPARE(m_project->model()->undoStack()->text(m_project->model()->undoStack()->count() - 1),
             QStringLiteral("move vertex"));
    m_movedPolygon = after;
}

void TestEndToEnd::undoAndRedo()
{
    // The same fixture pointer is read after undo and after redo, so this step relies on both
    // changing the fixture in place rather than replacing it.
    auto *polygon = dynamic_cast<FixturePolygon *>(body(m_project, QStringLiteral("crate"))->fixtures().first());
    // Undo lowers the index of the stack but keeps the count, as the step can still be redone.
    // With 5 steps the index goes from 5 to 4, and redo brings it back to 5.
    const int steps = m_project->model()->undoStack()->count();
    openMenuAndClick(m_project, QStringLiteral("Edit"), {QStringLiteral("Undo")});
    QCOMPARE(m_project->model()->undoStack()->index(), steps - 1);
    QVERIFY(polygon->points() != m_movedPolygon);

    // Undo went through the menu; redo goes through the keyboard, so both ways to the stack are
    // used.
    typeShortcut(m_project, QKeySequence::Redo);
    QCOMPARE(m_project->model()->undoStack()->index(), steps);
    QCOMPARE(polygon->points(), m_movedPolygon);
    // The editor shows the redone vertex once it has rebuilt its shapes.
    QTRY_VERIFY(handleShownAt(m_project->shapeEditor()->scene(), m_movedPolygon.first()));
}

void TestEndToEnd::everyExporterWithAParameter()
{
    struct Choice
    {
        QString exporter;
        // The label finds the input field in the side bar, while key names the value that the
        // typed text must end up in.
        QString label;
        QString typed;
        QString key;
        // True for a parameter stored on the whole project, false for one stored on the selected
        // body, here the wheel.
        bool global;
    };
    // One parameter of each built-in exporter; the last choice is the one published.
    const QList<Choice> choices = {
        {QStringLiteral("chipmunk-json"), QStringLiteral("Mass"), QStringLiteral("5"), QStringLiteral("mass"), false},
        {QStringLiteral("generic-json"), QStringLiteral("Scale"), QStringLiteral("2"), QStringLiteral("scale"), true},
        {QStringLiteral("generic-xml"), QStringLiteral("Tag"), QStringLiteral("hero"), QStringLiteral("tag"), false},
        {QStringLiteral("box2d-json"), QStringLiteral("Pixels per meter"), QStringLiteral("40"),
         QStringLiteral("ptmRatio"), true},
    };
    auto *combo = m_project->sideBar()->exportSettings()->findChild<QComboBox *>(QStringLiteral("exporterComboBox"));
    QVERIFY(combo);
    // Holds the table above to the list of exporters: a further one in the combo box fails here
    // until it gets a choice of its own. Exporters installed by a later step are not registered
    // yet.
    QCOMPARE(combo->count(), choices.size());
    selectBody(m_project, QStringLiteral("wheel"));

    for (const Choice &choice : choices) {
        const int wanted = combo->findData(choice.exporter);
        QVERIFY2(wanted >= 0, qPrintable(choice.exporter));
        // Goes one row per key press: from row 3 to row 1 it presses Up twice. The exporters in
        // between are chosen for a moment as well, so only the state after the loop is checked.
        while (combo->currentIndex() != wanted)
            QTest::keyClick(combo, combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(m_project->model()->exporterName(), choice.exporter);
        QCOMPARE(m_project->currentExporter()->name(), choice.exporter);
        // The choice is also remembered outside the project, in the settings of the application.
        QCOMPARE(GlobalSettings().value(QStringLiteral("lastExporter")).toString(), choice.exporter);

        QWidget *field = nullptr;
        // The field is looked up anew at every try, because the parameters on show depend on the
        // exporter and may arrive after the choice. The assignment inside the condition keeps the
        // widget that was found.
        QTRY_VERIFY2((field = panels::parameterField(m_project->sideBar(), choice.label)) != nullptr, qPrintable(choice.label));
        typeIntoField(field, choice.typed);
        // A failed check inside typeIntoField() leaves only that helper, so the loop has to ask
        // for the result and stop by itself.
        if (QTest::currentTestFailed())
            return;
        // The cast brings both sides to the common base class; the two branches of the conditional
        // need one type.
        GenericDataProvider *provider = choice.global ? static_cast<GenericDataProvider *>(m_project->model())
                                                      : body(m_project, QStringLiteral("wheel"));
        QTRY_COMPARE(provider->value(choice.key).toString(), choice.typed);

        if (choice.exporter == QLatin1String("chipmunk-json")) {
            // The exporter that writes a folder of files asks for a folder; the shortcut works
            // with the keyboard in the body list.
            const QString folder = m_work.filePath(QStringLiteral("out/chipmunk"));
            QString asked;
            m_project->setPublishFolderChooser([&asked, folder](QWidget *, const QString &caption, const QString &) {
                asked = caption;
                return folder;
            });
            bodyView(m_project)->setFocus();
            // The spy is in place before the shortcut, because the status bar can replace a
            // message by the next one before the test gets to look.
            QSignalSpy said(m_project->statusBar(), &QStatusBar::messageChanged);
            QTRY_KEY_CLICK(bodyView(m_project), Qt::Key_P, Qt::ControlModifier);
            QVERIFY2(panels::publishEnds(*m_project), "the publish did not end");
            // The progress may have had the keyboard; the desktop gives it back to the window.
            QVERIFY(panels::activeAgain(m_project));
            QCOMPARE(asked, QStringLiteral("Publish file"));
            // The exporter leaves an index file in the folder. Two entries stand for the crate and
            // the wheel; an unreadable index would count as none.
            const QJsonArray entries = readJson(folder + QStringLiteral("/index.json")).value(QStringLiteral("bodies")).toArray();
            QCOMPARE(entries.size(), 2);
            QVERIFY2(panels::saidBy(said).contains(QStringLiteral("Data written to \"%1\"").arg(folder)),
                     qPrintable(panels::saidBy(said).join(QLatin1Char('|'))));
        }
    }
    // Asserted so that the save in the next step has something to write.
    QVERIFY(m_project->isModified());
}

void TestEndToEnd::saveWritesTheProject()
{
    clickToolBarAction(m_project, m_project->saveAction());
    // An untitled project goes through Save As, which asks about its folders off this thread.
    QTRY_VERIFY(!m_project->isSavingAs());
    QCOMPARE(m_project->currentFile(), m_projectPath);
    QVERIFY(QFileInfo::exists(m_projectPath));
    QVERIFY(!m_project->isModified());
    QTRY_VERIFY(m_project->windowFilePath() == m_projectPath);
}

void TestEndToEnd::closeLeavesTheLaunchWindow()
{
    openMenuAndClick(m_project, QStringLiteral("File"), {QStringLiteral("Close")});
    // Waits for the window object to be destroyed, not merely closed. The project is unmodified
    // after the save, so no question should come up; the dialog watch would note one.
    QTRY_VERIFY(m_project.isNull());
    QCOMPARE(GApplication::instance()->windowCount(), 1);
    QCOMPARE(window(0), m_launchWindow.data());
}

void TestEndToEnd::reopenFromTheRecentFiles()
{
    activate(m_launchWindow);
    const QString name = QFileInfo(m_projectPath).fileName();
    openMenuAndClick(m_launchWindow, QStringLiteral("File"), {QStringLiteral("Open recent"), name});
    // The count is checked first because window(0) is null while there is no window. Opening
    // finishes later than the click, hence the wait.
    QTRY_VERIFY(GApplication::instance()->windowCount() >= 1 && window(0)->currentFile() == m_projectPath);
    // The untouched launch window takes the project.
    QCOMPARE(GApplication::instance()->windowCount(), 1);
    m_reopened = window(0);
    QVERIFY(m_reopened);
    QCOMPARE(m_reopened.data(), m_launchWindow.data());
    QVERIFY(!m_reopened->isModified());
    QCOMPARE(m_reopened->model()->rowCount(), 2);
    // The exporter and its ratio are those chosen last before the save, which ties this step to
    // the order of the choices there.
    QCOMPARE(m_reopened->model()->exporterName(), QStringLiteral("box2d-json"));
    QCOMPARE(m_reopened->model()->value(QStringLiteral("ptmRatio")).toDouble(), 40.0);
    auto *polygon = dynamic_cast<FixturePolygon *>(body(m_reopened, QStringLiteral("crate"))->fixtures().first());
    QCOMPARE(polygon->points(), m_movedPolygon);
    auto *circle = dynamic_cast<FixtureCircle *>(body(m_reopened, QStringLiteral("wheel"))->fixtures().first());
    // The vertex rests on whole pixels and must come back equal, while the centre of the circle
    // can be any fraction and is given a tiny margin.
    QVERIFY(near(circle->center(), m_movedCentre, 1e-6));
    // The mass was typed for the first exporter and survives although another one was chosen
    // afterwards: values of exporters not in use are saved too.
    QCOMPARE(body(m_reopened, QStringLiteral("wheel"))->value(QStringLiteral("mass")).toString(), QStringLiteral("5"));
    QTRY_COMPARE(m_reopened->windowFilePath(), m_projectPath);
}

void TestEndToEnd::publishIntoAFolder()
{
    QVERIFY(m_reopened);
    activate(m_reopened);
    const QString chosen = m_work.filePath(QStringLiteral("out/shapes"));
    // The function keeps its own copy of the path, so it still works for a publish after this step
    // has returned.
    m_reopened->setPublishFileChooser([chosen](QWidget *, const QString &, const QString &, const QString &,
                                               const QString &) { return chosen; });
    QSignalSpy said(m_reopened->statusBar(), &QStatusBar::messageChanged);
    clickToolBarAction(m_reopened, m_reopened->publishAction());
    QVERIFY2(panels::publishEnds(*m_reopened), "the publish did not end");
    QVERIFY(panels::activeAgain(m_reopened));
    // The chooser gave a name without a suffix, out/shapes, and the file is expected at
    // out/shapes.json. The project must remember the name with the suffix.
    m_publishedPath = chosen + QStringLiteral(".json");
    QVERIFY(QFileInfo::exists(m_publishedPath));
    QVERIFY2(panels::saidBy(said).contains(QStringLiteral("Data written to \"%1\"").arg(m_publishedPath)),
             qPrintable(panels::saidBy(said).join(QLatin1Char('|'))));
    QCOMPARE(m_reopened->model()->exportFileName(), m_publishedPath);

    // The export name is part of the project: saving keeps it for the command line.
    QVERIFY(m_reopened->isModified());
    typeShortcut(m_reopened, QKeySequence::Save);
    QVERIFY(!m_reopened->isModified());
}

void TestEndToEnd::publishedFileMatchesTheCommandLine()
{
    const QByteArray fromWindow = readAll(m_publishedPath);
    QVERIFY(!fromWindow.isEmpty());
    // Moves the published file out of the way. Otherwise a command line run that wrote nothing
    // would leave the old file in place and the comparison would still pass.
    QVERIFY(QFile::rename(m_publishedPath, m_publishedPath + QStringLiteral(".window")));

    // The second process gets settings and data folders of its own, so its output depends on the
    // project file and not on what this run has stored in its settings.
    QTemporaryDir settings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), settings.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), settings.filePath(QStringLiteral(".local/share")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--process"), m_projectPath});
    QVERIFY(program.waitForFinished(60000));
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             program.readAllStandardError().constData());
    QVERIFY(program.readAllStandardOutput().contains("writing"));
    // The files must agree byte for byte, so the order and formatting of the output count as well
    // as the values.
    QCOMPARE(readAll(m_publishedPath), fromWindow);
}

void TestEndToEnd::box2dOutputLoadsIntoTheEngine()
{
    const QJsonObject root = readJson(m_publishedPath);
    // Coordinates are written in pixels and the engine works in metres, so every length below is
    // divided by this: x = 100 becomes 100 / 40 = 2.5 m.
    const double ptm = root.value(QStringLiteral("ptmRatio")).toDouble();
    QCOMPARE(ptm, 40.0);
    const QJsonArray bodies = root.value(QStringLiteral("bodies")).toArray();
    QCOMPARE(bodies.size(), 2);

    b2World world(b2Vec2(0, -10));
    std::vector<b2Body *> created;
    int polygons = 0;
    int circles = 0;
    for (int i = 0; i < bodies.size(); ++i) {
        const QJsonObject body = bodies.at(i).toObject();
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        // The bodies start 10 m apart. The crate's outline is about 100 pixels or 2.5 m wide, so
        // the two do not touch and each falls freely.
        definition.position.Set(float(i * 10), 0);
        b2Body *made = world.CreateBody(&definition);
        created.push_back(made);
        for (const QJsonValue &fixtureValue : body.value(QStringLiteral("fixtures")).toArray()) {
            const QJsonObject fixture = fixtureValue.toObject();
            b2FixtureDef fixtureDefinition;
            fixtureDefinition.density = float(fixture.value(QStringLiteral("density")).toDouble());
            fixtureDefinition.friction = float(fixture.value(QStringLiteral("friction")).toDouble());
            if (fixture.value(QStringLiteral("shape")).toString() == QLatin1String("circle")) {
                QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("wheel"));
                b2CircleShape circle;
                const QJsonObject center = fixture.value(QStringLiteral("center")).toObject();
                circle.m_p.Set(float(center.value(QStringLiteral("x")).toDouble() / ptm),
                               float(center.value(QStringLiteral("y")).toDouble() / ptm));
                circle.m_radius = float(fixture.value(QStringLiteral("radius")).toDouble() / ptm);
                QVERIFY(circle.m_radius > 0);
                // The pointer to a local is enough, because CreateFixture() makes its own copy of
                // the shape before it returns.
                fixtureDefinition.shape = &circle;
                made->CreateFixture(&fixtureDefinition);
                ++circles;
                continue;
            }
            QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("crate"));
            for (const QJsonValue &pieceValue : fixture.value(QStringLiteral("polygons")).toArray()) {
                const QJsonArray piece = pieceValue.toArray();
                // Set() takes only this range of vertices, so a larger outline must already be
                // split into pieces when it is written.
                QVERIFY(piece.size() >= 3 && piece.size() <= b2_maxPolygonVertices);
                std::vector<b2Vec2> vertices;
                for (const QJsonValue &point : piece)
                    vertices.emplace_back(float(point.toObject().value(QStringLiteral("x")).toDouble() / ptm),
                                          float(point.toObject().value(QStringLiteral("y")).toDouble() / ptm));
                b2PolygonShape shape;
                shape.Set(vertices.data(), int32(vertices.size()));
                // Set() builds the convex hull and can drop points that lie too close together or
                // inside it. An unchanged count shows that every exported vertex was used;
                // Validate() then checks that the result is convex.
                QCOMPARE(shape.m_count, int32(vertices.size()));
                QVERIFY(shape.Validate());
                fixtureDefinition.shape = &shape;
                made->CreateFixture(&fixtureDefinition);
                ++polygons;
            }
        }
    }
    QCOMPARE(circles, 1);
    // Only a minimum, since the number of convex pieces depends on the outline the tracer found
    // and on the dragged vertex.
    QVERIFY(polygons >= 1);
    // Half a second of simulation: 30 steps of 1/60 s with gravity -10 let a body fall about 1.3
    // m, so both must end below their start at y = 0.
    for (int step = 0; step < 30; ++step)
        world.Step(1.0f / 60.0f, 8, 3);
    for (b2Body *made : created) {
        QVERIFY(made->GetMass() > 0);
        QVERIFY(made->GetPosition().y < 0);
    }
}

void TestEndToEnd::startPageLeadsToTheOpenProject()
{
    QVERIFY(m_reopened);
    clickToolBarAction(m_reopened, GApplication::instance()->newProjectAction());
    QTRY_COMPARE(GApplication::instance()->windowCount(), 2);
    // Guarded, because following the link is expected to destroy this window while the step is
    // still running.
    QPointer<MainWindow> fresh = window(1);
    QVERIFY(fresh);
    activate(fresh);

    // The start page of the new window lists the project; its link raises the window that
    // already shows it, and the unused new window goes away.
    QLabel *link = nullptr;
    const QList<QLabel *> labels =
        fresh->shapeEditor()->findChild<QWidget *>(QStringLiteral("recentFilesPage"))->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text().contains(QFileInfo(m_projectPath).fileName()))
            link = label;
    }
    QVERIFY(link);
    QVERIFY(link->isVisible());
    // A link in a label reacts only where its text is drawn, so the click goes near the left edge
    // and not to the middle of a label that may be wider than its text.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(4, link->height() / 2));
    QTRY_VERIFY(fresh.isNull());
    QCOMPARE(GApplication::instance()->windowCount(), 1);
    QCOMPARE(window(0), m_reopened.data());
    QTRY_COMPARE(QApplication::activeWindow(), m_reopened.data());
}

// Builds the project in memory, writes it to disk and has the application open that file, so the
// returned window holds a model of its own. The exporter must be registered before the call. Any
// failure gives null, which callers have to check, and the two side paths are set in either case.
MainWindow *TestEndToEnd::openProjectFor(const QString &exporter, const QString &name)
{
    m_sideProject = m_work.filePath(name + QStringLiteral(".okr"));
    m_sideOutput = m_work.filePath(QStringLiteral("out/") + name + QStringLiteral(".txt"));
    QFile earlier(m_sideOutput);
    // These bytes are the mark the callers look for afterwards: if they are still there, the
    // publish has not touched the file.
    if (!earlier.open(QIODevice::WriteOnly) || earlier.write("published before\n") <= 0)
        return nullptr;
    earlier.close();
    ElementListModel project;
    project.setExporter(ExporterRegistry::findByName(exporter));
    auto *crate = new Element(&project);
    crate->setNameDirect(QStringLiteral("crate"));
    crate->setSizeDirect(QSize(64, 48));
    project.appendRow(crate);
    project.setExportFileName(m_sideOutput);
    if (!ProjectFileWriter().write(m_sideProject, &project))
        return nullptr;
    GApplication::instance()->openFile(m_sideProject);
    // Which window shows the file is asked off the window's thread first.
    if (!QTest::qWaitFor([] { return !GApplication::instance()->isOpeningFiles(); }))
        return nullptr;
    // The file may have gone to an unused window or to a new one, so all windows are searched by
    // path instead of relying on an index.
    for (int i = 0; i < GApplication::instance()->windowCount(); ++i) {
        if (window(i)->currentFile() == m_sideProject)
            return window(i);
    }
    return nullptr;
}

// Renames through the editor in the list and leaves exactly one step on the undo stack of a
// freshly opened project; the publish steps later count on that 1.
void TestEndToEnd::renameBody(MainWindow *window, const QString &from, const QString &to)
{
    selectBody(window, from);
    QListView *view = bodyView(window);
    view->setFocus();
    QTRY_KEY_CLICK(view, Qt::Key_F2, Qt::NoModifier);
    QLineEdit *editor = nullptr;
    // The focus widget must be a line edit and lie inside the view, because the window has other
    // line edits. The check repeats until the editor opened by F2 has the keyboard.
    QTRY_VERIFY2((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget())) && view->isAncestorOf(editor),
                 qPrintable(FocusedKeys::focusText(nullptr)));
    editor->selectAll();
    QTest::keyClicks(editor, to);
    QTest::keyClick(editor, Qt::Key_Return);
    // The new name reaches the model from the event loop after Return, so the helper waits for it
    // before the caller goes on.
    QTRY_VERIFY(body(window, to));
}

// An exporter the user installed whose template opens 100,000 tags and never closes them: the
// engine runs out of stack in the renderer, the window shows why in its own box, and the edit
// made before is still there to be saved.
void TestEndToEnd::publishTheEngineCannotFinishSaysWhy()
{
    const QString exporters = m_work.filePath(QStringLiteral("installed"));
    publish::ExporterFolder unclosed;
    unclosed.name = QStringLiteral("unclosed-txt");
    unclosed.templateText = QByteArray("{% if bodies %}").repeated(100000);
    publish::writeExporterFolder(exporters, unclosed);
    publish::ExporterFolder slow;
    slow.name = QStringLiteral("slow-txt");
    // One comment tag is 7 bytes, so 4 MiB / 7 gives 599,186 of them, a template just under 4 MiB
    // that contains nothing but tags.
    slow.templateText = QByteArray("{# c #}").repeated(4 * 1024 * 1024 / 7);
    publish::writeExporterFolder(exporters, slow);
    // Registers both exporters at once. The cancel step uses slow-txt without scanning again, so
    // it depends on this step having run before it.
    ExporterRegistry::scanFolder(exporters);

    QPointer<MainWindow> unclosedWindow = openProjectFor(QStringLiteral("unclosed-txt"), QStringLiteral("unclosed"));
    QVERIFY(unclosedWindow);
    activate(unclosedWindow);
    renameBody(unclosedWindow, QStringLiteral("crate"), QStringLiteral("hero"));
    QVERIFY(unclosedWindow->isModified());

    // The box the user sees, not the test's reporter.
    MainWindow::setErrorReporter(MainWindow::ErrorReporter());
    m_expectModal = true;
    QString title;
    QString text;
    // The progress window may come first; the box is answered once it is there.
    QTimer answer;
    // Polls instead of waiting for the first modal window, because the progress dialog is modal
    // too and would be taken for the box. A cast that fails simply leaves the timer running for
    // the next try.
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stopped before the button is clicked, so the timer cannot answer a second time while
            // the click is being handled.
            answer.stop();
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    bodyView(unclosedWindow)->setFocus();
    QTRY_KEY_CLICK(bodyView(unclosedWindow), Qt::Key_P, Qt::ControlModifier);
    QVERIFY2(panels::publishEnds(*unclosedWindow), "the publish did not end");
    QTRY_VERIFY(!title.isEmpty());
    // The last modal window has to be gone before the flag is cleared; the dialog watch would
    // otherwise reject it and count it as unexpected.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    m_expectModal = false;
    // The collecting reporter goes back in, so errors in the rest of the run are noted again
    // instead of opening a box.
    MainWindow::setErrorReporter([this](QWidget *, const QString &title, const QString &text) {
        m_unexpected << title + QStringLiteral(": ") + text;
    });
    QCOMPARE(title, QStringLiteral("Publish failed"));
    QCOMPARE(text, QStringLiteral("The template engine stopped while rendering template.txt: it ran out of stack "
                                  "space (32 MiB)"));
    // A failed publish keeps the earlier output whole: neither emptied nor partly overwritten.
    QCOMPARE(readAll(m_sideOutput), QByteArray("published before\n"));
    // No child renderer of this process may be left once the failure has been reported.
    QVERIFY(RendererProcesses::startedBy(::getpid()).isEmpty());
    QVERIFY(unclosedWindow->isModified());
    // The one step is the rename from before; the failed publish has added nothing and removed
    // nothing.
    QCOMPARE(unclosedWindow->model()->undoStack()->count(), 1);

    typeShortcut(unclosedWindow, QKeySequence::Save);
    QVERIFY(!unclosedWindow->isModified());
    ProjectFileReader reader;
    // Loads the file with a separate reader, so the check covers what was written and not what the
    // window still has in memory.
    const std::unique_ptr<ElementListModel> saved = reader.load(m_sideProject);
    QCOMPARE(saved->elementAt(0)->name(), QStringLiteral("hero"));
}

// A publish the engine takes minutes over: its progress shows over the window, Escape ends the
// renderer at once, nothing is written and nothing said, and the next edit saves.
void TestEndToEnd::publishCancelledWritesNothing()
{
    QPointer<MainWindow> slow = openProjectFor(QStringLiteral("slow-txt"), QStringLiteral("slow"));
    QVERIFY(slow);
    activate(slow);
    renameBody(slow, QStringLiteral("crate"), QStringLiteral("hero"));
    QVERIFY(slow->isModified());

    // Set before the shortcut, since the progress dialog is wanted here and can appear at any
    // moment after it.
    m_expectModal = true;
    bodyView(slow)->setFocus();
    QTRY_KEY_CLICK(bodyView(slow), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(slow->isPublishing());
    // The renderer is held until the cancel, so the publish cannot end first on any machine.
    QVERIFY2(RendererProcesses::holdStartedBy(::getpid(), 60000), "no renderer to hold");
    QDialog *progress = nullptr;
    // Waits for a dialog with a progress bar, so an error box cannot pass for the progress. It is
    // pressed away only after it is on screen and active, as Escape would otherwise go to another
    // window.
    QTRY_VERIFY_WITH_TIMEOUT((progress = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                                 && progress->findChild<QProgressBar *>(),
                             60000);
    QVERIFY(QTest::qWaitForWindowExposed(progress, 60000));
    QVERIFY(QTest::qWaitForWindowActive(progress, 60000));
    // Proves that a renderer exists before the cancel; without this the check for an empty list
    // below could pass with nothing ever started.
    QCOMPARE(RendererProcesses::startedBy(::getpid()).size(), 1);
    QTRY_KEY_CLICK(progress, Qt::Key_Escape, Qt::NoModifier);
    // The renderer is being held and cannot finish by itself, so its end within a second can only
    // come from the cancel.
    QTRY_VERIFY_WITH_TIMEOUT(RendererProcesses::startedBy(::getpid()).isEmpty(), 1000);
    QVERIFY(!slow->isPublishing());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    m_expectModal = false;
    QCOMPARE(readAll(m_sideOutput), QByteArray("published before\n"));
    QVERIFY(slow->isModified());
    // Cancelling leaves the history and the modified state as the rename made them, so the save
    // below still has that edit to write.
    QCOMPARE(slow->model()->undoStack()->count(), 1);

    // The user comes back to the window, as with a click on it, and saves.
    typeShortcut(slow, QKeySequence::Save);
    QVERIFY(!slow->isModified());
    ProjectFileReader reader;
    const std::unique_ptr<ElementListModel> saved = reader.load(m_sideProject);
    QCOMPARE(saved->elementAt(0)->name(), QStringLiteral("hero"));
}

// The reason has to be read before the test object runs, as initTestCase() looks at it first. An
// unset variable gives an empty string and the steps run; other text skips them and is shown as
// the reason.
int main(int argc, char **argv)
{
    skipReason = qEnvironmentVariable("OSTREL_ENDTOEND_SKIP");
    return runWithApplication<TestEndToEnd>(argc, argv);
}

#include "tst_endtoend.moc"
