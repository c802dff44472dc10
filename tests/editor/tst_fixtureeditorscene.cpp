/*
 * Drives the fixture editor scene without a main window. The tests put a scene on the element of a
 * small Document, act on it by direct calls, key presses or simulated mouse events, and then
 * compare the element's fixtures, the scene's shapes and the undo stack. Fixtures added through
 * the Document helpers make no undo step, so the stack counts cover only what the scene did. After
 * an undo or a direct change of the fixture list a test calls rebuildShapes() itself where the
 * shapes have to follow. Copy and paste go through one buffer that all scenes share.
 */
#include "anchorpoint.h"
#include "checkeredbackgroundrect.h"
#include "copiedshapes.h"
#include "exporter.h"
#include "fixtureeditorscene.h"
#include "globalsettings.h"
#include "projectfilewriter.h"
#include "shapecircle.h"
#include "shapecirclehandle.h"
#include "shapehandle.h"
#include "shapepolygon.h"
#include "testsupporteditor.h"

#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace editortest;

namespace {
// Writes a small exporter description into a folder of its own and loads it from there. The flag
// picks the folder, the exporter's name and the enabled value, so both variants fit into one
// temporary directory. The caller owns the result and has to check it for null itself: QVERIFY
// expands to a plain return and cannot be used in a function that returns a value.
std::unique_ptr<Exporter> makeExporter(const QTemporaryDir &dir, bool anchorPoint)
{
    const QString folder = dir.path() + (anchorPoint ? QStringLiteral("/withanchor") : QStringLiteral("/noanchor"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/exporter.xml"));
    file.open(QIODevice::WriteOnly);
    // The two-argument arg() fills %1 and %2 in a single pass. With anchorPoint true the name
    // becomes withanchor and the enabled value becomes true.
    file.write(QStringLiteral("<exporter><name>%1</name><displayName>x</displayName><template>t.txt</template>"
                              "<fileExtension>txt</fileExtension><yAxisDirection>up</yAxisDirection>"
                              "<anchorPoint><enabled>%2</enabled><relX>0.5</relX><relY>0.5</relY></anchorPoint>"
                              "<origin><type>anchorpoint</type></origin><physicsEngine>generic</physicsEngine>"
                              "</exporter>")
                   .arg(anchorPoint ? QStringLiteral("withanchor") : QStringLiteral("noanchor"),
                        anchorPoint ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
    // Closing writes out buffered text. The load below works from the folder, so the description
    // must be complete on disk by then.
    file.close();
    return Exporter::load(folder);
}

// Recognises handles by the text stored under data key 0, so no cast is needed. Hidden handles
// count as well, because items() without arguments also returns invisible items.
int countShapeHandles(const QGraphicsScene &scene)
{
    int count = 0;
    for (QGraphicsItem *item : scene.items()) {
        if (item->data(0).toString() == QLatin1String("ShapeHandle"))
            ++count;
    }
    return count;
}

// The bounding box runs from (0, 0) to (40, 40), so its centre is (20, 20); addShapes() calculates
// with that. Three vertices are the fewest a polygon can have, which deleteRules() depends on.
const QPolygonF Triangle({QPointF(0, 0), QPointF(40, 40), QPointF(0, 40)});
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies rows for the slot of
// the same name, which then runs once per row, with init() before every run.
class TestFixtureEditorScene : public QObject
{
    Q_OBJECT

private slots:
    // The buffer outlives the scenes and documents of a single test. Without this, a fixture
    // copied by one test would still be there for the next, and the empty check in
    // copyAndPasteIntoAnotherBody() would depend on the order of the tests.
    void init() { copiedShapes().clear(); }

    void buildAndRebuild()
    {
        Document document;
        document.addPolygon(square());
        document.addCircle(QPointF(30, 20), 5);
        document.addPolygon(Triangle);
        // The scene takes a null exporter. The anchor marker then exists as an item but stays
        // hidden.
        FixtureEditorScene scene(nullptr, document.element);
        // Attached after the scene was built, so signals sent during construction are not in the
        // count at the end.
        QSignalSpy current(&scene, &ShapeEditorScene::currentShapeChanged);

        // Image, checkerboard, anchor marker, three outlines, and 4 + 1 + 3 handles.
        QCOMPARE(scene.shapes().size(), 3);
        QCOMPARE(scene.items().size(), 3 + 3 + 8);
        QCOMPARE(countShapeHandles(scene), 8);
        QVERIFY(!scene.currentShape());
        QVERIFY(!scene.anchorItem()->isVisible());

        // The image stands upright in the y-up scene: flipped, its top edge at y = height.
        QGraphicsPixmapItem *image = scene.imageItem();
        // The flipped pixmap extends from its position towards smaller y. With a height of 50 it
        // therefore has to sit at y = 50 to cover 0 to 50.
        QCOMPARE(image->pos(), QPointF(0, 50));
        QCOMPARE(image->sceneBoundingRect(), QRectF(0, 0, 100, 50));
        QCOMPARE(image->data(0).toString(), QStringLiteral("Image: ") + document.element->currentImageName());
        QCOMPARE(scene.background()->size(), QSize(100, 50));
        // Handles and the marker at the origin overhang the image a little.
        QVERIFY(scene.sceneRect().contains(QRectF(-10, -5, 120, 60)));
        ShapeEditorScene plain(document.element);
        // The margin is a tenth of the image size on each side. For 100 by 50 that is 10 left and
        // right and 5 above and below, so the rect starts at (-10, -5) and measures 100 + 20 by 50
        // + 10.
        QCOMPARE(plain.sceneRect(), QRectF(-10, -5, 120, 60));

        auto *circle = qobject_cast<ShapeCircle *>(scene.shapes().at(1));
        QVERIFY(circle);
        QCOMPARE(circle->graphicsItem()->pos(), QPointF(30, 20));
        auto *polygon = qobject_cast<ShapePolygon *>(scene.shapes().at(2));
        QCOMPARE(polygon->handles().at(1)->scenePos(), QPointF(40, 40));

        // A rebuild keeps the current fixture current and mirrors the changed list.
        scene.setCurrentShape(scene.shapes().at(1));
        // The fixture left out is the test's to delete, as an undo step would hold it.
        const std::unique_ptr<Fixture> leftOut(document.element->fixtures().at(0));
        // The circle moves from index 1 to index 0 here, which is why the checks below look for it
        // at 0. The remaining handles are one for the circle and three for the triangle.
        document.element->setFixtures({document.element->fixtures().at(1), document.element->fixtures().at(2)});
        scene.rebuildShapes();
        QCOMPARE(scene.shapes().size(), 2);
        QCOMPARE(countShapeHandles(scene), 4);
        QCOMPARE(scene.currentShape()->fixture(), document.element->fixtures().at(0));
        QVERIFY(scene.currentShape()->isActive());
        // The current shape is raised above its neighbours but stays below the anchor marker,
        // which anchorPoint() finds at 50000.
        QCOMPARE(scene.currentShape()->graphicsItem()->zValue(), 100.0);
        // Two signals in all, from the selection and from the rebuild: the current shape is
        // announced again even though its fixture is still the same.
        QCOMPARE(current.count(), 2);
    }

    void sceneRectCoversOverhang()
    {
        Document document(QSize(64, 32));
        ShapeEditorScene scene(document.element);
        // The default pen is 1 wide and adds 0.5 on every side, so a rect of 79 by 31 at (0.5,
        // 0.5) covers exactly (0, 0) to (80, 32).
        auto *wide = scene.addRect(QRectF(0.5, 0.5, 79, 31));
        QCOMPARE(wide->sceneBoundingRect(), QRectF(0, 0, 80, 32));
        scene.updateSceneRect();
        const QRectF rect = scene.sceneRect();
        // A tenth of 64 by 32 is 6.4 and 3.2. The item sticks out by 80 - 64 = 16 on the right,
        // and both sides grow by that amount: -6.4 - 16 = -22.4 and 64 + 6.4 + 16 = 86.4. Nothing
        // sticks out vertically, so only the margin remains: -3.2 and 32 + 3.2 = 35.2.
        QCOMPARE(rect.left(), -22.4);
        QCOMPARE(rect.right(), 86.4);
        QCOMPARE(rect.top(), -3.2);
        QCOMPARE(rect.bottom(), 35.2);
    }

    void gridColoursFromSettings()
    {
        {
            // The inner block ends the life of the settings object before the scene is built, so
            // the scene has to get its colours from the stored values.
            GlobalSettings settings;
            // The top byte, the alpha part of the colour, is 0 here. The check for 255 below shows
            // that the grid is drawn opaque all the same.
            settings.setValue(QStringLiteral("gridColor1"), 0x00FF0000u);
            settings.remove(QStringLiteral("gridColor2"));
        }
        Document document;
        FixtureEditorScene scene(nullptr, document.element);
        QCOMPARE(scene.background()->color1(), QColor(255, 0, 0));
        QCOMPARE(scene.background()->color1().alpha(), 255);
        // The key for the second colour was removed above, so this is the fallback for a missing
        // setting.
        QCOMPARE(scene.background()->color2(), QColor(0xC4, 0xC4, 0xC4));
        // Leaves the settings without the red, so that scenes built by later tests get the
        // fallback colour again.
        GlobalSettings().remove(QStringLiteral("gridColor1"));
    }

    void addShapes()
    {
        Document document;
        FixtureEditorScene scene(nullptr, document.element);
        QSignalSpy fixtures(&scene, &ShapeEditorScene::currentFixtureChanged);
        // No view is attached to the scene yet. The new circle then lies at the origin, with a
        // radius of 20.
        scene.addCircle();
        auto *circle = dynamic_cast<FixtureCircle *>(document.element->fixtures().value(0));
        QVERIFY(circle);
        QCOMPARE(circle->center(), QPointF(0, 0));
        QCOMPARE(circle->radius(), 20.0);
        QCOMPARE(document.lastText(), QStringLiteral("add fixture"));
        QCOMPARE(scene.currentShape()->fixture(), circle);
        QCOMPARE(fixtures.last().at(0).value<Fixture *>(), circle);

        QGraphicsView view(&scene);
        view.resize(300, 200);
        view.setTransform(QTransform::fromScale(1, -1));
        view.centerOn(50, 25);
        // With a view attached, the centre is the middle of the view in scene coordinates. It is
        // compared with the view's own mapping and not with (50, 25), because a view scrolls in
        // whole pixels and may stop slightly beside the requested point.
        const QPointF centre = scene.viewCenter();
        QCOMPARE(centre, view.mapToScene(view.rect().center()));
        scene.addPolygon(Triangle, true);
        auto *polygon = dynamic_cast<FixturePolygon *>(document.element->fixtures().value(1));
        QVERIFY(polygon);
        // The second argument of addPolygon() asks for centring: the triangle's centre (20, 20)
        // moves to the view centre, so every point shifts by centre - (20, 20).
        QCOMPARE(polygon->points(), Triangle.translated(centre - QPointF(20, 20)));
        QCOMPARE(document.stack()->count(), 2);

        // Undo takes the fixture out; the rebuild that the redisplay brings drops its shape.
        document.stack()->undo();
        QCOMPARE(document.element->fixtures().size(), 1);
        scene.rebuildShapes();
        QCOMPARE(scene.shapes().size(), 1);
        // The current shape belonged to the fixture that is gone, and the rebuild does not choose
        // another one. A delete is different: deleteRules() expects the previous fixture to become
        // current.
        QVERIFY(!scene.currentShape());
    }

    void copyAndPasteIntoAnotherBody()
    {
        Document source;
        FixturePolygon *original = source.addPolygon(QPolygonF({QPointF(1.5, 2), QPointF(30, 4), QPointF(12, 25.25)}));
        // A property besides the geometry, to show that the copy carries more than the points. It
        // is set directly and makes no undo step, as the count of 0 for the source confirms below.
        original->setValueDirect(QStringLiteral("density"), 2.5);
        FixtureEditorScene from(nullptr, source.element);
        // No shape is current at this point, so the copy has nothing to take and the buffer must
        // stay empty.
        from.copyCurrentFixture();
        QVERIFY(copiedShapes().isEmpty());
        from.selectFirstFixture();
        from.copyCurrentFixture();
        QVERIFY(!copiedShapes().isEmpty());

        Document target;
        target.addCircle(QPointF(5, 5), 3);
        FixtureEditorScene to(nullptr, target.element);
        to.pasteFixture();
        QCOMPARE(target.element->fixtures().size(), 2);
        auto *pasted = dynamic_cast<FixturePolygon *>(target.element->fixtures().at(1));
        QVERIFY(pasted);
        QVERIFY(pasted != original);
        // A paste keeps the original coordinates, fractions included, and does not centre the
        // fixture in a view.
        QVERIFY(samePoints(pasted->points(), original->points()));
        QCOMPARE(pasted->value(QStringLiteral("density")).toDouble(), 2.5);
        QCOMPARE(pasted->element(), target.element);
        QCOMPARE(target.stack()->count(), 1);
        QCOMPARE(target.lastText(), QStringLiteral("add fixture"));
        QCOMPARE(to.currentShape()->fixture(), pasted);
        QCOMPARE(source.stack()->count(), 0);

        target.stack()->undo();
        QCOMPARE(target.element->fixtures().size(), 1);
        target.stack()->redo();
        // Redo brings back the same object, not a new copy, so pointers to the pasted fixture are
        // valid again after undo and redo.
        QCOMPARE(target.element->fixtures().at(1), pasted);

        // A circle round-trips as well.
        to.setCurrentShape(to.shapes().at(0));
        to.copyCurrentFixture();
        // The source body still holds its polygon, so the pasted circle ends up at index 1.
        FixtureEditorScene back(nullptr, source.element);
        back.pasteFixture();
        auto *circle = dynamic_cast<FixtureCircle *>(source.element->fixtures().value(1));
        QVERIFY(circle);
        QCOMPARE(circle->center(), QPointF(5, 5));
        QCOMPARE(circle->radius(), 3.0);
    }

    // The rows range from no bytes at all to data that begins like a fixture section, so the paste
    // has to give up at different depths of reading.
    void pasteRejectsForeignBuffers_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("just some text from another program");
        // The explicit length is needed because a plain string literal would end at its first zero
        // byte.
        QTest::newRow("zeros") << QByteArray(64, '\0');
        QTest::newRow("other tag") << QByteArray::fromHex("424f44590000000100000000");
        QTest::newRow("fixture tag only") << QByteArray("FIXT");
        QTest::newRow("newer section") << QByteArray::fromHex("4649585400000063");
    }

    void pasteRejectsForeignBuffers()
    {
        QFETCH(QByteArray, buffer);
        // The function returns a reference to the shared buffer, so a test can place arbitrary
        // bytes there without copying a fixture first.
        copiedShapes() = buffer;
        Document document;
        document.addPolygon(square());
        FixtureEditorScene scene(nullptr, document.element);
        scene.selectFirstFixture();
        scene.pasteFixture();
        QCOMPARE(document.element->fixtures().size(), 1);
        QCOMPARE(document.stack()->count(), 0);
        QVERIFY(!document.model.isModified());
        // A refused paste leaves no trace: the fixture count, the undo stack, the modified flag
        // and the current shape are all as they were.
        QCOMPARE(scene.currentShape(), scene.shapes().at(0));
    }

    void pasteRejectsTruncatedSection()
    {
        Document document;
        FixturePolygon *polygon = document.addPolygon(square());
        QByteArray whole;
        // Starting from the bytes of a real fixture makes the missing end the only reason to
        // refuse the data.
        ProjectFileWriter().writeToData(whole, polygon);
        // The cuts fall after 4 bytes, after 8, in the middle and one byte before the end. The
        // last one shows that nearly complete data is refused as a whole and not pasted as a
        // partly filled fixture.
        for (int cut : {4, 8, int(whole.size()) / 2, int(whole.size()) - 1}) {
            copiedShapes() = whole.left(cut);
            FixtureEditorScene scene(nullptr, document.element);
            scene.pasteFixture();
            QCOMPARE(document.element->fixtures().size(), 1);
            QCOMPARE(document.stack()->count(), 0);
        }
    }

    void deleteRules()
    {
        Document document;
        FixturePolygon *first = document.addPolygon(square());
        FixturePolygon *triangle = document.addPolygon(Triangle);
        FixtureEditorScene scene(nullptr, document.element);
        QSignalSpy shapes(&scene, &ShapeEditorScene::currentShapeChanged);

        // Two of a triangle's three vertices selected: the whole fixture goes.
        scene.setCurrentShape(scene.shapes().at(1));
        auto *shape = qobject_cast<ShapePolygon *>(scene.currentShape());
        shape->handles().at(0)->setSelected(true);
        shape->handles().at(1)->setSelected(true);
        // Removing two of the three vertices would leave one, too few for a polygon. The step is
        // therefore recorded as a fixture delete.
        scene.deleteSelection();
        QCOMPARE(document.element->fixtures(), QList<Fixture *>() << first);
        QCOMPARE(document.lastText(), QStringLiteral("delete fixture"));
        // The fixture leaves the element with its points untouched, so undo only has to put it
        // back into the list.
        QVERIFY(samePoints(triangle->points(), Triangle));
        QCOMPARE(scene.currentShape()->fixture(), first);

        // Undo brings it back at its place; after the rebuild the previous fixture is current.
        document.stack()->undo();
        QCOMPARE(document.element->fixtures(), QList<Fixture *>() << first << triangle);
        scene.rebuildShapes();
        QCOMPARE(scene.currentShape()->fixture(), first);

        // A circle ignores a selection delete; the only shape deleted leaves nothing current.
        document.element->setFixtures({});
        document.addCircle(QPointF(10, 10), 4);
        scene.rebuildShapes();
        scene.selectFirstFixture();
        static_cast<ShapeCircle *>(scene.currentShape())->radiusHandle()->setSelected(true);
        // The index is compared because the count would not show a new step. After the undo the
        // stack has count 1 and index 0; deleting the circle discards the undone step and pushes
        // its own, which leaves the count at 1 and takes the index to 1.
        const int steps = document.stack()->index();
        scene.deleteSelection();
        QCOMPARE(document.stack()->index(), steps);
        shapes.clear();
        scene.deleteCurrentShape();
        QVERIFY(!scene.currentShape());
        QCOMPARE(shapes.count(), 1);
        // The signal carries a null shape when nothing is current any more, so a receiver must
        // check its argument.
        QVERIFY(!shapes.at(0).at(0).value<Shape *>());
        QVERIFY(document.element->fixtures().isEmpty());
        // With nothing current, deleting, flipping and copying return without a step. The index
        // stays at the one step made by the circle's delete.
        scene.deleteCurrentShape();
        scene.flipHorizontally();
        scene.copyCurrentFixture();
        QCOMPARE(document.stack()->index(), steps + 1);
    }

    // An arrow key moves by 1, with Shift by 10. The scene's y axis points up, so Up adds to y.
    // The null point in the last row stands for a key that must not move anything.
    void keyboardMoves_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPointF>("moved");
        QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QPointF(0, 1);
        QTest::newRow("shift up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QPointF(0, 10);
        QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QPointF(-1, 0);
        QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPointF(0, -10);
        QTest::newRow("other key") << int(Qt::Key_A) << int(Qt::NoModifier) << QPointF();
    }

    void keyboardMoves()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPointF, moved);
        Document document;
        FixturePolygon *polygon = document.addPolygon(square());
        FixtureCircle *circle = document.addCircle(QPointF(50, 25), 10);
        FixtureEditorScene scene(nullptr, document.element);
        // This makes the square current but selects none of its handles, and the keys act on
        // selected handles only.
        scene.selectFirstFixture();
        // Nothing selected: nothing moves.
        sendKey(&scene, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(document.stack()->count(), 0);

        auto *shape = qobject_cast<ShapePolygon *>(scene.shapes().at(0));
        shape->handles().at(2)->setSelected(true);
        shape->handles().at(3)->setSelected(true);
        // Handles of shapes that are not current are hidden and cannot be selected.
        static_cast<ShapeCircle *>(scene.shapes().at(1))->radiusHandle()->setSelected(true);
        sendKey(&scene, key, Qt::KeyboardModifiers(modifiers));
        // A null point has both coordinates at zero, so only the row with the other key ends here.
        if (moved.isNull()) {
            QCOMPARE(document.stack()->count(), 0);
            return;
        }
        // Both selected vertices move by the same amount in one step. For Up, (10, 10) and (0, 10)
        // become (10, 11) and (0, 11).
        QPolygonF expected = square();
        expected[2] += moved;
        expected[3] += moved;
        QVERIFY(samePoints(polygon->points(), expected));
        QCOMPARE(circle->radius(), 10.0);
        QCOMPARE(document.stack()->count(), 1);
        QCOMPARE(document.stack()->text(0), QStringLiteral("move vertex"));

        // The current circle's radius handle: one "resize circle" step per key press.
        scene.setCurrentShape(scene.shapes().at(1));
        static_cast<ShapeCircle *>(scene.shapes().at(1))->radiusHandle()->setSelected(true);
        sendKey(&scene, key, Qt::KeyboardModifiers(modifiers));
        // The handle starts at (10, 0) from the centre, and the radius is its distance after the
        // move. Left gives 9, while Up gives the root of 101, about 10.05.
        QCOMPARE(circle->radius(), QLineF(QPointF(), QPointF(10, 0) + moved).length());
        QCOMPARE(document.stack()->count(), 2);
        QCOMPARE(document.stack()->text(1), QStringLiteral("resize circle"));
    }

    void anchorPoint()
    {
        QTemporaryDir exporters;
        // The test keeps ownership and hands the scene plain pointers. Both exporters are declared
        // before the scene, so they are destroyed after it.
        std::unique_ptr<Exporter> with = makeExporter(exporters, true);
        std::unique_ptr<Exporter> without = makeExporter(exporters, false);
        QVERIFY(with && without);
        Document document;
        document.element->setAnchorPointAbs(QPointF(20.5, 10.25));
        FixtureEditorScene scene(without.get(), document.element);
        AnchorPoint *anchor = scene.anchorItem();
        QVERIFY(!anchor->isVisible());
        // Changing the exporter is enough to show the marker; no rebuild is needed.
        scene.exporterChanged(with.get());
        QVERIFY(anchor->isVisible());
        QCOMPARE(anchor->pos(), QPointF(20.5, 10.25));
        QCOMPARE(anchor->zValue(), 50000.0);

        // A click without movement is no undo step.
        SceneMouse mouse(&scene);
        mouse.click(QPointF(20.5, 10.25));
        QCOMPARE(document.stack()->count(), 0);

        // A drag writes the point live, unsnapped, and records one step on release.
        mouse.press(QPointF(20.5, 10.25));
        mouse.move(QPointF(25, 12));
        QCOMPARE(document.element->anchorPointAbs(), QPointF(25, 12));
        QCOMPARE(document.stack()->count(), 0);
        mouse.move(QPointF(30.7, 15.3));
        mouse.release(QPointF(30.7, 15.3));
        QCOMPARE(document.element->anchorPointAbs(), QPointF(30.7, 15.3));
        QCOMPARE(document.stack()->count(), 1);
        QCOMPARE(document.lastText(), QStringLiteral("move anchorpoint"));
        document.stack()->undo();
        QCOMPARE(document.element->anchorPointAbs(), QPointF(20.5, 10.25));
        // The marker follows the undo at once, here too without a rebuild.
        QCOMPARE(anchor->pos(), QPointF(20.5, 10.25));
    }

    // Both kinds of handle are covered because their moves end up in different values: a vertex
    // changes the polygon's points, a radius handle the circle's radius.
    void anchorDragMovesTheAnchorAlone_data()
    {
        QTest::addColumn<bool>("circle");
        QTest::newRow("vertex selected") << false;
        QTest::newRow("radius handle selected") << true;
    }

    // Qt drags every selected movable item along; the anchor marker must move alone.
    void anchorDragMovesTheAnchorAlone()
    {
        QFETCH(bool, circle);
        QTemporaryDir exporters;
        std::unique_ptr<Exporter> with = makeExporter(exporters, true);
        QVERIFY(with);
        Document document;
        FixturePolygon *polygon = document.addPolygon(square());
        FixtureCircle *disc = document.addCircle(QPointF(70, 25), 10);
        document.element->setAnchorPointAbs(QPointF(40, 40));
        FixtureEditorScene scene(with.get(), document.element);
        scene.setCurrentShape(scene.shapes().at(circle ? 1 : 0));
        // A circle has a single handle, at index 0. For the square, index 2 is the vertex at (10,
        // 10).
        ShapeHandle *handle = scene.currentShape()->handleItems().at(circle ? 0 : 2);
        handle->setSelected(true);
        const QPointF handleAt = handle->pos();

        SceneMouse mouse(&scene);
        mouse.drag(QPointF(40, 40), QPointF(47.5, 33.25));
        // Handle moves take effect on the outline only in the next turn of the event loop. Pending
        // work has to run first, or a handle dragged along by mistake could go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(document.element->anchorPointAbs(), QPointF(47.5, 33.25));
        QCOMPARE(handle->pos(), handleAt);
        QVERIFY(handle->isSelected());
        QVERIFY(samePoints(polygon->points(), square()));
        QCOMPARE(disc->radius(), 10.0);
        QCOMPARE(document.stackTexts(), QStringList{QStringLiteral("move anchorpoint")});

        // The selected handle's next move is its own, from where it was.
        sendKey(&scene, Qt::Key_Right);
        // One press to the right takes the radius from 10 to 11, or the vertex from (10, 10) to
        // (11, 10). Any remainder of the anchor's drag by (7.5, -6.75) would change these results.
        if (circle)
            QCOMPARE(disc->radius(), 11.0);
        else
            QCOMPARE(polygon->points().at(2), QPointF(11, 10));

        // The file is read into a second model, where both fixtures are checked: the edited one
        // for its new value, the other one for its old value.
        std::unique_ptr<ElementListModel> reopened = document.saveAndReopen();
        QVERIFY(reopened);
        Element *body = reopened->elementAt(0);
        QCOMPARE(body->anchorPointAbs(), QPointF(47.5, 33.25));
        QCOMPARE(dynamic_cast<FixturePolygon *>(body->fixtures().at(0))->points().at(2),
                 circle ? QPointF(10, 10) : QPointF(11, 10));
        QCOMPARE(dynamic_cast<FixtureCircle *>(body->fixtures().at(1))->radius(), circle ? 11.0 : 10.0);
    }

    void handleSignalsAndFlushes()
    {
        Document document;
        document.addPolygon(square());
        FixtureEditorScene scene(nullptr, document.element);
        QSignalSpy activated(&scene, &ShapeEditorScene::shapeHandleActivated);
        QSignalSpy deactivated(&scene, &ShapeEditorScene::shapeHandleDeactivated);
        scene.selectFirstFixture();
        auto *shape = qobject_cast<ShapePolygon *>(scene.currentShape());
        shape->handles().at(1)->setSelected(true);
        QCOMPARE(activated.count(), 1);
        shape->handles().at(1)->setSelected(false);
        QCOMPARE(deactivated.count(), 1);

        // Moves only schedule; the outline follows in the next turn of the event loop.
        shape->handles().at(1)->setPos(20, 0);
        auto *item = static_cast<QGraphicsPolygonItem *>(shape->graphicsItem());
        QCOMPARE(item->polygon().at(1), QPointF(10, 0));
        QCoreApplication::processEvents();
        // Code that needs the outline right after moving a handle has to let the event loop run
        // first.
        QCOMPARE(item->polygon().at(1), QPointF(20, 0));
    }
};

// Provides main() with the application object that graphics items and views need. The include
// after it brings in the meta-object code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestFixtureEditorScene)
#include "tst_fixtureeditorscene.moc"
