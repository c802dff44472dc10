/*
 * Builds small documents in memory and checks the nested maps and lists that a template gets to
 * read from them. The usual path runs from an ExporterFolder spec through loadExporter to an
 * exporter, which a document takes before addBody, addPolygon and addCircle fill it;
 * buildTemplateData or buildBodyData then yields the data to compare. Expected values are either
 * literals in the tests or plain maps built by local helpers, so a change in how points are stored
 * shows up against an independent form. One test goes further and publishes to a file, whose text
 * must equal both the row's expectation and a direct render over the handwritten maps. The tests
 * share nothing but a temporary directory.
 */
#include "templatedata.h"
#include "testsupportpublish.h"

#include "error.h"
#include "exporterparameter.h"
#include "publishedpieces.h"
#include "publisher.h"

#include <grantlee/metatype.h>
#include <grantlee_templates.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <cstring>
#include <limits>

using namespace publish;

// The data a template receives: parameter values with their defaults, fixed keys over
// parameters of the same name, and geometry in the exporter's coordinates.
class TestTemplateData : public QObject
{
    Q_OBJECT

private slots:
    void emptyDocument();
    void parameterValues();
    void floatDefaultsPublishAsWritten();
    // QTest pairs a slot with the one of the same name plus _data: that slot fills the table, and
    // the test then runs once for each row. The names must therefore change together.
    void coordinates_data();
    void coordinates();
    void orientation_data();
    void orientation();
    void circle();
    void convexPieces();
    void variantHelpers();
    void templateConstructs_data();
    void templateConstructs();
    void pointListsMatchPlainMaps_data();
    void pointListsMatchPlainMaps();
    void unpublishableBodies_data();
    void unpublishableBodies();

private:
    // Holds the exporter folders and the published output of all tests in the class. Specs that
    // differ need names that differ, which is why tests with a varying spec put the row's tag into
    // spec.name.
    QTemporaryDir m_dir;
};

namespace {

// Holds deliberate clashes: bits is both a global string and a collision bit field, while the body
// parameter name and the fixture parameter type collide with fixed keys. Their default "shadowed"
// must never reach a template. The exact key lists in the tests below depend on this set, so a new
// parameter here changes them too.
const QString parameterGroups = QStringLiteral(
    "<global>"
    "<parameter><name>scale</name><type>float</type><default>2.5</default></parameter>"
    "<parameter><name>bits</name><type>string</type><default>global</default></parameter>"
    "</global>"
    "<body>"
    "<parameter><name>kind</name><type>string</type><default>dynamic</default></parameter>"
    "<parameter><name>name</name><type>string</type><default>shadowed</default></parameter>"
    "<parameter><name>bodyBits</name><type>bitfield</type><size>4</size></parameter>"
    "</body>"
    "<fixture>"
    "<parameter><name>density</name><type>float</type><default>1</default></parameter>"
    "<parameter><name>type</name><type>string</type><default>shadowed</default></parameter>"
    "</fixture>"
    "<collision>"
    "<parameter><name>bits</name><type>bitfield</type><size>8</size></parameter>"
    "<parameter><name>mask</name><type>uint16</type><bitfield>true</bitfield><default>7</default></parameter>"
    "</collision>");

// Reads a published point list back into points. A missing key gives an invalid variant and so an
// empty list, which the size checks then report.
QList<QPointF> toPoints(const QVariant &value)
{
    QList<QPointF> points;
    for (const QVariant &point : value.toList())
        points << pointOf(point);
    return points;
}

} // namespace

// Without bodies, only the parameters that belong to the top level and the empty body list are
// left to publish.
void TestTemplateData::emptyDocument()
{
    ExporterFolder spec;
    spec.name = "empty";
    spec.parameters = parameterGroups;
    // The document is handed the bare pointer from get(), so the exporter is declared first and,
    // as locals are destroyed in reverse order, outlives it. The other tests keep the same order.
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());

    const QVariantMap data = buildTemplateData(document);
    QCOMPARE(data.value("scale").toDouble(), 2.5);
    // Bit-field parameters come after the globals and replace one of the same name; without
    // stored bit names they carry their own (invalid) default.
    QVERIFY(data.contains("bits"));
    // An invalid value shows that the global default "global" was really replaced and did not
    // merely stay in place under the same key.
    QVERIFY(!data.value("bits").isValid());
    QVERIFY(data.contains("bodyBits"));
    // The key must exist even without bodies, though a missing one would pass this line as well;
    // the count below settles it.
    QVERIFY(data.value("bodies").toList().isEmpty());
    // The four keys are scale, bits, bodyBits and bodies. The count also proves that mask, a
    // uint16 with a bit-field flag, is not lifted to the top level as the parameters of type
    // bitfield are.
    QCOMPARE(data.size(), 4);

    // Once names are stored on the document under the parameter's name, they take the place of the
    // invalid default.
    document.setValueDirect("bits", QStringList({"wall", "player"}));
    QCOMPARE(buildTemplateData(document).value("bits").toStringList(), QStringList({"wall", "player"}));
}

