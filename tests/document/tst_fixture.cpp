/*
 * Tests the circle and polygon shapes of a body: their geometry, edits that go through the model's
 * undo stack, default parameter values taken from an exporter, and the coordinates produced for
 * export. A fixture is built on an Element, which in turn is built on an ElementListModel, so the
 * tests set up that chain first. Where an exporter matters, it is set on the model before the body
 * and fixture are created. Starting shapes are set directly with setPoints or setCircle, so only
 * later changePoints and changeCircle calls can count as undo steps.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "gcircle.h"
#include "testsupportbodies.h"

#include <QBuffer>
#include <QDataStream>
#include <QTest>
#include <QUndoStack>

using namespace bodies;

// Lets GCircle be used as a column type in the test data table.
Q_DECLARE_METATYPE(GCircle)

class TestFixture : public QObject
{
    Q_OBJECT

private slots:
    void circleBasics();
    void circleContainsIsStrict();
    void circleEquality_data();
    void circleEquality();
    void circleStream();

    void typeValues();
    void changePointsPushesOnlyRealChanges_data();
    void changePointsPushesOnlyRealChanges();
    void changeCircleComparesRadiusExactly();
    void polygonUndoRedo();
    void defaultsComeFromFixtureParameters();

    void exportPolygonOrientation_data();
    void exportPolygonOrientation();
    void exportCenter();
};

void TestFixture::circleBasics()
{
    const GCircle unit;
    QCOMPARE(unit.center(), QPointF(0, 0));
    QCOMPARE(unit.radius(), 1.0);
    // The rectangle is 10 wide and 4 high, and the radius is half of 10, so the circle reaches
    // beyond the rectangle at the top and bottom.
    const GCircle fromRect(QRectF(0, 0, 10, 4));
    QCOMPARE(fromRect.radius(), 5.0);
    QCOMPARE(fromRect.center(), QPointF(5, 2));
    QCOMPARE(GCircle(QPointF(3, 4), 2).boundingRect(), QRectF(1, 2, 4, 4));
}

// A point on the rim is outside. With radius 2, (1, 1) lies at a distance of about 1.41 and is
// inside, while (2, 0) lies at exactly 2 and is not.
void TestFixture::circleContainsIsStrict()
{
    const GCircle circle(QPointF(0, 0), 2);
    QVERIFY(circle.contains(QPointF(1, 1)));
    QVERIFY(!circle.contains(QPointF(2, 0)));
    QVERIFY(!circle.contains(QPointF(0, -3)));
}

void TestFixture::circleEquality_data()
{
    QTest::addColumn<GCircle>("a");
    QTest::addColumn<GCircle>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << GCircle(QPointF(1, 2), 3) << GCircle(QPointF(1, 2), 3) << true;
    // The centre is compared with a tolerance but the radius is not: 1e-14 added to x still counts
    // as equal, while 4e-15 added to the radius in the next row does not.
    QTest::newRow("fuzzy-centre") << GCircle(QPointF(1, 2), 3) << GCircle(QPointF(1 + 1e-14, 2), 3) << true;
    QTest::newRow("radius-epsilon") << GCircle(QPointF(1, 2), 3) << GCircle(QPointF(1, 2), 3 + 1e-15 * 4) << false;
    // NaN is not equal to itself, so two circles built from the same values still differ.
    QTest::newRow("nan") << GCircle(QPointF(1, 2), qQNaN()) << GCircle(QPointF(1, 2), qQNaN()) << false;
}

void TestFixture::circleEquality()
{
    QFETCH(GCircle, a);
    QFETCH(GCircle, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
}

void TestFixture::circleStream()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Writer and reader must agree on the stream version, since it governs how values are laid
        // out.
        out.setVersion(16);
        out << GCircle(QPointF(1.5, -2), 7.25);
    }
    // Centre x, centre y and radius are stored as 8-byte doubles: 3 * 8 = 24.
    QCOMPARE(bytes.size(), 24);
    QDataStream in(bytes);
    in.setVersion(16);
    GCircle read;
    in >> read;
    QCOMPARE(read, GCircle(QPointF(1.5, -2), 7.25));
}

void TestFixture::typeValues()
{
    // Locals are destroyed in reverse order, so the fixtures go before the body and the body
    // before the model.
    ElementListModel model;
    Element body(&model);
    FixturePolygon polygon(&body);
    FixtureCircle circle(&body);
    QCOMPARE(polygon.value("type").toString(), QString("POLYGON"));
    QCOMPARE(circle.value("type").toString(), QString("CIRCLE"));
    QCOMPARE(circle.circle(), GCircle());
    QVERIFY(polygon.points().isEmpty());
    QCOMPARE(polygon.element(), &body);
}

void TestFixture::changePointsPushesOnlyRealChanges_data()
{
    QTest::addColumn<QPolygonF>("next");
    QTest::addColumn<int>("pushes");
    const QPolygonF square({QPointF(0, 0), QPointF(0, 1), QPointF(1, 1), QPointF(1, 0)});
    QTest::newRow("same") << square << 0;
    QTest::newRow("below-tolerance") << QPolygonF({QPointF(0, 0), QPointF(0, 1 + 1e-13), QPointF(1, 1), QPointF(1, 0)})
                                     << 0;
    QTest::newRow("moved") << QPolygonF({QPointF(0, 0), QPointF(0, 2), QPointF(1, 1), QPointF(1, 0)}) << 1;
    // The inner QPolygonF makes a copy, because << appends to its left operand in place and square
    // is const.
    QTest::newRow("one-more") << QPolygonF(QPolygonF(square) << QPointF(0.5, -1)) << 1;
}

void TestFixture::changePointsPushesOnlyRealChanges()
{
    QFETCH(QPolygonF, next);
    QFETCH(int, pushes);
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *polygon = new FixturePolygon(body);
    body->addFixture(polygon);
    polygon->setPoints(QPolygonF({QPointF(0, 0), QPointF(0, 1), QPointF(1, 1), QPointF(1, 0)}));
    // A change within the tolerance is dropped before it reaches the undo stack, so the model is
    // not marked as modified either.
    polygon->changePoints("move vertex", next);
    QCOMPARE(model.undoStack()->count(), pushes);
    QCOMPARE(model.isModified(), pushes > 0);
    if (pushes)
        QCOMPARE(model.undoStack()->text(0), QString("move vertex"));
}

void TestFixture::changeCircleComparesRadiusExactly()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *circle = new FixtureCircle(body);
    body->addFixture(circle);
    circle->setCircle(GCircle(QPointF(10, 10), 5));
    circle->changeCircle("move shape", GCircle(QPointF(10, 10), 5));
    QCOMPARE(model.undoStack()->count(), 0);
    // The step of 8e-15 is larger than the spacing of doubles near 5, about 9e-16, so the radius
    // really is a different number and one command is pushed.
    circle->changeCircle("resize circle", GCircle(QPointF(10, 10), 5 + 1e-15 * 8));
    QCOMPARE(model.undoStack()->count(), 1);
    QCOMPARE(model.undoStack()->text(0), QString("resize circle"));
    model.undoStack()->undo();
    QCOMPARE(circle->radius(), 5.0);
}

void TestFixture::polygonUndoRedo()
{
    ElementListModel model;
    auto *body = new Element(&model);
    model.appendRow(body);
    auto *polygon = new FixturePolygon(body);
    body->addFixture(polygon);
    const QPolygonF first({QPointF(0, 0), QPointF(4, 0), QPointF(0, 2)});
    const QPolygonF second({QPointF(1, 1), QPointF(4, 0), QPointF(0, 2)});
    polygon->setPoints(first);
    polygon->changePoints("move vertex", second);
    // This has the same text as the step before and returns to the first shape, yet the two are
    // not merged: both can be undone separately.
    polygon->changePoints("move vertex", first);
    QCOMPARE(model.undoStack()->count(), 2);
    model.undoStack()->undo();
    QCOMPARE(polygon->points(), second);
    model.undoStack()->undo();
    QCOMPARE(polygon->points(), first);
    // Both steps are undone at this point, so the saved state is the bottom of the stack: redo
    // leaves it and undo comes back to it.
    model.setModified(false);
    model.undoStack()->redo();
    QCOMPARE(polygon->points(), second);
    // Redone past the saved state.
    QVERIFY(model.isModified());
    model.undoStack()->undo();
    QVERIFY(!model.isModified());
}

void TestFixture::defaultsComeFromFixtureParameters()
{
    QTemporaryDir dir;
    ExporterSpec spec;
    spec.extraXml = "<fixture><parameter><name>density</name><type>float</type><default>2.5</default></parameter>"
                    "</fixture><body><parameter><name>bullet</name><type>bool</type><default>true</default>"
                    "</parameter></body>";
    // Declared before the model and so destroyed after it, since the model is given only a raw
    // pointer.
    auto exporter = makeExporter(dir, spec);
    ElementListModel model;
    model.setExporter(exporter.get());
    Element body(&model);
    FixtureCircle circle(&body);
    QCOMPARE(circle.value("density").toFloat(), 2.5f);
    // Parameters are kept apart by section: density is known to the fixture and bullet to the
    // body, and asking the other one gives an invalid value.
    QVERIFY(!circle.value("bullet").isValid());
    QCOMPARE(body.value("bullet").toBool(), true);
    QVERIFY(!body.value("density").isValid());
}

void TestFixture::exportPolygonOrientation_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QPolygonF>("published");
    // Internal counter-clockwise triangle in a body 10 high with its anchor at the origin.
    QTest::newRow("up-ccw") << "up" << "ccw" << QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(0, 2)});
    // Clockwise output is the same three points in reverse order. With no orientation given, the
    // result matches cw.
    QTest::newRow("up-cw") << "up" << "cw" << QPolygonF({QPointF(0, 2), QPointF(4, 0), QPointF(0, 0)});
    QTest::newRow("up-unset") << "up" << "" << QPolygonF({QPointF(0, 2), QPointF(4, 0), QPointF(0, 0)});
    // Turning the y axis reverses the orientation before it is decided.
    QTest::newRow("down-ccw") << "down" << "ccw" << QPolygonF({QPointF(0, 8), QPointF(4, 10), QPointF(0, 10)});
    // With a height of 10, y becomes 10 - y, so (0, 2) turns into (0, 8). The mirrored triangle is
    // already clockwise and keeps its order here, while ccw reverses it.
    QTest::newRow("down-cw") << "down" << "cw" << QPolygonF({QPointF(0, 10), QPointF(4, 10), QPointF(0, 8)});
}

void TestFixture::exportPolygonOrientation()
{
    QFETCH(QString, yAxis);
    QFETCH(QString, orientation);
    QFETCH(QPolygonF, published);
    QTemporaryDir dir;
    ExporterSpec spec;
    spec.yAxis = yAxis;
    spec.orientation = orientation;
    auto exporter = makeExporter(dir, spec);
    QVERIFY(exporter);
    ElementListModel model;
    model.setExporter(exporter.get());
    Element body(&model);
    body.setSizeDirect(QSize(20, 10));
    FixturePolygon polygon(&body);
    const QPolygonF internal({QPointF(0, 0), QPointF(4, 0), QPointF(0, 2)});
    QCOMPARE(polygon.exportPolygon(QPointF(0, 0), internal), published);
    // The anchor is subtracted without being mirrored itself: for down-cw the first point (0, 10)
    // becomes (-1, 9).
    QCOMPARE(polygon.exportPolygon(QPointF(1, 1), internal).first(), published.first() - QPointF(1, 1));
}

void TestFixture::exportCenter()
{
    QTemporaryDir dir;
    auto exporter = makeExporter(dir);
    ElementListModel model;
    model.setExporter(exporter.get());
    Element body(&model);
    body.setSizeDirect(QSize(100, 100));
    body.setAnchorPointAbs(QPointF(50, 40));
    FixtureCircle circle(&body);
    circle.setCircle(GCircle(QPointF(10, 30), 4));
    // The result is relative to the anchor with the y direction turned: x is 10 - 50 = -40 and y
    // is 40 - 30 = 10.
    QCOMPARE(circle.exportCenter(), QPointF(-40, 10));
    QCOMPARE(circle.radius(), 4.0);
}

QTEST_MAIN(TestFixture)
#include "tst_fixture.moc"
