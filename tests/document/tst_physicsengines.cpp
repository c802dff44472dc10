/*
 * Publishes the same four sample bodies through four built-in exporters and reads the results back
 * from disk. Each test loads its exporter, fills a fresh document, publishes it into a sub-folder
 * of one shared temporary folder and parses what was written. The box2d and chipmunk tests then
 * build a world from the parsed numbers, run it for half a second and check that the bodies with
 * shapes have mass and have fallen. The generic test runs once for JSON and once for XML and only
 * compares body names and counts polygon pieces.
 */
#include "publisher.h"
#include "testsupportpublish.h"

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace publish;

// Every built-in exporter publishes a sample project; what the box2d and chipmunk exporters
// write is loaded into the real engines, every published polygon must become a valid shape and
// the world must step.
class TestPhysicsEngines : public QObject
{
    Q_OBJECT

private slots:
    void box2d();
    void chipmunk();
    void generic_data();
    void generic();

private:
    std::unique_ptr<Exporter> builtIn(const QString &folder) const;
    // Bodies with convex and concave polygons, a circle, no fixture, and a name that needs escaping.
    void fillSampleProject(ElementListModel &document) const;

    // Shared by the tests of this class. The box2d test, the chipmunk test and the two generic
    // rows each write to a sub-folder of their own, so their output does not mix.
    QTemporaryDir m_dir;
};

namespace {

// A file that cannot be opened and one that cannot be parsed both give an empty object, the second
// after a warning with the offset of the error. Missing keys then read as 0, an empty string or an
// empty array, so the first comparison in the caller fails, for example the pixel ratio against
// 32.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << path << error.errorString() << "at" << error.offset;
    return document.object();
}

// A concave outline of 22 points: a spine from y 0 to 30 and five teeth, 10 wide, that reach up to
// y 100. The loop counts down because the outline turns at (100, 0) and runs back to the left.
// Tooth 4 gives (100, 100), (90, 100), (90, 30), (80, 30), and tooth 0 ends at (0, 30), above the
// start.
QPolygonF comb()
{
    QPolygonF polygon({{0, 0}, {100, 0}});
    for (int tooth = 4; tooth >= 0; --tooth)
        polygon << QPointF(tooth * 20 + 20, 100) << QPointF(tooth * 20 + 10, 100)
                << QPointF(tooth * 20 + 10, 30) << QPointF(tooth * 20, 30);
    return polygon;
}

} // namespace

// Reads the exporter from the source tree. The caller owns the result and has to keep it alive for
// as long as the document that was given the plain pointer.
std::unique_ptr<Exporter> TestPhysicsEngines::builtIn(const QString &folder) const
{
    return Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);
}

// The order of the bodies matters: the tests expect the name with special characters at index 1,
// and the chipmunk test skips the last body, which has no fixture, in its final checks. The
// polygons need at least eight convex pieces: one for the box, five for the comb, since no convex
// piece can hold the tips of two teeth, and one for each of the two triangles.
void TestPhysicsEngines::fillSampleProject(ElementListModel &document) const
{
    Element *box = addBody(document, "box", QSize(64, 32), QPointF(32, 16));
    addPolygon(box, QPolygonF({{0, 0}, {64, 0}, {64, 32}, {0, 32}}));
    Element *combBody = addBody(document, "comb \"big\" <&>", QSize(100, 100), QPointF(50, 50));
    addPolygon(combBody, comb());
    // Drawn clockwise, off the anchor point.
    addPolygon(combBody, QPolygonF({{0, 110}, {40, 150}, {80, 110}}));
    Element *ball = addBody(document, "ball", QSize(40, 40), QPointF(20, 20));
    // The box2d test compares the published radius with 12.5, so a change here needs one there.
    addCircle(ball, QPointF(20, 20), 12.5);
    addPolygon(ball, QPolygonF({{10, 10}, {30, 10}, {20, 30}}));
    addBody(document, "empty", QSize(10, 10), QPointF(5, 5));
}