// Stores values on some objects and leaves others alone, so that one publish shows both stored
// values and defaults, on the document, its bodies and their fixtures.
void TestTemplateData::parameterValues()
{
    ExporterFolder spec;
    spec.name = "params";
    spec.parameters = parameterGroups;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setValueDirect("scale", 4.0);

    Element *crate = addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    crate->setValueDirect("kind", "static");
    FixturePolygon *stored = addPolygon(crate, QPolygonF({{0, 0}, {10, 0}, {10, 10}}));
    stored->setValueDirect("density", 0.0); // equals no default, yet it is published
    stored->setValueDirect("mask", 3);
    addCircle(crate, QPointF(5, 5), 2);
    // Nothing is stored on this body, so its kind has to come from the default "dynamic", and its
    // fixture list has to be present but empty.
    addBody(document, "empty", QSize(4, 4), QPointF(2, 2));

    const QVariantMap data = buildTemplateData(document);
    QCOMPARE(data.value("scale").toDouble(), 4.0);
    const QVariantList bodies = data.value("bodies").toList();
    QCOMPARE(bodies.size(), 2);

    const QVariantMap body = bodies.at(0).toMap();
    // The parameter called name has the default "shadowed"; the body's own name wins over it.
    QCOMPARE(body.value("name").toString(), QString("crate"));
    QCOMPARE(body.value("kind").toString(), QString("static"));
    QCOMPARE(body.value("size").toMap(), QVariantMap({{"width", 10}, {"height", 10}}));
    QVERIFY(!body.value("bodyBits").isValid());
    const QStringList bodyKeys = {"anchorPointAbs", "anchorPointRel", "bodyBits", "fixtures", "kind",
                                  "name", "size"};
    // The whole key list is compared, so an extra key fails as much as a missing one. A
    // QVariantMap is sorted by key, which is why the expected lists are alphabetical. bodyBits is
    // listed although its value is invalid.
    QCOMPARE(body.keys(), bodyKeys);

    const QVariantList fixtures = body.value("fixtures").toList();
    QCOMPARE(fixtures.size(), 2);
    // Fixtures are published in the order they were added: the polygon at 0, the circle at 1.
    const QVariantMap polygon = fixtures.at(0).toMap();
    QCOMPARE(polygon.value("density").toDouble(), 0.0);
    QCOMPARE(polygon.value("mask").toInt(), 3);
    QCOMPARE(polygon.value("type").toString(), QString("POLYGON"));
    QCOMPARE(polygon.value("isPolygon").toBool(), true);
    QCOMPARE(polygon.value("isCircle").toBool(), false);
    const QStringList polygonKeys = {"bits", "density", "hull", "isCircle", "isPolygon", "mask",
                                     "polygons", "type"};
    // A polygon carries hull and polygons but neither center nor radius; for the circle below it
    // is the other way round. Parameters such as bits, density and mask appear on both.
    QCOMPARE(polygon.keys(), polygonKeys);

    const QVariantMap circle = fixtures.at(1).toMap();
    // The 0 and 3 stored on the polygon belong to that fixture alone, so the circle in the same
    // body still gets the defaults 1 and 7.
    QCOMPARE(circle.value("density").toDouble(), 1.0);
    QCOMPARE(circle.value("mask").toInt(), 7);
    QCOMPARE(circle.value("type").toString(), QString("CIRCLE"));
    QCOMPARE(circle.value("isCircle").toBool(), true);
    QCOMPARE(circle.value("isPolygon").toBool(), false);
    const QStringList circleKeys = {"bits", "center", "density", "isCircle", "isPolygon", "mask",
                                    "radius", "type"};
    QCOMPARE(circle.keys(), circleKeys);

    const QVariantMap empty = bodies.at(1).toMap();
    QCOMPARE(empty.value("name").toString(), QString("empty"));
    QCOMPARE(empty.value("kind").toString(), QString("dynamic"));
    QVERIFY(empty.value("fixtures").toList().isEmpty());
}

// A default of type float must reach the template as the double nearest to its text. Narrowed to a
// float and widened again, 0.2 would become about 0.200000003.
void TestTemplateData::floatDefaultsPublishAsWritten()
{
    ExporterFolder spec;
    spec.name = "floats";
    spec.parameters = QStringLiteral(
        "<global><parameter><name>friction</name><type>float</type><default>0.2</default></parameter>"
        "<parameter><name>tiny</name><type>float</type><default>1e-7</default></parameter>"
        "<parameter><name>stored</name><type>float</type><default>3</default></parameter></global>");
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setValueDirect("stored", 0.30000000000000004);

    const QVariantMap data = buildTemplateData(document);
    QCOMPARE(data.value("friction").typeId(), int(QMetaType::Double));
    // QCOMPARE allows doubles a relative difference of about 1e-12. The error of a detour through
    // float is near 1.5e-8 for 0.2, so it is still caught.
    QCOMPARE(data.value("friction").toDouble(), 0.2);
    QCOMPARE(data.value("tiny").toDouble(), 1e-7);
    // Values the user typed are doubles already and stay exactly as stored.
    QCOMPARE(data.value("stored").toDouble(), 0.30000000000000004);
}

