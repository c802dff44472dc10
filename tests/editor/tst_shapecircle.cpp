/*
 * Tests how a circle is edited in the scene: dragging its radius handle, dragging the disc,
 * flipping it and rebuilding it from its fixture. Each test starts from a fresh Setup and compares
 * the fixture, the items in the scene and the undo stack. Handle positions are relative to the
 * circle's centre, while the mouse works in scene coordinates.
 */
#include "fixtureeditorscene.h"
#include "shapecircle.h"
#include "shapecirclehandle.h"
#include "testsupporteditor.h"

#include <QGraphicsEllipseItem>
#include <QTest>

#include <memory>

using namespace editortest;

// A circle of radius 20 at (50, 25): the radius handle starts at (70, 25) in the scene.
class TestShapeCircle : public QObject
{
    Q_OBJECT

private:
    // The document is declared before the scene, so the scene is destroyed first and never
    // outlives the element it shows. The constructor makes the circle current, which shows its
    // handle, and lets pending updates run.
    struct Setup
    {
        Setup()
        {
            fixture = document.addCircle(QPointF(50, 25), 20);
            scene = std::make_unique<FixtureEditorScene>(nullptr, document.element);
            scene->selectFirstFixture();
            QCoreApplication::processEvents();
        }
        ShapeCircle *shape() const { return qobject_cast<ShapeCircle *>(scene->currentShape()); }

        Document document;
        FixtureCircle *fixture = nullptr;
        std::unique_ptr<FixtureEditorScene> scene;
    };

private slots:
    void resizeByHandle_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("radius");
        QTest::newRow("below the centre") << QPointF(0, -30) << 30.0;
        // The radius is the handle's distance from the centre: (3, 4.5) gives the root of 29.25,
        // about 5.41, and is not rounded.
        QTest::newRow("not snapped") << QPointF(3, 4.5) << std::hypot(3.0, 4.5);
        QTest::newRow("onto the centre") << QPointF(0, 0) << 0.0;
    }

    void resizeByHandle()
    {
        QFETCH(QPointF, offset);
        QFETCH(double, radius);
        Setup setup;
        SceneMouse mouse(setup.scene.get());
        mouse.drag(QPointF(70, 25), QPointF(50, 25) + offset);
        ShapeCircleHandle *handle = setup.shape()->radiusHandle();
        QCOMPARE(handle->pos(), offset);
        QCOMPARE(handle->toolTip(), QStringLiteral("r=%1").arg(radius));
        QCOMPARE(setup.fixture->radius(), radius);
        QCOMPARE(setup.fixture->center(), QPointF(50, 25));
        QCOMPARE(setup.document.stack()->count(), 1);
        QCOMPARE(setup.document.lastText(), QStringLiteral("resize circle"));
        // The fixture has its new radius already, but the ellipse is updated only when the event
        // loop runs.
        QCoreApplication::processEvents();
        QCOMPARE(static_cast<QGraphicsEllipseItem *>(setup.shape()->graphicsItem())->rect().width(), 2 * radius);

        setup.document.stack()->undo();
        QCOMPARE(setup.fixture->radius(), 20.0);
        setup.document.stack()->redo();
        QCOMPARE(setup.fixture->radius(), radius);
    }

    void moveDisc()
    {
        Setup setup;
        SceneMouse mouse(setup.scene.get());
        mouse.click(QPointF(45, 20));
        QCOMPARE(setup.document.stack()->count(), 0);

        // The grabbed point lies inside the disc, away from the handle. The drag by (3.4, -1.6)
        // shifts the centre by the same amount, from (50, 25) to (53.4, 23.4).
        mouse.drag(QPointF(45, 20), QPointF(48.4, 18.4));
        QCOMPARE(setup.fixture->center(), QPointF(53.4, 23.4));
        QCOMPARE(setup.fixture->radius(), 20.0);
        QCOMPARE(setup.document.lastText(), QStringLiteral("move shape"));
        setup.document.stack()->undo();
        QCOMPARE(setup.fixture->center(), QPointF(50, 25));
    }

    void flipsAndRebuild()
    {
        Setup setup;
        setup.scene->flipHorizontally();
        setup.scene->flipVertically();
        QCOMPARE(setup.document.stack()->count(), 0);

        // Changes the fixture behind the scene's back. The rebuild must read it again and put the
        // handle back on the x axis, one radius from the centre.
        setup.fixture->setCircle(GCircle(QPointF(10, 10), 5));
        setup.scene->rebuildShapes();
        QCOMPARE(setup.scene->currentShape()->fixture(), setup.fixture);
        QCOMPARE(setup.shape()->graphicsItem()->pos(), QPointF(10, 10));
        QCOMPARE(setup.shape()->radiusHandle()->pos(), QPointF(5, 0));
        QVERIFY(setup.shape()->radiusHandle()->isVisible());
    }
};

QTEST_MAIN(TestShapeCircle)
#include "tst_shapecircle.moc"