void TestPhysicsEngines::box2d()
{
    // Declared before the document and therefore destroyed after it, because the document gets
    // only a plain pointer.
    const auto exporter = builtIn("box2d-json");
    ElementListModel document;
    document.setExporter(exporter.get());
    fillSampleProject(document);
    const QString output = m_dir.filePath("box2d/sample.json");
    publishProject(output, document);

    const QJsonObject root = readJson(output);
    const double ptm = root.value("ptmRatio").toDouble();
    // The lengths below are divided by this ratio, so a missing one, read as 0, must end the test
    // here. With 32, a published length of 64 becomes 2 in the engine.
    QCOMPARE(ptm, 32.0);
    const QJsonArray bodies = root.value("bodies").toArray();
    QCOMPARE(bodies.size(), 4);
    QCOMPARE(bodies.at(1).toObject().value("name").toString(), QString("comb \"big\" <&>"));

    b2World world(b2Vec2(0, -10));
    std::vector<b2Body *> dynamicBodies;
    int polygons = 0;
    for (int i = 0; i < bodies.size(); ++i) {
        const QJsonObject body = bodies.at(i).toObject();
        b2BodyDef definition;
        const QString type = body.value("type").toString();
        QCOMPARE(type, QString("dynamic"));
        definition.type = b2_dynamicBody;
        // Ten units apart, while the comb is only 100 / 32, about 3.1 units, wide, so the bodies
        // do not touch. They start at y 0, which the check after the steps relies on.
        definition.position.Set(float(i * 10), 0);
        definition.fixedRotation = body.value("fixedRotation").toBool();
        definition.gravityScale = float(body.value("gravityScale").toDouble());
        b2Body *created = world.CreateBody(&definition);
        dynamicBodies.push_back(created);

        for (const QJsonValue &fixtureValue : body.value("fixtures").toArray()) {
            const QJsonObject fixture = fixtureValue.toObject();
            b2FixtureDef fixtureDefinition;
            fixtureDefinition.density = float(fixture.value("density").toDouble());
            fixtureDefinition.friction = float(fixture.value("friction").toDouble());
            fixtureDefinition.restitution = float(fixture.value("restitution").toDouble());
            fixtureDefinition.isSensor = fixture.value("isSensor").toBool();
            const QJsonObject filter = fixture.value("filter").toObject();
            // The casts keep the low 16 bits: a mask published as 65535 gives 0xFFFF. The group
            // index is the signed one of the three.
            fixtureDefinition.filter.categoryBits = uint16(filter.value("categoryBits").toInt());
            fixtureDefinition.filter.maskBits = uint16(filter.value("maskBits").toInt());
            fixtureDefinition.filter.groupIndex = int16(filter.value("groupIndex").toInt());
            QCOMPARE(fixtureDefinition.filter.maskBits, uint16(0xFFFF));

            if (fixture.value("shape").toString() == QLatin1String("circle")) {
                b2CircleShape circle;
                const QJsonObject center = fixture.value("center").toObject();
                circle.m_p.Set(float(center.value("x").toDouble() / ptm), float(center.value("y").toDouble() / ptm));
                circle.m_radius = float(fixture.value("radius").toDouble() / ptm);
                QCOMPARE(fixture.value("radius").toDouble(), 12.5);
                // CreateFixture copies the shape, so the fixture does not depend on this local
                // object afterwards.
                fixtureDefinition.shape = &circle;
                created->CreateFixture(&fixtureDefinition);
                continue;
            }
            QCOMPARE(fixture.value("shape").toString(), QString("polygon"));
            const QJsonArray pieces = fixture.value("polygons").toArray();
            QVERIFY(!pieces.isEmpty());
            for (const QJsonValue &pieceValue : pieces) {
                const QJsonArray piece = pieceValue.toArray();
                // Set needs between three and b2_maxPolygonVertices points, so the bounds are
                // checked before the call. With the usual limit of 8, the comb's 22 vertices have
                // to arrive in several pieces.
                QVERIFY(piece.size() >= 3);
                QVERIFY(piece.size() <= b2_maxPolygonVertices);
                std::vector<b2Vec2> vertices;
                for (const QJsonValue &point : piece)
                    vertices.emplace_back(float(point.toObject().value("x").toDouble() / ptm),
                                          float(point.toObject().value("y").toDouble() / ptm));
                b2PolygonShape shape;
                shape.Set(vertices.data(), int32(vertices.size()));
                // Set builds a convex hull and leaves out points that are too close together or
                // lie inside it. An equal count shows that the engine kept each published vertex.
                QCOMPARE(shape.m_count, int32(vertices.size()));
                QVERIFY(shape.Validate());
                b2MassData mass;
                // Uses density 1 and not the published one, so that the result depends on the area
                // of the piece alone.
                shape.ComputeMass(&mass, 1.0f);
                QVERIFY(mass.mass > 0);
                fixtureDefinition.shape = &shape;
                created->CreateFixture(&fixtureDefinition);
                ++polygons;
            }
        }
    }
    QVERIFY(polygons >= 8);

    // Thirty steps of 1/60 under gravity -10 take a body to about y -1.3 if its gravity scale is
    // 1. A scale read as 0 would leave it at y 0 and fail the check below.
    for (int step = 0; step < 30; ++step)
        world.Step(1.0f / 60.0f, 8, 3);
    for (b2Body *body : dynamicBodies) {
        if (!body->GetFixtureList())
            continue; // a body without fixtures has no mass and stays put
        QVERIFY(body->GetMass() > 0);
        QVERIFY(body->GetPosition().y < 0);
        QVERIFY(std::isfinite(body->GetPosition().x));
    }
}