void TestTemplateData::coordinates_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QPointF>("vertex");
    QTest::addColumn<QPointF>("anchorAbs");
    QTest::addColumn<QPointF>("anchorRel");
    QTest::addColumn<QPointF>("center");

    // In the rows with a down axis y is mirrored at the body height: vertex y 40 becomes 50 - 40 =
    // 10 and anchor y 25 stays 25, which puts the vertex at 10 - 25 = -15 from the anchor. The
    // circle centre's y 10 becomes 40, hence +15.
    const QString anchor = "<type>anchorpoint</type>";
    // Body 100 x 50, anchor point (50, 25), vertex (60, 40), circle centre (20, 10).
    QTest::newRow("down-anchor") << "down" << anchor << QPointF(10, -15) << QPointF(50, 25)
                                 << QPointF(0.5, 0.5) << QPointF(-30, 15);
    // With the axis up nothing is mirrored, and the values are plain differences: 60 - 50 = 10 and
    // 40 - 25 = 15 for the vertex, 20 - 50 = -30 and 10 - 25 = -15 for the centre.
    QTest::newRow("up-anchor") << "up" << anchor << QPointF(10, 15) << QPointF(50, 25)
                               << QPointF(0.5, 0.5) << QPointF(-30, -15);
    // relY 1 is the top edge, internally (0, 50) and exported (0, 0). Subtracting it changes
    // nothing, so the mirrored points (60, 10) and (20, 40) appear as they are.
    QTest::newRow("down-fixed-top-left")
        << "down" << "<type>fixed</type><relX>0</relX><relY>1</relY>" << QPointF(60, 10)
        << QPointF(50, 25) << QPointF(0.5, 0.5) << QPointF(20, 40);
    // The middle of the body is also its anchor point here, so a fixed origin must give the same
    // numbers as the up-anchor row.
    QTest::newRow("up-fixed-centre")
        << "up" << "<type>fixed</type><relX>0.5</relX><relY>0.5</relY>" << QPointF(10, 15)
        << QPointF(50, 25) << QPointF(0.5, 0.5) << QPointF(-30, -15);
}

void TestTemplateData::coordinates()
{
    QFETCH(QString, yAxis);
    QFETCH(QString, origin);
    QFETCH(QPointF, vertex);
    QFETCH(QPointF, anchorAbs);
    QFETCH(QPointF, anchorRel);
    QFETCH(QPointF, center);

    ExporterFolder spec;
    spec.name = QString("coordinates-%1").arg(QTest::currentDataTag());
    spec.yAxis = yAxis;
    spec.origin = origin;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    // The anchor point is given in internal coordinates and lies at half the height, so mirroring
    // leaves it at (50, 25) and the expected anchor is the same in every row.
    Element *body = addBody(document, "body", QSize(100, 50), QPointF(50, 25));
    addPolygon(body, QPolygonF({{60, 40}, {40, 40}, {50, 30}}));
    addCircle(body, QPointF(20, 10), 12.5);

    const QVariantMap data = buildBodyData(*body);
    QCOMPARE(pointOf(data.value("anchorPointAbs")), anchorAbs);
    QCOMPARE(pointOf(data.value("anchorPointRel")), anchorRel);

    const QVariantList fixtures = data.value("fixtures").toList();
    const QVariantMap polygon = fixtures.at(0).toMap();
    // The position of a vertex in the published list depends on orientation, so the test asks
    // whether it is contained rather than where it stands.
    const QList<QPointF> hull = toPoints(polygon.value("hull"));
    QCOMPARE(hull.size(), 3);
    QVERIFY2(hull.contains(vertex), qPrintable(QString("%1,%2").arg(hull.first().x()).arg(hull.first().y())));
    const QVariantList pieces = polygon.value("polygons").toList();
    // A triangle is convex already, so it must come out as a single piece that still holds the
    // vertex.
    QCOMPARE(pieces.size(), 1);
    QVERIFY(toPoints(pieces.at(0)).contains(vertex));

    const QVariantMap circle = fixtures.at(1).toMap();
    QCOMPARE(pointOf(circle.value("center")), center);
    // A radius is a length: neither the axis nor the origin may change it.
    QCOMPARE(circle.value("radius").toDouble(), 12.5);
}

// The expected direction depends on the orientation setting alone, never on the axis, and an unset
// orientation behaves as cw.
void TestTemplateData::orientation_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<bool>("counterClockwise");

    QTest::newRow("ccw-up") << "up" << "ccw" << true;
    QTest::newRow("ccw-down") << "down" << "ccw" << true;
    QTest::newRow("cw-up") << "up" << "cw" << false;
    QTest::newRow("cw-down") << "down" << "cw" << false;
    QTest::newRow("unset-up") << "up" << "" << false;
    QTest::newRow("unset-down") << "down" << "" << false;
}

