/*
 * Tests editing a polygon fixture in the editor scene: dragging, inserting, deleting and mirroring
 * vertices, context menus, activation and handle listeners. Most tests build a Setup, act on the
 * scene through a SceneMouse or call the shape or scene directly, then compare the points stored
 * in the fixture and the commands on the undo stack. Handles and undo commands are thus two views
 * of the same edit, and they can differ until the scene is rebuilt. Some work is queued, so the
 * event loop has to run before such results are read.
 */
#include "contextmenurunner.h"
#include "fixtureeditorscene.h"
#include "handleposlistener.h"
#include "shapehandle.h"
#include "shapepolygon.h"
#include "testsupporteditor.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace editortest;

// The mirror rows carry whole polygons in a test column, and a column type has to be known to
// QMetaType.
Q_DECLARE_METATYPE(QPolygonF)

class TestShapePolygon : public QObject
{
    Q_OBJECT

private:
    // One document holding one polygon, with a scene on top of it in which that polygon is already
    // the current shape. Each data row builds a fresh one, so undo counts start from that row's
    // own edits.
    struct Setup
    {
        explicit Setup(const QPolygonF &points)
        {
            fixture = document.addPolygon(points);
            scene = std::make_unique<FixtureEditorScene>(nullptr, document.element);
            scene->selectFirstFixture();
            // Delivers events posted while the scene was built and the fixture selected, so that
            // the test starts from a settled scene.
            QCoreApplication::processEvents();
        }
        // Null when nothing is current or the current shape is not a polygon. handle()
        // dereferences the result unchecked, so it needs a current polygon and an index within its
        // handles.
        ShapePolygon *shape() const { return qobject_cast<ShapePolygon *>(scene->currentShape()); }
        ShapeHandle *handle(int i) const { return shape()->handles().at(i); }

        // Members are destroyed in reverse order, so the scene goes before the document whose
        // element it was given. Keep document declared ahead of scene.
        Document document;
        FixturePolygon *fixture = nullptr;
        std::unique_ptr<FixtureEditorScene> scene;
    };

    // Undo brings back the exact earlier outline, redo the edited one.
    static void checkUndoRedo(Setup &setup, const QPolygonF &before, const QPolygonF &after)
    {
        // Expects the edit under test to be the latest command, and leaves the stack redone, so a
        // caller can go on from the edited state. A failing QVERIFY here returns only from this
        // helper; the calling test runs on.
        QUndoStack *stack = setup.document.stack();
        stack->undo();
        QVERIFY2(samePoints(setup.fixture->points(), before), "undo");
        stack->redo();
        QVERIFY2(samePoints(setup.fixture->points(), after), "redo");
    }

private slots:
    // QtTest calls this after every test function and data row, even a failed one. contextMenus
    // installs a runner that captures a local variable by reference, so it must not stay installed
    // once that function has returned.
    void cleanup() { setContextMenuRunner(ContextMenuRunner()); }

    // QtTest runs the slot with the _data suffix first, then calls the matching test once per row,
    // with QFETCH reading the columns by name.
    void dragVertexSnaps_data()
    {
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("landed");
        // Both coordinates lie exactly between two whole numbers: 10.5 becomes 11 and -2.5 becomes
        // -3. Rounding halves up would give -2 for the second.
        QTest::newRow("halves away from zero") << QPointF(10.5, -2.5) << QPointF(11, -3);
        QTest::newRow("negative halves") << QPointF(-0.5, 2.5) << QPointF(-1, 3);
        QTest::newRow("below half") << QPointF(3.4, 7.49) << QPointF(3, 7);
    }

    void dragVertexSnaps()
    {
        QFETCH(QPointF, target);
        QFETCH(QPointF, landed);
        // The first two vertices are off the whole-number grid on purpose. If the drag snapped the
        // entire outline, (20.5, 0.5) would change too and the comparison below would fail.
        const QPolygonF before({QPointF(0.25, 0.75), QPointF(20.5, 0.5), QPointF(20, 20)});
        Setup setup(before);
        SceneMouse mouse(setup.scene.get());
        mouse.drag(QPointF(0.25, 0.75), target);
        QCOMPARE(setup.handle(0)->pos(), landed);
        QCOMPARE(setup.handle(0)->toolTip(), QStringLiteral("(%1,%2)").arg(landed.x()).arg(landed.y()));
        // Only the moved vertex is snapped; created vertices keep their exact coordinates.
        const QPolygonF after({landed, QPointF(20.5, 0.5), QPointF(20, 20)});
        QVERIFY(samePoints(setup.fixture->points(), after));
        // The whole drag, from press to release, must end up as a single undo step.
        QCOMPARE(setup.document.stack()->count(), 1);
        QCOMPARE(setup.document.lastText(), QStringLiteral("move vertex"));
        checkUndoRedo(setup, before, after);
    }