// This exporter publishes into a folder: index.json lists the bodies and names the file of each
// one. The coordinates go to the engine as published, without a ratio.
void TestPhysicsEngines::chipmunk()
{
    const auto exporter = builtIn("chipmunk-json");
    ElementListModel document;
    document.setExporter(exporter.get());
    fillSampleProject(document);
    const QString folder = m_dir.filePath("chipmunk");
    publishProject(folder, document);

    const QJsonObject index = readJson(folder + "/index.json");
    const QJsonArray entries = index.value("bodies").toArray();
    QCOMPARE(entries.size(), 4);

    cpSpace *space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -100));
    std::vector<cpBody *> bodies;
    std::vector<cpShape *> shapes;
    int polygons = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QJsonObject body = readJson(folder + "/" + entry.value("file").toString());
        QCOMPARE(body.value("name").toString(), entry.value("name").toString());
        QCOMPARE(body.value("type").toString(), QString("dynamic"));

        // Mass and moment start at 0; the engine works them out from the densities given to the
        // shapes further down, so those must be set before the space steps.
        cpBody *created = cpSpaceAddBody(space, cpBodyNew(0, 0));
        cpBodySetPosition(created, cpv(i * 200.0, 0));
        bodies.push_back(created);
        const QJsonArray bodyShapes = body.value("shapes").toArray();
        // The engine refuses to simulate a dynamic body without mass.
        if (bodyShapes.isEmpty())
            cpBodySetType(created, CP_BODY_TYPE_STATIC);
        for (const QJsonValue &shapeValue : bodyShapes) {
            const QJsonObject shape = shapeValue.toObject();
            // One published shape can become several engine shapes, one for each convex piece.
            // Collecting them first lets circles and polygons share the code that sets material
            // and filter.
            std::vector<cpShape *> made;
            if (shape.value("kind").toString() == QLatin1String("circle")) {
                const QJsonObject offset = shape.value("offset").toObject();
                made.push_back(cpCircleShapeNew(created, shape.value("radius").toDouble(),
                                                cpv(offset.value("x").toDouble(), offset.value("y").toDouble())));
            } else {
                const QJsonArray pieces = shape.value("polygons").toArray();
                QVERIFY(!pieces.isEmpty());
                for (const QJsonValue &pieceValue : pieces) {
                    const QJsonArray piece = pieceValue.toArray();
                    std::vector<cpVect> vertices;
                    for (const QJsonValue &point : piece)
                        vertices.push_back(cpv(point.toObject().value("x").toDouble(),
                                               point.toObject().value("y").toDouble()));
                    const int count = int(vertices.size());
                    QVERIFY(count >= 3);
                    // Published clockwise in the y-up frame.
                    QVERIFY(cpAreaForPoly(count, vertices.data(), 0) < 0);
                    cpShape *poly = cpPolyShapeNew(created, count, vertices.data(), cpTransformIdentity, 0);
                    // The engine reduces the points to their convex hull, so a smaller count would
                    // mean that the piece had a dent or a superfluous vertex.
                    QCOMPARE(cpPolyShapeGetCount(poly), count);
                    made.push_back(poly);
                    ++polygons;
                }
            }
            const QJsonObject filter = shape.value("filter").toObject();
            for (cpShape *piece : made) {
                cpShapeSetDensity(piece, 1.0);
                cpShapeSetElasticity(piece, shape.value("elasticity").toDouble());
                cpShapeSetFriction(piece, shape.value("friction").toDouble());
                cpShapeSetSensor(piece, shape.value("sensor").toBool());
                // Read as double because a mask with 32 bits set, 4294967295, does not fit an int,
                // and toInt would return 0 for it.
                cpShapeSetFilter(piece, cpShapeFilterNew(cpGroup(filter.value("group").toDouble()),
                                                         cpBitmask(filter.value("categories").toDouble()),
                                                         cpBitmask(filter.value("mask").toDouble())));
                cpSpaceAddShape(space, piece);
                shapes.push_back(piece);
            }
        }
    }
    QVERIFY(polygons >= 8);

    for (int step = 0; step < 30; ++step)
        cpSpaceStep(space, 1.0 / 60.0);
    for (size_t i = 0; i + 1 < bodies.size(); ++i) { // the last body has no shape and no mass
        QVERIFY(cpBodyGetMass(bodies[i]) > 0);
        QVERIFY(cpBodyGetPosition(bodies[i]).y < 0);
    }

    // Shapes go before bodies because a shape points to its body, and each object leaves the space
    // before it is freed. Freeing the space does not free what was added to it.
    for (cpShape *shape : shapes) {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody *body : bodies) {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    cpSpaceFree(space);
}