void TestTemplateData::orientation()
{
    QFETCH(QString, yAxis);
    QFETCH(QString, orientation);
    QFETCH(bool, counterClockwise);

    ExporterFolder spec;
    spec.name = QString("orientation-%1").arg(QTest::currentDataTag());
    spec.yAxis = yAxis;
    spec.orientation = orientation;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = addBody(document, "body", QSize(40, 40), QPointF(20, 20));
    // An L shape drawn clockwise and one drawn counter-clockwise.
    const QPolygonF shape({{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}});
    // Both windings of the same shape go in, so at least one of them has to be turned round
    // whatever the row asks for.
    addPolygon(body, shape);
    QPolygonF reversed(shape);
    std::reverse(reversed.begin(), reversed.end());
    addPolygon(body, reversed);

    for (const QVariant &fixture : buildBodyData(*body).value("fixtures").toList()) {
        const QVariantMap map = fixture.toMap();
        // The sign is taken from the exported numbers. The first L has a signed area of -500 as
        // drawn; mirroring y for a down axis makes it +500, so for cw the points must then be
        // reversed, while with an up axis they can stay.
        QCOMPARE(doubleArea(map.value("hull").toList()) > 0, counterClockwise);
        const QVariantList pieces = map.value("polygons").toList();
        // An L is not convex and needs at least two pieces. This also keeps the loop below from
        // passing over an empty list.
        QVERIFY(pieces.size() >= 2);
        for (const QVariant &piece : pieces)
            QCOMPARE(doubleArea(piece.toList()) > 0, counterClockwise);
    }
}

// Uses a fixed origin away from the anchor point, so that a mix-up of the two shows in the centre.
void TestTemplateData::circle()
{
    ExporterFolder spec;
    spec.name = "circle";
    spec.yAxis = "down";
    spec.origin = "<type>fixed</type><relX>0.25</relX><relY>0</relY>";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    // The anchor (0, 0) exports as (0, 40). Measured from there the centre would be (30, -10)
    // instead of the expected (10, -10).
    Element *body = addBody(document, "ball", QSize(80, 40), QPointF(0, 0));
    addCircle(body, QPointF(30, 10), 12.5);

    const QVariantMap circle = buildBodyData(*body).value("fixtures").toList().at(0).toMap();
    QCOMPARE(circle.value("radius").toDouble(), 12.5);
    // Origin (20, 0) internal is (20, 40) exported; the centre (30, 10) becomes (30, 30).
    QCOMPARE(pointOf(circle.value("center")), QPointF(10, -10));
    QVERIFY(!circle.contains("polygons"));
    QVERIFY(!circle.contains("hull"));
}

// Checks the pieces without fixing how the shape is cut: their number has a lower bound, their
// size a range, and their areas must add up to the outline's.
void TestTemplateData::convexPieces()
{
    ExporterFolder spec;
    spec.name = "pieces";
    spec.engine = "box2d";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = addBody(document, "comb", QSize(100, 100), QPointF(0, 0));
    // A bar 100 wide and 30 high with five teeth on top, each 10 wide and 70 high. That makes 2 +
    // 5 * 4 = 22 vertices and an area of 3000 + 5 * 700 = 6500. The teeth run from right to left
    // so that the outline goes round without crossing itself.
    QPolygonF comb;
    comb << QPointF(0, 0) << QPointF(100, 0);
    for (int tooth = 4; tooth >= 0; --tooth)
        comb << QPointF(tooth * 20 + 20, 100) << QPointF(tooth * 20 + 10, 100)
             << QPointF(tooth * 20 + 10, 30) << QPointF(tooth * 20, 30);
    addPolygon(body, comb);
    // Naming the QList matters: two bare brace pairs could also be read as the corners of a
    // QRectF, from which a QPolygonF can be built as well.
    addPolygon(body, QPolygonF(QList<QPointF>{{0, 0}, {10, 10}})); // cannot be triangulated

    const QVariantList fixtures = buildBodyData(*body).value("fixtures").toList();
    const QVariantMap combData = fixtures.at(0).toMap();
    // Despite its name, hull is the outline as drawn, notches included; a convex hull of the comb
    // would have far fewer points than 22.
    QCOMPARE(combData.value("hull").toList().size(), comb.size());
    const QVariantList pieces = combData.value("polygons").toList();
    // No convex piece can reach the tips of two teeth without covering the gap between them, so
    // five teeth need at least five pieces.
    QVERIFY(pieces.size() >= 5);
    double area = 0;
    for (const QVariant &piece : pieces) {
        QVERIFY(piece.toList().size() >= 3);
        // With box2d as the engine a piece may have at most 8 vertices.
        QVERIFY(piece.toList().size() <= 8);
        area += doubleArea(piece.toList());
    }
    // The areas are signed, so a lost piece, an overlap or a piece wound the other way would all
    // make the sum miss the outline's value.
    QVERIFY(qAbs(area - doubleArea(combData.value("hull").toList())) < 1e-3);

    // A line has no area to divide: it yields no pieces and raises no error, but its two points
    // are still published as the hull.
    const QVariantMap line = fixtures.at(1).toMap();
    QVERIFY(line.value("polygons").toList().isEmpty());
    QCOMPARE(line.value("hull").toList().size(), 2);
}