    // A vertex's tool tip is its position as "%1" writes each coordinate, whatever the value.
    void vertexToolTipShowsPosition_data()
    {
        QTest::addColumn<QPointF>("vertex");
        QTest::newRow("whole") << QPointF(12, -7);
        QTest::newRow("fractions") << QPointF(0.25, -20.5);
        QTest::newRow("zero and negative zero") << QPointF(0.0, -0.0);
        // QString::arg writes a double with six significant digits by default, so 1e6 turns into
        // "1e+06" while -999999 still fits and is written in full.
        QTest::newRow("a million and just below") << QPointF(1e6, -999999);
        // -1234567 has seven digits and is shown as "-1.23457e+06". The tool tip is expected to
        // lose the same digits, not to be more exact.
        QTest::newRow("beyond six digits") << QPointF(-1234567, 123456.5);
    }

    void vertexToolTipShowsPosition()
    {
        QFETCH(QPointF, vertex);
        // The other two vertices are offset by 30 along each axis, which gives a proper triangle
        // wherever the tested vertex lies and keeps that vertex at index 0.
        Setup setup(QPolygonF({vertex, vertex + QPointF(30, 0), vertex + QPointF(0, 30)}));
        QCOMPARE(setup.handle(0)->toolTip(), QStringLiteral("(%1,%2)").arg(vertex.x()).arg(vertex.y()));
    }