void TestPhysicsEngines::generic_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("json") << "generic-json";
    QTest::newRow("xml") << "generic-xml";
}

void TestPhysicsEngines::generic()
{
    QFETCH(QString, folder);
    const auto exporter = builtIn(folder);
    ElementListModel document;
    document.setExporter(exporter.get());
    fillSampleProject(document);
    // The exporter's extension names the file and also decides below which parser reads it.
    const QString output = m_dir.filePath(folder + "/sample." + exporter->fileExtension());
    publishProject(output, document);

    QStringList names;
    int pieces = 0;
    if (exporter->fileExtension() == QLatin1String("json")) {
        for (const QJsonValue &body : readJson(output).value("bodies").toArray()) {
            names << body.toObject().value("name").toString();
            // A fixture without a polygons array, such as a circle, adds 0.
            for (const QJsonValue &fixture : body.toObject().value("fixtures").toArray())
                pieces += fixture.toObject().value("polygons").toArray().size();
        }
    } else {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument xml;
        QString error;
        QVERIFY2(xml.setContent(&file, &error), qPrintable(error));
        const QDomNodeList bodies = xml.documentElement().elementsByTagName("body");
        for (int i = 0; i < bodies.size(); ++i)
            names << bodies.at(i).toElement().attribute("name");
        // Finds the polygon elements at any depth, so the count does not depend on the elements
        // that enclose them.
        pieces = xml.documentElement().elementsByTagName("polygon").size();
    }
    // Comparing the whole list also checks the order and that the body without fixtures is
    // published.
    QCOMPARE(names, QStringList({"box", "comb \"big\" <&>", "ball", "empty"}));
    QVERIFY(pieces >= 8);
}

QTEST_MAIN(TestPhysicsEngines)
#include "tst_physicsengines.moc"