void TestTemplateData::variantHelpers()
{
    // A template looks x and y up as it looks up any member of a map, and finds the numbers.
    const QVariant point = pointToVariant(QPointF(0.1, -2.75));
    QCOMPARE(point.typeId(), QMetaType::QVariantMap);
    QCOMPARE(point.toMap(), QVariantMap({{"x", 0.1}, {"y", -2.75}}));
    QCOMPARE(Grantlee::MetaType::lookup(point, "x"), QVariant(0.1));
    // QVariant compares numbers across numeric types, so equality alone would not tell a double
    // from an int; the types are asked for separately here and below.
    QCOMPARE(Grantlee::MetaType::lookup(point, "y").typeId(), QMetaType::Double);
    QCOMPARE(Grantlee::MetaType::lookup(point, "y").toDouble(), -2.75);
    QCOMPARE(sizeToVariant(QSize(3, 4)), QVariantMap({{"width", 3}, {"height", 4}}));
    // Sizes stay whole numbers, unlike coordinates, which are doubles even when their value is
    // whole.
    QCOMPARE(sizeToVariant(QSize(3, 4)).value("width").typeId(), QMetaType::Int);
    const QVariantList list = polygonToVariant(QPolygonF(QList<QPointF>{{1, 2}, {3, 4}}));
    QCOMPARE(list, QVariantList({QVariantMap({{"x", 1.0}, {"y", 2.0}}), QVariantMap({{"x", 3.0}, {"y", 4.0}})}));
    QCOMPARE(list.at(1).toMap().value("x").typeId(), QMetaType::Double);
    QVERIFY(polygonToVariant(QPolygonF()).isEmpty());
}

namespace {

// Fills the map with plain inserts and without pointToVariant, so expected data does not depend on
// the code being tested.
QVariantMap handPoint(double x, double y)
{
    QVariantMap point;
    point.insert("x", x);
    point.insert("y", y);
    return point;
}

// The radius 2 matches the circles that templateConstructs adds; the two must change together.
QVariantMap handCircle(double x, double y)
{
    return {{"isCircle", true}, {"isPolygon", false}, {"type", "CIRCLE"}, {"center", handPoint(x, y)},
            {"radius", 2.0}};
}

// The outline of the constructs document, clockwise as the exporter publishes it.
const QList<QPointF> constructsOutline = {{123456.5, 0}, {10.5, -1}, {10, -5}, {2, -6}, {0, -5}, {-9.75, 0}};

// What the constructs document below must give a template: written out by hand as plain maps.
QVariantMap handTemplateData()
{
    // Names, sizes and the order of the fixtures mirror the document built in templateConstructs,
    // since the template lines address them by index. Parameters are left out because no line
    // reads them.
    QVariantList hull;
    for (const QPointF &point : constructsOutline)
        hull << handPoint(point.x(), point.y());
    const QVariantMap polygon = {{"isCircle", false}, {"isPolygon", true}, {"type", "POLYGON"}, {"hull", hull}};
    const QVariantMap body = {
        {"name", "crate"},
        {"anchorPointAbs", handPoint(0, 0)},
        {"anchorPointRel", handPoint(0, 0)},
        {"size", QVariantMap({{"width", 40}, {"height", 20}})},
        {"fixtures", QVariantList({handCircle(10.5, 5), handCircle(-9.75, 5), handCircle(10, 5),
                                   handCircle(123456.5, 5), polygon})}};
    return {{"bodies", QVariantList({body})}};
}

// Renders text over data with the engine set up as for publishing.
QString renderOver(const QString &text, const QVariantMap &data)
{
    // An error is returned as text in place of the output, so a failed comparison shows the
    // reason. It is checked twice because a template can compile and still fail while rendering.
    Grantlee::Engine engine;
    engine.addPluginPath(QStringLiteral(OSTREL_RESOURCES_DIR "/../PlugIns"));
    engine.setSmartTrimEnabled(true);
    const Grantlee::Template compiled = engine.newTemplate(text, QStringLiteral("hand"));
    if (compiled->error())
        return QStringLiteral("error: ") + compiled->errorString();
    Grantlee::Context context;
    // Templates reach the bodies in two ways, directly and through global, and the table below
    // uses both.
    context.insert(QStringLiteral("global"), data);
    context.insert(QStringLiteral("bodies"), data.value(QStringLiteral("bodies")));
    QString rendered;
    QTextStream stream(&rendered);
    Grantlee::OutputStream output(&stream);
    compiled->render(&output, &context);
    stream.flush();
    return compiled->error() ? QStringLiteral("error: ") + compiled->errorString() : rendered;
}

// A file that cannot be read gives a text of its own, so it can't be mistaken for one that was
// written but is empty.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not written)");
}

} // namespace