    void gesturesThatChangeNothingRecordNothing_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::newRow("vertex drag back to its start") << 0;
        QTest::newRow("outline drag back to its start") << 1;
        QTest::newRow("click on outline") << 2;
        QTest::newRow("click on vertex") << 3;
    }

    void gesturesThatChangeNothingRecordNothing()
    {
        QFETCH(int, gesture);
        const QPolygonF before({QPointF(0.25, 0.75), QPointF(20.5, 0.5), QPointF(20, 20)});
        Setup setup(before);
        SceneMouse mouse(setup.scene.get());
        // Gestures 0 and 3 start on the first vertex. Gestures 1 and 2 use (14, 5), which lies
        // inside the triangle and away from its vertices, so they reach the outline.
        const QPointF start = gesture == 0 || gesture == 3 ? QPointF(0.25, 0.75) : QPointF(14, 5);
        if (gesture < 2) {
            mouse.press(start);
            // The pointer really leaves its start before coming back, so the drag is under way.
            // The start (0.25, 0.75) is off the grid: a snap on release would store (0, 1) and
            // show up as a change.
            mouse.move(start + QPointF(7.3, 2.6));
            mouse.move(start);
            mouse.release(start);
        } else {
            mouse.click(start);
        }
        QCoreApplication::processEvents();
        QCOMPARE(setup.document.stack()->count(), 0);
        QVERIFY(samePoints(setup.fixture->points(), before));
        // An unchanged outline must not mark the document as modified either, which an empty stack
        // alone would not prove.
        QVERIFY(!setup.document.model.isModified());
    }

    void dragOutlineMovesEveryVertex()
    {
        Setup setup(square());
        SceneMouse mouse(setup.scene.get());
        // The pointer travels (3.4, -1.6), and the shift as a whole is rounded to (3, -2). Every
        // vertex therefore moves by the same amount and the shape keeps its form.
        mouse.drag(QPointF(5, 5), QPointF(8.4, 3.4));
        const QPolygonF after({QPointF(3, -2), QPointF(13, -2), QPointF(13, 8), QPointF(3, 8)});
        QVERIFY(samePoints(setup.fixture->points(), after));
        // The movement has to end up in the points. An offset left on the graphics item would be
        // added to them and show the shape displaced twice.
        QCOMPARE(setup.shape()->graphicsItem()->pos(), QPointF(0, 0));
        QCOMPARE(setup.document.lastText(), QStringLiteral("move shape"));
        checkUndoRedo(setup, square(), after);
    }

    void insertVertex_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("gesture");
        // Position of the new vertex in the outline, or -1 when no vertex may be added. Index 1
        // means between vertices 0 and 1.
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("travel");
        // gesture 0: double-click, 1: Ctrl+click
        const QPointF still;
        const QPointF shaky(3.2, 2.4);
        QTest::newRow("double-click near bottom edge") << QPointF(5, 1) << 0 << 1 << still;
        QTest::newRow("ctrl-click near bottom edge") << QPointF(5, 1) << 1 << 1 << still;
        // Distance does not matter, only which edge is nearest: from (5, 100) it is the one from
        // (10, 10) to (0, 10), between vertices 2 and 3, so the new vertex gets index 3.
        QTest::newRow("double-click far above picks top edge") << QPointF(5, 100) << 0 << 3 << still;
        // The nearest edge is the closing one, from the last vertex (0, 10) back to (0, 0). The
        // new vertex goes in at index 0, ahead of the first.
        QTest::newRow("ctrl-click on the scene beside") << QPointF(-30, 4) << 1 << 0 << still;
        // The perpendicular from (15, 15) misses every edge, as both coordinates lie beyond 10. No
        // edge qualifies and nothing is inserted.
        QTest::newRow("diagonally outside a corner") << QPointF(15, 15) << 0 << -1 << still;
        // The perpendicular from (10, -5) meets the bottom edge exactly at its end (10, 0). An end
        // point does not count as part of the edge, so nothing is inserted.
        QTest::newRow("foot on a vertex") << QPointF(10, -5) << 1 << -1 << still;
        // The mouse travels a little before the release: the insertion moves nothing else.
        QTest::newRow("ctrl-click on the outline, travel") << QPointF(5, 1) << 1 << 1 << shaky;
        QTest::newRow("double-click on the outline, travel") << QPointF(5, 1) << 0 << 1 << shaky;
        QTest::newRow("ctrl-click on the scene, travel") << QPointF(-30, 4) << 1 << 0 << shaky;
    }

    void insertVertex()
    {
        QFETCH(QPointF, point);
        QFETCH(int, gesture);
        QFETCH(int, index);
        QFETCH(QPointF, travel);
        Setup setup(square());
        SceneMouse mouse(setup.scene.get());
        if (gesture == 0) {
            // A double-click is spelled out as a full click plus a second press, leaving the
            // button down so the pointer can travel before the release.
            mouse.click(point);
            mouse.secondPress(point);
        } else {
            mouse.press(point, Qt::ControlModifier);
        }
        mouse.move(point + travel / 2);
        mouse.move(point + travel);
        mouse.release(point + travel);
        QCoreApplication::processEvents();
        // The press may land on the outline, so the travel that follows could be taken for a drag.
        // The item must stay put, in the rows that insert nothing as well.
        QCOMPARE(setup.shape()->graphicsItem()->pos(), QPointF(0, 0));
        if (index < 0) {
            QVERIFY(samePoints(setup.fixture->points(), square()));
            QCOMPARE(setup.document.stack()->count(), 0);
            return;
        }
        QPolygonF expected = square();
        // The vertex is expected at the press position, not at the release position and not
        // projected onto the edge: (5, 1) stays (5, 1).
        expected.insert(index, point);
        QVERIFY2(samePoints(setup.fixture->points(), expected), qPrintable(QDebug::toString(setup.fixture->points())));
        QCOMPARE(setup.document.stackTexts(), QStringList{QStringLiteral("add vertex")});
        // Saves and loads the document to check that the inserted vertex survives at the same
        // index.
        std::unique_ptr<ElementListModel> reopened = setup.document.saveAndReopen();
        QVERIFY(reopened);
        QVERIFY(samePoints(dynamic_cast<FixturePolygon *>(reopened->elementAt(0)->fixtures().at(0))->points(),
                           expected));
        checkUndoRedo(setup, square(), expected);
    }

    // Dragging the outline with one of its vertices selected moves that vertex once, with the rest.
    void dragOutlineWithASelectedVertex()
    {
        Setup setup(square());
        // The selected handle and the outline could both follow the drag. If vertex 1 were moved
        // twice by (3, -2), it would land on (16, -4) instead of (13, -2).
        setup.handle(1)->setSelected(true);
        SceneMouse mouse(setup.scene.get());
        mouse.drag(QPointF(5, 5), QPointF(8, 3));
        const QPolygonF after({QPointF(3, -2), QPointF(13, -2), QPointF(13, 8), QPointF(3, 8)});
        QVERIFY2(samePoints(setup.fixture->points(), after), qPrintable(QDebug::toString(setup.fixture->points())));
        QCOMPARE(setup.document.stackTexts(), QStringList{QStringLiteral("move shape")});
        QCoreApplication::processEvents();
        // Compares the handles as well as the stored points, since a handle could be shifted once
        // too often while the fixture itself is right.
        QPolygonF shown;
        for (const ShapeHandle *handle : setup.shape()->handles())
            shown << handle->pos();
        QVERIFY(samePoints(shown, after));
    }

    void removeVertexByGesture_data()
    {
        QTest::addColumn<int>("vertices");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<bool>("removed");
        QTest::newRow("ctrl-press on a square's vertex") << 4 << false << true;
        QTest::newRow("double-click on a square's vertex") << 4 << true << true;
        QTest::newRow("ctrl-press on a triangle's vertex") << 3 << false << false;
        QTest::newRow("double-click on a triangle's vertex") << 3 << true << false;
    }

    void removeVertexByGesture()
    {
        QFETCH(int, vertices);
        QFETCH(bool, doubleClick);
        QFETCH(bool, removed);
        QPolygonF before = square();
        // Cutting the square to three points drops (0, 10) and leaves a triangle. Vertex 1 is (10,
        // 0) in both cases, so the same gesture and handle serve every row.
        before.resize(vertices);
        Setup setup(before);
        SceneMouse mouse(setup.scene.get());
        ShapeHandle *target = setup.handle(1);
        if (doubleClick) {
            mouse.doubleClick(QPointF(10, 0));
        } else {
            mouse.press(QPointF(10, 0), Qt::ControlModifier);
            // A Ctrl press neither selects nor moves the handle.
            QVERIFY(!target->isSelected());
            // The removal is still waiting in the event queue, so the handle exists and can be
            // checked. Moving with the button down must not drag it along.
            mouse.move(QPointF(14, 3));
            QCOMPARE(target->pos(), QPointF(10, 0));
            mouse.release(QPointF(14, 3));
            QVERIFY(!target->isSelected());
        }
        // The removal runs after the handle's own event.
        QCoreApplication::processEvents();
        QPolygonF expected = before;
        if (removed)
            expected.remove(1);
        QVERIFY(samePoints(setup.fixture->points(), expected));
        QCOMPARE(setup.document.stack()->count(), removed ? 1 : 0);
        if (removed) {
            QCOMPARE(setup.document.lastText(), QStringLiteral("delete vertex"));
            checkUndoRedo(setup, before, expected);
        }
    }

    void deleteSelectedVertices()
    {
        const QPolygonF pentagon({QPointF(0, 0), QPointF(10, 0), QPointF(12, 8), QPointF(5, 12), QPointF(-2, 8)});
        Setup setup(pentagon);
        setup.handle(1)->setSelected(true);
        setup.handle(3)->setSelected(true);
        // Returns true although two vertices go at once: five minus two leaves three, the smallest
        // outline allowed. Both removals share one undo step.
        QVERIFY(setup.shape()->deleteSelectedVertices());
        const QPolygonF expected({QPointF(0, 0), QPointF(12, 8), QPointF(-2, 8)});
        QVERIFY(samePoints(setup.fixture->points(), expected));
        QCOMPARE(setup.document.stack()->count(), 1);
        QCOMPARE(setup.document.lastText(), QStringLiteral("delete vertices"));
        checkUndoRedo(setup, pentagon, expected);

        // Nothing selected: nothing recorded.
        QVERIFY(setup.shape()->deleteSelectedVertices());
        QCOMPARE(setup.document.stack()->count(), 1);
    }

    void neverFewerThanThreeVertices()
    {
        Setup setup(square());
        QUndoStack *stack = setup.document.stack();
        // Triangle-making removal, then undo: the shape still has three handles until the
        // scene is rebuilt, and refuses to drop below three.
        setup.shape()->removeHandle(setup.handle(0));
        QCOMPARE(setup.fixture->points().size(), 3);
        stack->undo();
        QCOMPARE(setup.fixture->points().size(), 4);
        setup.shape()->removeHandle(setup.handle(0));
        QCOMPARE(setup.fixture->points().size(), 4);
        // Undone commands still count, so this is the first removal, waiting to be redone.
        QCOMPARE(stack->count(), 1);

        // Two selected of four would leave two: nothing is removed, in the shape or the document.
        setup.scene->rebuildShapes();
        setup.scene->selectFirstFixture();
        setup.handle(0)->setSelected(true);
        setup.handle(2)->setSelected(true);
        // The deletion is refused as a whole. It does not remove one of the two selected vertices
        // to get down to three.
        QVERIFY(!setup.shape()->deleteSelectedVertices());
        QCOMPARE(setup.shape()->handles().size(), 4);
        QCOMPARE(setup.fixture->points().size(), 4);

        // A queued removal whose handle went with a selection delete before it ran.
        setup.handle(0)->setSelected(false);
        setup.handle(2)->setSelected(false);
        // Redo followed by undo takes the points to three and back to four, so the rebuild below
        // starts from the full square with four handles.
        stack->redo();
        stack->undo();
        setup.scene->rebuildShapes();
        setup.scene->selectFirstFixture();
        SceneMouse mouse(setup.scene.get());
        // The Ctrl press queues the removal of the vertex at (10, 0), which is handle 1. The same
        // handle is then deleted through the selection before events are processed, so the queued
        // removal finds it gone and must not take a second vertex.
        mouse.press(QPointF(10, 0), Qt::ControlModifier);
        mouse.release(QPointF(10, 0));
        setup.handle(1)->setSelected(true);
        QVERIFY(setup.shape()->deleteSelectedVertices());
        QCoreApplication::processEvents();
        QCOMPARE(setup.fixture->points().size(), 3);
        // Pushing the selection delete discards the undone command, so the last entry tells which
        // of the two removals was recorded.
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("delete vertices"));
    }

    void mirror_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<QPolygonF>("expected");
        QTest::addColumn<QString>("text");
        // Mirrors about the middle of the shape's own bounds, which run from 0 to 40, so x becomes
        // 40 - x: (0, 0) turns into (40, 0) and (40, 40) into (0, 40). The order of the vertices
        // is kept.
        QTest::newRow("horizontally") << true << QPolygonF({QPointF(40, 0), QPointF(0, 40), QPointF(40, 40)})
                                      << QStringLiteral("flip horizontally");
        QTest::newRow("vertically") << false << QPolygonF({QPointF(0, 40), QPointF(40, 0), QPointF(0, 0)})
                                    << QStringLiteral("flip vertically");
    }

    void mirror()
    {
        QFETCH(bool, horizontal);
        QFETCH(QPolygonF, expected);
        QFETCH(QString, text);
        const QPolygonF triangle({QPointF(0, 0), QPointF(40, 40), QPointF(0, 40)});
        Setup setup(triangle);
        if (horizontal)
            setup.scene->flipHorizontally();
        else
            setup.scene->flipVertically();
        QVERIFY(samePoints(setup.fixture->points(), expected));
        QCOMPARE(setup.document.lastText(), text);
        checkUndoRedo(setup, triangle, expected);
    }

    void contextMenus()
    {
        Setup setup(square());
        QStringList offered;
        // Stands in for showing the menu, which would block the test waiting for a user. It notes
        // the text of the first action and triggers it; value(0) yields null for an empty menu,
        // which is noted as an empty string.
        setContextMenuRunner([&offered](QMenu &menu, const QPoint &) -> QAction * {
            QAction *action = menu.actions().value(0);
            offered << (action ? action->text() : QString());
            if (action)
                action->trigger();
            return action;
        });
        SceneMouse mouse(setup.scene.get());
        QVERIFY(mouse.contextMenu(QPointF(10, 10)));
        QCOMPARE(offered, QStringList() << QStringLiteral("&Delete vertex"));
        QCOMPARE(setup.fixture->points().size(), 3);
        QCOMPARE(setup.document.lastText(), QStringLiteral("delete vertex"));

        // Anywhere else: add a vertex at the menu's position.
        mouse.contextMenu(QPointF(5, -3));
        QCOMPARE(offered.last(), QStringLiteral("&Add vertex"));
        const QPolygonF expected({QPointF(0, 0), QPointF(5, -3), QPointF(10, 0), QPointF(0, 10)});
        QVERIFY(samePoints(setup.fixture->points(), expected));
        QCOMPARE(setup.document.lastText(), QStringLiteral("add vertex"));
    }

    void editsNeverMerge()
    {
        Setup setup(square());
        SceneMouse mouse(setup.scene.get());
        // Two drags of the same vertex in a row are the likeliest candidates for merging in a
        // QUndoStack. Each must remain its own step, so that one undo goes back to (12, 0) and not
        // to (10, 0).
        mouse.drag(QPointF(10, 0), QPointF(12, 0));
        mouse.drag(QPointF(12, 0), QPointF(14, 0));
        QCOMPARE(setup.document.stack()->count(), 2);
        QCOMPARE(setup.document.stack()->text(0), QStringLiteral("move vertex"));
        QCOMPARE(setup.document.stack()->text(1), QStringLiteral("move vertex"));
    }

    void handlesAndActivation()
    {
        Document document;
        FixturePolygon *lower = document.addPolygon(square(20));
        // The triangle lies entirely inside the larger square and is added after it. A click at
        // (10, 8) hits both and goes to the triangle, while (2, 18) hits only the square.
        document.addPolygon(QPolygonF({QPointF(5, 5), QPointF(15, 5), QPointF(10, 15)}));
        FixtureEditorScene scene(nullptr, document.element);
        QSignalSpy current(&scene, &ShapeEditorScene::currentFixtureChanged);
        QSignalSpy deactivated(&scene, &ShapeEditorScene::shapeHandleDeactivated);
        SceneMouse mouse(&scene);
        QCoreApplication::processEvents();

        // Shift on a shape that is not current: the item leaves the press to what lies beneath.
        mouse.click(QPointF(2, 18), Qt::ShiftModifier);
        QVERIFY(!scene.currentShape());
        mouse.click(QPointF(10, 8));
        QCOMPARE(scene.currentShape()->fixture(), document.element->fixtures().at(1));
        // The current shape is raised above the others, so that it and its handles are reached
        // first.
        QVERIFY(scene.shapes().at(1)->graphicsItem()->zValue() > scene.shapes().at(0)->graphicsItem()->zValue());
        mouse.click(QPointF(2, 18));
        QCOMPARE(scene.currentShape()->fixture(), lower);
        QCoreApplication::processEvents();
        auto *shape = qobject_cast<ShapePolygon *>(scene.currentShape());
        for (ShapeHandle *handle : shape->handles())
            QVERIFY(handle->isVisible());
        for (ShapeHandle *handle : qobject_cast<ShapePolygon *>(scene.shapes().at(1))->handles())
            QVERIFY(!handle->isVisible());
        // At least one notice for each of the two activations, first the triangle and then the
        // square.
        QVERIFY(current.count() >= 2);

        // Selecting a handle, then clicking elsewhere, deselects it with a notice.
        mouse.click(QPointF(20, 20));
        QVERIFY(shape->handles().at(2)->isSelected());
        mouse.click(QPointF(60, 40));
        QVERIFY(!shape->handles().at(2)->isSelected());
        QCOMPARE(deactivated.count(), 1);
        QCOMPARE(deactivated.at(0).at(0).value<ShapeHandle *>(), shape->handles().at(2));
    }

    void listenerFollowsHandle()
    {
        // Records both notices a handle can send. It is declared before setup and so outlives the
        // scene, even when a failing check leaves the test early with the handle still holding its
        // address.
        struct Listener : HandlePosListener
        {
            void handlePositionChanged(const QPointF &position) override { positions << position; }
            void shapeHandleDeactivated(ShapeHandle *handle) override { gone << handle; }
            QList<QPointF> positions;
            QList<ShapeHandle *> gone;
        } listener;
        Setup setup(square());
        ShapeHandle *handle = setup.handle(2);
        handle->setListener(&listener);
        SceneMouse mouse(setup.scene.get());
        mouse.drag(QPointF(10, 10), QPointF(12.6, 9.2));
        // The listener receives the snapped position: (12.6, 9.2) is reported as (13, 9).
        QCOMPARE(listener.positions.last(), QPointF(13, 9));
        // The same fixtures: the shape follows in place and the handle stays.
        setup.scene->rebuildShapes();
        QVERIFY(listener.gone.isEmpty());
        QCOMPARE(setup.handle(2), handle);
        setup.document.element->deleteFixture(setup.fixture);
        setup.scene->rebuildShapes();
        // With its fixture deleted, the rebuild drops the shape and the listener is told exactly
        // once. Only the pointer value is compared here; the handle must not be used any more.
        QCOMPARE(listener.gone, QList<ShapeHandle *>() << handle);
    }
};

// The include below supplies the meta-object code that a Q_OBJECT class declared in a .cpp needs
// in order to link.
QTEST_MAIN(TestShapePolygon)
#include "tst_shapepolygon.moc"
