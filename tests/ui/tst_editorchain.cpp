// The shape editor inside the document window, driven as a user drives it: the edit, the
// redisplay that follows it, the next key press, and the file saved and read back.
#include "../publish/testsupportpublish.h"
#include "testsupportpanels.h"

#include "editorgraphicsview.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "fixturecircle.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "globalsettings.h"
#include "imagedetails.h"
#include "mainwindow.h"
#include "projectfilewriter.h"
#include "shape.h"
#include "shapeeditor.h"
#include "sidebar.h"
#include "zoomwidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>
#include <memory>

using namespace publish;

namespace {

// One body "crate" on a 64 x 48 red image with the given fixtures added by the caller.
QString writeProject(const QTemporaryDir &dir, const std::function<void(Element *)> &fill)
{
    ElementListModel project;
    project.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
    if (fill)
        fill(project.elementAt(0));
    const QString path = dir.filePath(QStringLiteral("level.okr"));
    return ProjectFileWriter().write(path, &project) ? path : QString();
}

std::unique_ptr<MainWindow> showProject(const QString &path)
{
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!window->loadDocument(path))
        return nullptr;
    window->setCurrentFile(path);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    QCoreApplication::processEvents();
    return window;
}

// The first body of the project in a fresh window, without showing it.
Element *reopenedBody(const QString &path, std::unique_ptr<MainWindow> &window)
{
    window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window->loadDocument(path) ? window->model()->elementAt(0) : nullptr;
}

// Lets the queued redisplay of the body run, as the event loop does after each edit.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

bool isWhole(double value)
{
    return value == std::round(value);
}

enum class Handle { Vertex, Radius };

} // namespace

Q_DECLARE_METATYPE(QList<Handle>)

class TestEditorChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_editorchain"));
        panels::loadBuiltInExporters();
        MainWindow::setErrorReporter([](QWidget *, const QString &title, const QString &text) {
            QFAIL(qPrintable(title + QStringLiteral(": ") + text));
        });
    }

    void init() { GlobalSettings().removeAllExcept({}); }

    // Undoing the deletion of another vertex keeps the selection on the vertex the user chose:
    // the next arrow key moves that one.
    void undoneVertexDeletionKeepsTheSelectedVertex()
    {
        QTemporaryDir dir;
        const QPolygonF hexagon({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}});
        auto window = showProject(writeProject(dir, [&](Element *body) { addPolygon(body, hexagon); }));
        QVERIFY(window);
        ShapeEditor *editor = window->shapeEditor();
        EditorGraphicsView *view = editor->view();
        view->zoomTo(4, ZoomWidget::ZoomAtCenter);
        view->centerOn(QPointF(10, 5));
        auto *polygon = dynamic_cast<FixturePolygon *>(window->currentElement()->fixtures().first());
        QVERIFY(polygon);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(QPointF(10, 10)));
        QCOMPARE(editor->scene()->selectedItems().size(), 1);
        QCOMPARE(editor->scene()->selectedItems().first()->pos(), QPointF(10, 10));
        // Ctrl+click removes the vertex under the pointer and leaves the selection alone.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->mapFromScene(QPointF(10, 0)));
        settle();
        QCOMPARE(polygon->points().size(), 5);
        QUndoStack *stack = window->model()->undoStack();
        QCOMPARE(stack->text(stack->index() - 1), QStringLiteral("delete vertex"));

        stack->undo();
        settle();
        QCOMPARE(polygon->points(), hexagon);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        settle();

        QPolygonF expected = hexagon;
        expected[4] = QPointF(11, 10);
        QCOMPARE(polygon->points(), expected);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), QStringLiteral("move vertex"));
        QCOMPARE(editor->findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"))->text(), QStringLiteral("11"));

        const QString saved = dir.filePath(QStringLiteral("saved.okr"));
        QVERIFY(window->writeDocument(saved));
        std::unique_ptr<MainWindow> reopened;
        Element *body = reopenedBody(saved, reopened);
        QVERIFY(body);
        QCOMPARE(dynamic_cast<FixturePolygon *>(body->fixtures().first())->points(), expected);
    }

    // The view's centre rarely falls on a whole pixel; the added shape does all the same.
    void addedShapesSitOnWholePixels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("polygon") << "addPolygonButton";
        QTest::newRow("circle") << "addCircleButton";
    }

    void addedShapesSitOnWholePixels()
    {
        QFETCH(QString, button);
        QTemporaryDir dir;
        auto window = showProject(writeProject(dir, nullptr));
        QVERIFY(window);
        ShapeEditor *editor = window->shapeEditor();
        editor->view()->zoomTo(1.5, ZoomWidget::ZoomAtCenter);
        editor->view()->centerOn(QPointF(31.7, 23.3));
        const QPointF centre = editor->scene()->viewCenter();
        QVERIFY2(!isWhole(centre.x()) || !isWhole(centre.y()), "the view's centre should lie between pixels");

        QTest::mouseClick(editor->findChild<QToolButton *>(button), Qt::LeftButton);
        settle();
        Element *crate = window->currentElement();
        QCOMPARE(crate->fixtures().size(), 1);
        QCOMPARE(window->model()->undoStack()->text(0), QStringLiteral("add fixture"));

        // What the user reads off the new shape's first handle.
        FixtureEditorScene *scene = editor->scene();
        QGraphicsItem *handle = scene->currentShape()->handleItems().first();
        handle->setSelected(true);
        for (const QString &name : {QStringLiteral("vertexXLineEdit"), QStringLiteral("vertexYLineEdit")}) {
            auto *field = editor->findChild<QLineEdit *>(name);
            if (!field->isVisible())
                continue;
            bool number = false;
            QVERIFY2(isWhole(field->text().toDouble(&number)) && number, qPrintable(field->text()));
        }

        const QString saved = dir.filePath(QStringLiteral("saved.okr"));
        QVERIFY(window->writeDocument(saved));
        std::unique_ptr<MainWindow> reopened;
        Element *body = reopenedBody(saved, reopened);
        QVERIFY(body);
        QCOMPARE(body->fixtures().size(), 1);
        if (auto *polygon = dynamic_cast<FixturePolygon *>(body->fixtures().first())) {
            for (const QPointF &point : polygon->points())
                QVERIFY2(isWhole(point.x()) && isWhole(point.y()), qPrintable(QDebug::toString(point)));
            QCOMPARE(polygon->points().boundingRect().size(), QSizeF(40, 40));
        } else {
            auto *circle = dynamic_cast<FixtureCircle *>(body->fixtures().first());
            QVERIFY(circle);
            QVERIFY2(isWhole(circle->center().x()) && isWhole(circle->center().y()),
                     qPrintable(QDebug::toString(circle->center())));
            QCOMPARE(circle->radius(), 20.0);
        }
    }

    // The first press on a handle shows its coordinate edits above the view ("x:" and "y:" for a
    // vertex, only "r:" for a radius); the window keeps its layout, so the scene stays where it
    // was under the pointer and the handle moves by exactly what the pointer moved, in the
    // narrowest window as in a wide one. Clicking empty space hides the edits, again without
    // moving the scene.
    void pressedHandleFollowsThePointer_data()
    {
        QTest::addColumn<bool>("narrowest");
        QTest::addColumn<QList<Handle>>("handles"); // pressed and dragged in turn
        QTest::newRow("vertex, narrow") << true << QList<Handle>{Handle::Vertex};
        QTest::newRow("radius, narrow") << true << QList<Handle>{Handle::Radius};
        QTest::newRow("radius then vertex, narrow") << true << QList<Handle>{Handle::Radius, Handle::Vertex};
        QTest::newRow("vertex, wide") << false << QList<Handle>{Handle::Vertex};
    }

    void pressedHandleFollowsThePointer()
    {
        QFETCH(bool, narrowest);
        QFETCH(QList<Handle>, handles);
        const QPolygonF square({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
        const QPointF centre(44, 24);
        const double radius = 10;
        QTemporaryDir dir;
        auto window = showProject(writeProject(dir, [&](Element *body) {
            addPolygon(body, square);
            addCircle(body, centre, radius);
        }));
        QVERIFY(window);
        window->resize(narrowest ? window->minimumSizeHint().width() : 1300, 700);
        settle();
        auto *polygon = dynamic_cast<FixturePolygon *>(window->currentElement()->fixtures().at(0));
        auto *circle = dynamic_cast<FixtureCircle *>(window->currentElement()->fixtures().at(1));
        QVERIFY(polygon && circle);
        ShapeEditor *editor = window->shapeEditor();
        // At its narrowest the window gives the shape editor no more than its tool bar needs.
        if (narrowest)
            QCOMPARE(editor->width(), editor->minimumSizeHint().width());
        auto *x = editor->findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
        auto *y = editor->findChild<QLineEdit *>(QStringLiteral("vertexYLineEdit"));
        EditorGraphicsView *view = editor->view();
        QWidget *viewport = view->viewport();
        view->zoomTo(4, ZoomWidget::ZoomAtCenter);
        view->centerOn(QPointF(32, 24));
        QUndoStack *stack = window->model()->undoStack();

        // The pointer is held still on the screen while the window answers an event.
        const auto sceneUnder = [&](const QPoint &pointer) {
            return view->mapToScene(viewport->mapFromGlobal(pointer));
        };
        const auto pointerOver = [&](const QPointF &scenePoint) {
            return viewport->mapToGlobal(view->mapFromScene(scenePoint));
        };
        const auto click = [&](const QPoint &pointer) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFromGlobal(pointer));
            settle();
        };
        // 2 units right and 5 up at 400 %.
        const QPoint move(8, -20);
        for (Handle handle : std::as_const(handles)) {
            const bool isRadius = handle == Handle::Radius;
            // A click on the shape makes it current and shows its handles.
            click(pointerOver(isRadius ? centre - QPointF(0, radius / 2) : QPointF(20, 20)));
            const QPointF grabbed = isRadius ? centre + QPointF(radius, 0) : square.at(0);
            const QPointF dropped = grabbed + QPointF(2, 5);
            const QPoint pointer = pointerOver(grabbed);
            const int steps = stack->count();

            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFromGlobal(pointer));
            settle();
            QVERIFY(!x->isHidden());
            QCOMPARE(y->isHidden(), isRadius);
            QCOMPARE(sceneUnder(pointer), grabbed);
            QTest::mouseMove(viewport, viewport->mapFromGlobal(pointer + move));
            settle();
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFromGlobal(pointer + move));
            settle();

            QCOMPARE(sceneUnder(pointer + move), dropped);
            QCOMPARE(stack->count(), steps + 1);
            if (isRadius) {
                // The handle rests at (12, 5) from the centre.
                QCOMPARE(circle->radius(), 13.0);
                QCOMPARE(stack->text(steps), QStringLiteral("resize circle"));
            } else {
                QCOMPARE(polygon->points().at(0), dropped);
                QCOMPARE(stack->text(steps), QStringLiteral("move vertex"));
            }
        }

        const QPoint empty = viewport->mapToGlobal(QPoint(4, 4));
        const QPointF under = sceneUnder(empty);
        click(empty);
        QVERIFY(x->isHidden());
        QCOMPARE(sceneUnder(empty), under);
        QCOMPARE(polygon->points().mid(1), square.mid(1));
    }

    // Removing a body's only image leaves its row without the old picture; undo brings it back.
    void rowIconFollowsTheRemovalOfTheOnlyImage()
    {
        QTemporaryDir dir;
        auto window = showProject(writeProject(dir, nullptr));
        QVERIFY(window);
        auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
        const QModelIndex row = list->model()->index(0, 0);
        const auto iconImage = [&] {
            return qvariant_cast<QPixmap>(row.data(Qt::DecorationRole)).toImage();
        };
        const QImage picture = iconImage();
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::red));

        auto *remove = window->sideBar()->imageDetails()->findChild<QToolButton *>(QStringLiteral("removeImageButton"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        settle();
        QVERIFY(window->currentElement()->imageFileNames().isEmpty());
        const QImage after = iconImage();
        QVERIFY(after != picture);
        QVERIFY(after.pixelColor(after.width() / 2, after.height() / 2) != QColor(Qt::red));

        window->model()->undoStack()->undo();
        settle();
        QCOMPARE(iconImage().pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::red));
    }

private:
    QTemporaryDir m_settingsDir;
};

QTEST_MAIN(TestEditorChain)
#include "tst_editorchain.moc"