void TestTemplateData::templateConstructs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // fixtures 0 to 3 are circles at x 10.5, -9.75, 10 and 123456.5 (y 5); fixture 4 the outline.
    const QString circles = "{% for f in bodies.0.fixtures %}{% if f.isCircle %}%1{% endif %}{% endfor %}";
    QTest::newRow("greater") << QString(circles).arg("{% if f.center.x > 0 %}T{% else %}F{% endif %}") << "TFTT";
    // The third circle lies exactly on the limit: 10 < 10 is false, hence FTFF.
    QTest::newRow("less") << QString(circles).arg("{% if f.center.x < 10 %}T{% else %}F{% endif %}") << "FTFF";
    QTest::newRow("add number") << "{{ bodies.0.fixtures.2.center.x|add:1 }}" << "11";
    QTest::newRow("add coordinates") << "{% with bodies.0.fixtures.2.center as p %}{{ p.x|add:p.y }}{% endwith %}"
                                     << "15";
    QTest::newRow("add sizes") << "{{ global.bodies.0.size.width|add:bodies.0.size.height }}" << "60";
    QTest::newRow("truthiness")
        << "{% if bodies.0.anchorPointAbs.x %}T{% else %}F{% endif %}"
           "{% if bodies.0.anchorPointRel.y %}T{% else %}F{% endif %}"
           "{% if bodies.0.fixtures.4.hull.0.x %}T{% else %}F{% endif %}"
           "{% if bodies.0.fixtures.4.hull.0.y %}T{% else %}F{% endif %}"
           "{% if bodies.0.fixtures.4.hull.4.x %}T{% else %}F{% endif %}"
           "{% if bodies.0.fixtures.4.hull.4.y %}T{% else %}F{% endif %}"
        << "FFTFFF"; // the engine takes a number below 0 as false, too
    QTest::newRow("items") << "{% for k, v in bodies.0.fixtures.2.center.items %}{{ k }}={{ v }};{% endfor %}"
                           << "x=10;y=5;";
    QTest::newRow("count") << "{{ bodies.0.anchorPointAbs.count }} {{ bodies.0.fixtures.4.hull.0.count }} "
                              "{{ bodies.0.size.count }}"
                           << "2 2 2";
    // The order proves that x is sorted as a number. Sorted as text, 2 would come last, after
    // 123456.5.
    QTest::newRow("dictsort") << "{% for p in bodies.0.fixtures.4.hull|dictsort:\"x\" %}{{ p.x }} {% endfor %}"
                              << "-9.75 0 2 10 10.5 123456.5 ";
    // A whole coordinate held as a double must equal the literal 10, and the int width must equal
    // 40.
    QTest::newRow("ifequal") << "{% ifequal bodies.0.fixtures.2.center.x 10 %}T{% else %}F{% endifequal %}"
                                "{% ifequal bodies.0.fixtures.0.center.x 10.5 %}T{% else %}F{% endifequal %}"
                                "{% ifequal bodies.0.size.width 40 %}T{% else %}F{% endifequal %}"
                             << "TTT";
    QTest::newRow("with") << "{% with bodies.0.fixtures.3.center as c %}{{ c.x }},{{ c.y }}{% endwith %}"
                          << "123456.5,5";
    // Whole doubles print without a decimal point. 123456.5 needs seven significant digits, so
    // output cut to six would lose the half.
    QTest::newRow("printed") << "{% for p in bodies.0.fixtures.4.hull %}({{ p.x }} {{ p.y }}){% endfor %}"
                             << "(123456.5 0)(10.5 -1)(10 -5)(2 -6)(0 -5)(-9.75 0)";
}

// A user's own exporter gets the answers it would get over plain maps of numbers, from the
// publisher itself.
void TestTemplateData::templateConstructs()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);

    ExporterFolder spec;
    // The tag becomes part of a folder name and of the output file's name, so its spaces are
    // replaced.
    spec.name = QString("constructs-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    spec.templateText = line.toUtf8();
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = addBody(document, "crate", QSize(40, 20), QPointF(0, 0));
    // The order gives the circles their indexes 0 to 3. 10.0 needs its decimal point, because a
    // braced list in a range for must have a single element type.
    for (const double x : {10.5, -9.75, 10.0, 123456.5})
        addCircle(body, QPointF(x, 5), 2);
    addPolygon(body, QPolygonF(constructsOutline));

    // Rendering over the handwritten maps first confirms the expectation itself. If only the
    // comparison after it fails, the published data or the publisher differs and not the template
    // engine.
    QCOMPARE(renderOver(line, handTemplateData()), expected);
    const QString output = m_dir.filePath(spec.name + ".txt");
    publishProject(output, document);
    QCOMPARE(QString::fromUtf8(fileContent(output)), expected);
}

namespace {

// Where a and b differ in type, or in the bits of a number, or in shape; empty when they do not.
QString bitDifference(const QVariant &a, const QVariant &b, const QString &where = QStringLiteral("root"))
{
    // Types are compared before anything is converted, so the branches below can rely on both
    // sides holding the same type, and an int in place of a double counts as a difference.
    if (a.typeId() != b.typeId())
        return QStringLiteral("%1: type %2, expected %3").arg(where, a.typeName(), b.typeName());
    switch (a.typeId()) {
    // Comparing with == would take 0.0 and -0.0 as equal and a NaN as different from itself.
    // Copying the bits avoids both, and 17 digits are enough to tell any two doubles apart in the
    // message.
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        quint64 xBits;
        quint64 yBits;
        std::memcpy(&xBits, &x, sizeof(x));
        std::memcpy(&yBits, &y, sizeof(y));
        if (xBits != yBits)
            return QStringLiteral("%1: %2 (bits %3), expected %4 (bits %5)")
                .arg(where)
                .arg(x, 0, 'g', 17)
                .arg(xBits, 16, 16, QLatin1Char('0'))
                .arg(y, 0, 'g', 17)
                .arg(yBits, 16, 16, QLatin1Char('0'));
        return QString();
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return QStringLiteral("%1: %2 entries, expected %3").arg(where).arg(x.size()).arg(y.size());
        // Recursion stops at the first difference. The path grows by /index for lists and .key for
        // maps, as in rock.fixtures/0.polygons/1/2.x.
        for (qsizetype i = 0; i < x.size(); ++i) {
            const QString difference = bitDifference(x.at(i), y.at(i), where + QStringLiteral("/%1").arg(i));
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // Both key lists are sorted, so they can be compared directly. Once they agree, the lookup
        // in y below always finds its key.
        if (x.keys() != y.keys())
            return QStringLiteral("%1: keys %2, expected %3").arg(where, x.keys().join(','), y.keys().join(','));
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            const QString difference = bitDifference(it.value(), y.value(it.key()), where + '.' + it.key());
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    default:
        return a == b ? QString() : QStringLiteral("%1: %2, expected %3").arg(where, a.toString(), b.toString());
    }
}

QVariantMap plainPoint(const QPointF &point)
{
    return handPoint(point.x(), point.y());
}

// The plain form of a point list: one new map per vertex.
QVariantList plainPointList(const QPolygonF &polygon)
{
    QVariantList list;
    for (const QPointF &point : polygon)
        list << plainPoint(point);
    return list;
}

} // namespace

void TestTemplateData::pointListsMatchPlainMaps_data()
{
    QTest::addColumn<QString>("yAxis");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<int>("grid"); // coordinates are multiples of 1 / grid; 0: any double
    QTest::addColumn<int>("vertices");
    // QTest checks the type of each value against its column, hence the u suffix on the seeds.
    // Fixed seeds give the same outlines on every run, so a failure can be repeated.
    QTest::addColumn<quint32>("seed");

    QTest::newRow("whole up ccw") << "up" << "ccw" << 1 << 40 << 1u;
    QTest::newRow("halves down cw") << "down" << "cw" << 2 << 60 << 2u;
    QTest::newRow("any up cw") << "up" << "cw" << 0 << 50 << 3u;
    QTest::newRow("any down ccw") << "down" << "ccw" << 0 << 300 << 4u;
    QTest::newRow("tenths down unset") << "down" << "" << 10 << 120 << 5u;
    // More points than the table of shared maps remembers.
    QTest::newRow("beyond the table") << "up" << "ccw" << 0 << 20000 << 6u;
}

// Identical points share one map within a publish; what a template reads must be exactly what
// one new map per point holds, down to the sign of a zero.
void TestTemplateData::pointListsMatchPlainMaps()
{
    QFETCH(QString, yAxis);
    QFETCH(QString, orientation);
    QFETCH(int, grid);
    QFETCH(int, vertices);
    QFETCH(quint32, seed);

    ExporterFolder spec;
    spec.name = QString("shared-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    spec.yAxis = yAxis;
    spec.orientation = orientation;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    QRandomGenerator random(seed);
    // Rounds to the grid: with 2, the value 3.3 becomes round(6.6) / 2 = 3.5. Grid 0 is handled
    // first, as it would otherwise divide by zero.
    const auto snap = [grid](double value) { return grid == 0 ? value : std::round(value * grid) / grid; };
    Element *body = addBody(document, "rock", QSize(200, 100), QPointF(snap(random.bounded(200.0)), 50));

    // A star-shaped outline around the middle, twice, on bodies anchored alike; on a body anchored
    // at its left edge, a square with a doubled corner at x 0 and -0, which publish differently.
    QPolygonF star;
    // The angle only grows and the radius stays from 10 to below 50, so before rounding the
    // outline does not cross itself, and it fits the 200 x 100 body around (100, 50).
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2 * M_PI * i / vertices;
        const double radius = 10 + random.bounded(40.0);
        star << QPointF(snap(100 + radius * std::cos(angle)), snap(50 + radius * std::sin(angle)));
    }
    addPolygon(body, star);
    addCircle(body, star.at(0), 3);
    // Taking over the first body's anchor makes the exported points of both stars identical, so
    // maps can be shared across bodies and not just between a hull and its pieces.
    addPolygon(addBody(document, "rock 2", QSize(200, 100), body->anchorPointAbs()), star);
    Element *edge = addBody(document, "edge", QSize(200, 100), QPointF(0, 50));
    // 0.0 and -0.0 compare equal, so a table that looks points up by value alone would hand both
    // corners the same map and lose one sign.
    addPolygon(edge, QPolygonF({{0.0, 100}, {-0.0, 100}, {0, 60}, {40, 60}, {40, 100}}));

    const QVariantList bodies = buildTemplateData(document).value("bodies").toList();
    QCOMPARE(bodies.size(), document.rowCount());
    for (int row = 0; row < document.rowCount(); ++row) {
        const Element *element = document.elementAt(row);
        const QVariantMap data = bodies.at(row).toMap();
        // The expected side calls the same export methods and only builds its own maps. This test
        // therefore checks how points are stored; whether the coordinates are right is left to the
        // tests above.
        QVariantMap plain = {{"anchorPointAbs", plainPoint(element->exportAnchorPointAbs())},
                             {"anchorPointRel", plainPoint(element->exportAnchorPointRel())}};
        QVariantList fixtures;
        for (const Fixture *fixture : element->fixtures()) {
            const QPointF anchor = fixture->exportAnchorPoint();
            QVariantMap fixtureMap;
            if (const auto *circle = dynamic_cast<const FixtureCircle *>(fixture)) {
                fixtureMap.insert("center", plainPoint(circle->exportCenter()));
            } else {
                const auto *polygon = static_cast<const FixturePolygon *>(fixture);
                QVariantList pieces;
                // Wrapping each list in a QVariant keeps a piece as one entry; << with a bare
                // QVariantList would append its points one by one.
                for (const QPolygonF &piece : publishedPieces(*polygon))
                    pieces << QVariant(plainPointList(polygon->exportPolygon(anchor, piece)));
                // Without this, two empty lists of pieces would count as a match.
                QVERIFY(!pieces.isEmpty());
                fixtureMap.insert("polygons", pieces);
                fixtureMap.insert("hull", plainPointList(polygon->exportPolygon(anchor, polygon->points())));
            }
            fixtures << fixtureMap;
        }
        plain.insert("fixtures", fixtures);

        // Only the geometry is compared; the other keys are the other tests' business.
        QVariantMap published;
        // A key missing from the published data arrives here as an invalid value, which
        // bitDifference reports as a difference in type.
        for (const QString &key : plain.keys())
            published.insert(key, data.value(key));
        QVariantList publishedFixtures = published.value("fixtures").toList();
        // The loop stops at the shorter list so that no index runs past the end. Surplus fixtures
        // stay in the list, and the comparison then reports the different number of entries.
        for (qsizetype i = 0; i < publishedFixtures.size() && i < fixtures.size(); ++i) {
            QVariantMap geometry;
            const QVariantMap fixture = publishedFixtures.at(i).toMap();
            for (const QString &key : fixtures.at(i).toMap().keys())
                geometry.insert(key, fixture.value(key));
            publishedFixtures[i] = geometry;
        }
        published.insert("fixtures", publishedFixtures);
        const QString difference = bitDifference(published, plain, element->name());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

QTEST_MAIN(TestTemplateData)
void TestTemplateData::unpublishableBodies_data()
{
    // Each row but the first spoils a single value of the sound body, so the message can only come
    // from that value.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("circleCenter");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QPointF>("vertex");
    QTest::addColumn<QString>("message"); // empty: published

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QSize size(80, 40);
    const QPointF a(40, 20);
    const QPointF c(10, 10);
    const QPointF v(30, 30);
    QTest::newRow("sound") << size << a << c << 5.0 << v << QString();
    // A default QSize is -1 x -1. The next row shows that one zero side is enough to be refused.
    QTest::newRow("no size") << QSize() << a << c << 5.0 << v << "Cannot publish body \"crate\": the image";
    QTest::newRow("zero size") << QSize(0, 40) << a << c << 5.0 << v << "Cannot publish body \"crate\": the image";
    QTest::newRow("anchor nan") << size << QPointF(nan, 20) << c << 5.0 << v
                                << "Cannot publish body \"crate\": its anchor point";
    // Fixtures are counted from 1 in messages: the circle, added first, is fixture 1 and the
    // polygon fixture 2.
    QTest::newRow("circle centre infinite") << size << a << QPointF(10, inf) << 5.0 << v
                                            << "Cannot publish body \"crate\", fixture 1:";
    QTest::newRow("radius nan") << size << a << c << nan << v << "Cannot publish body \"crate\", fixture 1:";
    QTest::newRow("vertex nan") << size << a << c << 5.0 << QPointF(nan, 30)
                                << "Cannot publish body \"crate\", fixture 2:";
    QTest::newRow("vertex -inf") << size << a << c << 5.0 << QPointF(30, -inf)
                                 << "Cannot publish body \"crate\", fixture 2:";
}

// What would reach the game's data as -1 or nan stops the publish with the body and fixture named.
void TestTemplateData::unpublishableBodies()
{
    QFETCH(QSize, size);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, circleCenter);
    QFETCH(double, radius);
    QFETCH(QPointF, vertex);
    QFETCH(QString, message);

    const auto exporter = loadExporter(m_dir.path(), ExporterFolder());
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = addBody(document, "crate", size, anchor);
    addCircle(body, circleCenter, radius);
    addPolygon(body, QPolygonF({{10, 10}, {60, 10}, vertex}));

    // Stays empty when nothing is thrown. An empty text starts with none of the expected messages,
    // so a bad body that is published fails the test.
    QString thrown;
    try {
        const QVariantMap data = buildTemplateData(document);
        QCOMPARE(data.value("bodies").toList().size(), 1);
    } catch (const Error &error) {
        thrown = error.text();
    }
    // The empty message needs a branch of its own, since every text starts with an empty one and a
    // sound body that was refused would pass. Otherwise only the beginning is compared, which
    // leaves the rest of the wording free.
    if (message.isEmpty())
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
    else
        QVERIFY2(thrown.startsWith(message), qPrintable(thrown));
}

#include "tst_templatedata.moc"
