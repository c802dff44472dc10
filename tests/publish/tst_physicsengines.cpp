/*
 * Publishes projects through the built-in exporters and loads the result back: into Box2D and
 * Chipmunk worlds that are stepped, or through a JSON or XML parser. The first tests share
 * fillSampleProject() and publish directly, while the outline tests write a project file and run
 * processProjectFile() on it, which needs the exporter in the registry. There, each piece goes
 * through box2dRefusal() or chipmunkRefusal(), which give the reason an engine would change or
 * reject it, before a shape is built from it. The fine outlines are also measured: the areas of
 * the pieces are summed and compared with the area of the outline that went in.
 */
#include "commandline.h"
#include "exporterregistry.h"
#include "publisher.h"
#include "projectfilewriter.h"
#include "testsupportpublish.h"

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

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
    void degenerateOutlines_data();
    void degenerateOutlines();
    void fineOutlines_data();
    void fineOutlines();

private:
    // The caller owns the result and must keep it alive as long as the document that uses it.
    std::unique_ptr<Exporter> builtIn(const QString &folder) const;
    // The built-in exporter as the registry holds it, loaded and registered on first use, so that
    // --process of a project naming it finds it.
    Exporter *registeredBuiltIn(const QString &folder) const;
    // Bodies with convex and concave polygons, a circle, no fixture, and a name that needs escaping.
    void fillSampleProject(ElementListModel &document) const;

    // Shared by all tests, each writing to its own subfolder. The rows of the two outline tests
    // write over the same paths in turn, so an output must be read before the next row runs.
    QTemporaryDir m_dir;
};

namespace {

// Gives an empty object when the file cannot be opened or parsed, so a failure shows up in the
// caller as a wrong count or name; a parse error is logged with its offset as well.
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

// A bar 100 wide and 30 high with five teeth, each 10 wide and reaching up to 100. The loop goes
// from right to left: tooth 4 adds (100,100), (90,100), (90,30), (80,30), and tooth 0 ends at
// (0,30). With 2 + 5 * 4 = 22 vertices and a notch beside each tooth, it cannot be published as
// one convex piece.
QPolygonF comb()
{
    QPolygonF polygon(QList<QPointF>{{0, 0}, {100, 0}});
    for (int tooth = 4; tooth >= 0; --tooth)
        polygon << QPointF(tooth * 20 + 20, 100) << QPointF(tooth * 20 + 10, 100)
                << QPointF(tooth * 20 + 10, 30) << QPointF(tooth * 20, 30);
    return polygon;
}

// Turns published pixels into the engine's metres: at a ptm of 32, x = 64 becomes 2 m. The
// division is done in double and rounded to float once, so the checks see the same numbers as the
// engine.
std::vector<b2Vec2> box2dVertices(const QJsonArray &piece, double ptm)
{
    std::vector<b2Vec2> vertices;
    for (const QJsonValue &point : piece)
        vertices.emplace_back(float(point.toObject().value("x").toDouble() / ptm),
                              float(point.toObject().value("y").toDouble() / ptm));
    return vertices;
}

// Why Box2D's polygon set-up would not take the piece as published (a release build turns such a
// piece into a 2 x 2 m box without a word): it welds vertices closer than half the linear slop,
// keeps the convex hull and asserts on an area of b2_epsilon or less.
QString box2dRefusal(const QJsonArray &piece, double ptm)
{
    const std::vector<b2Vec2> vertices = box2dVertices(piece, ptm);
    const int count = int(vertices.size());
    // Comes first because Set() asserts on these bounds.
    if (count < 3 || count > b2_maxPolygonVertices)
        return QStringLiteral("%1 vertices").arg(count);
    for (int i = 0; i < count; ++i) {
        // Compares each pair and not just neighbours, as Set() does when it welds. With the usual
        // slop of 0.005 m the limit is 0.0025 m, which is 0.08 pixel at 32 pixels per metre.
        for (int j = i + 1; j < count; ++j) {
            if (b2DistanceSquared(vertices[size_t(i)], vertices[size_t(j)])
                < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))
                return QStringLiteral("vertices %1 and %2 within half the linear slop").arg(i).arg(j);
        }
    }
    b2PolygonShape shape;
    shape.Set(vertices.data(), count);
    // The hull drops vertices that lie on a straight edge or inside the outline, so a smaller
    // count means the engine would use another shape than the published one.
    if (shape.m_count != count || !shape.Validate())
        return QStringLiteral("the hull keeps %1 of %2 vertices").arg(shape.m_count).arg(count);
    b2MassData mass;
    // With a density of 1 the mass is the area. The negated comparison also refuses a NaN.
    shape.ComputeMass(&mass, 1.0f);
    if (!(mass.mass > b2_epsilon))
        return QStringLiteral("area %1").arg(mass.mass);
    return QString();
}

// The same for Chipmunk, which keeps the convex hull and takes its mass and centroid from the area.
QString chipmunkRefusal(const QJsonArray &piece)
{
    std::vector<cpVect> vertices;
    for (const QJsonValue &point : piece)
        vertices.push_back(cpv(point.toObject().value("x").toDouble(), point.toObject().value("y").toDouble()));
    const int count = int(vertices.size());
    // As in box2dRefusal(), an empty string means accepted. There is no upper limit on the
    // vertices here.
    if (count < 3)
        return QStringLiteral("%1 vertices").arg(count);
    // Made without a body, just to count what the hull keeps; it belongs to no space and is freed
    // at once.
    cpShape *shape = cpPolyShapeNew(nullptr, count, vertices.data(), cpTransformIdentity, 0);
    const int kept = cpPolyShapeGetCount(shape);
    cpShapeFree(shape);
    if (kept != count)
        return QStringLiteral("the hull keeps %1 of %2 vertices").arg(kept).arg(count);
    // Published clockwise in the y-up frame.
    const double area = cpAreaForPoly(count, vertices.data(), 0);
    const cpVect centroid = cpCentroidForPoly(count, vertices.data());
    // A clockwise outline has a negative area. An area of zero would make the centroid a division
    // by zero, and the negated test catches a NaN too.
    if (!(area < 0) || !std::isfinite(centroid.x) || !std::isfinite(centroid.y))
        return QStringLiteral("area %1").arg(area);
    return QString();
}

} // namespace

std::unique_ptr<Exporter> TestPhysicsEngines::builtIn(const QString &folder) const
{
    // Reads the exporter from the source tree and makes a new one at each call, independent of the
    // registry.
    return Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);
}

Exporter *TestPhysicsEngines::registeredBuiltIn(const QString &folder) const
{
    // A null value means the folder is not registered yet. Later rows and tests get the same
    // object back.
    Exporter *registered = ExporterRegistry::instance().value(folder);
    if (!registered) {
        std::unique_ptr<Exporter> exporter = builtIn(folder);
        if (!exporter)
            return nullptr;
        // Ownership leaves the unique_ptr here, since the registry and the documents go on using
        // the pointer after this function returns.
        registered = exporter.release();
        ExporterRegistry::instance().insert(folder, registered);
    }
    return registered;
}

// The tests rely on the order and number of these bodies: the comb is at index 1, and the body
// without fixtures comes last. A body added here changes the expected counts and names in box2d(),
// chipmunk() and generic().
void TestPhysicsEngines::fillSampleProject(ElementListModel &document) const
{
    Element *box = addBody(document, "box", QSize(64, 32), QPointF(32, 16));
    addPolygon(box, QPolygonF({{0, 0}, {64, 0}, {64, 32}, {0, 32}}));
    // The quotes need escaping in JSON, the angle brackets and the ampersand in XML; the tests
    // expect the name back unchanged.
    Element *combBody = addBody(document, "comb \"big\" <&>", QSize(100, 100), QPointF(50, 50));
    addPolygon(combBody, comb());
    // Drawn clockwise, off the anchor point.
    addPolygon(combBody, QPolygonF({{0, 110}, {40, 150}, {80, 110}}));
    Element *ball = addBody(document, "ball", QSize(40, 40), QPointF(20, 20));
    // The radius is compared exactly in box2d(); 12.5 has an exact binary form.
    addCircle(ball, QPointF(20, 20), 12.5);
    addPolygon(ball, QPolygonF({{10, 10}, {30, 10}, {20, 30}}));
    addBody(document, "empty", QSize(10, 10), QPointF(5, 5));
}

// Builds one Box2D body for each published one, with a fixture for each convex piece, and lets
// them fall. The limits are checked before the engine gets the vertices.
void TestPhysicsEngines::box2d()
{
    const auto exporter = builtIn("box2d-json");
    ElementListModel document;
    document.setExporter(exporter.get());
    fillSampleProject(document);
    const QString output = m_dir.filePath("box2d/sample.json");
    publishProject(output, document);

    const QJsonObject root = readJson(output);
    const double ptm = root.value("ptmRatio").toDouble();
    QCOMPARE(ptm, 32.0);
    const QJsonArray bodies = root.value("bodies").toArray();
    // The body without fixtures is published as well.
    QCOMPARE(bodies.size(), 4);
    QCOMPARE(bodies.at(1).toObject().value("name").toString(), QString("comb \"big\" <&>"));

    // The world owns its bodies and fixtures and frees them when it goes out of scope, so nothing
    // is destroyed by hand.
    b2World world(b2Vec2(0, -10));
    std::vector<b2Body *> dynamicBodies;
    int polygons = 0;
    for (int i = 0; i < bodies.size(); ++i) {
        const QJsonObject body = bodies.at(i).toObject();
        b2BodyDef definition;
        const QString type = body.value("type").toString();
        QCOMPARE(type, QString("dynamic"));
        definition.type = b2_dynamicBody;
        // Ten metres apart, so that the bodies do not collide: the widest drawing is 100 pixels,
        // about 3.1 m at 32 pixels per metre.
        definition.position.Set(float(i * 10), 0);
        definition.fixedRotation = body.value("fixedRotation").toBool();
        definition.gravityScale = float(body.value("gravityScale").toDouble());
        b2Body *created = world.CreateBody(&definition);
        dynamicBodies.push_back(created);

        for (const QJsonValue &fixtureValue : body.value("fixtures").toArray()) {
            const QJsonObject fixture = fixtureValue.toObject();
            // One published fixture can become several Box2D fixtures. They share this definition,
            // and only its shape pointer changes from piece to piece.
            b2FixtureDef fixtureDefinition;
            fixtureDefinition.density = float(fixture.value("density").toDouble());
            fixtureDefinition.friction = float(fixture.value("friction").toDouble());
            fixtureDefinition.restitution = float(fixture.value("restitution").toDouble());
            fixtureDefinition.isSensor = fixture.value("isSensor").toBool();
            const QJsonObject filter = fixture.value("filter").toObject();
            // The category and mask are unsigned 16-bit fields, the group a signed one, since a
            // negative group has its own meaning in Box2D.
            fixtureDefinition.filter.categoryBits = uint16(filter.value("categoryBits").toInt());
            fixtureDefinition.filter.maskBits = uint16(filter.value("maskBits").toInt());
            fixtureDefinition.filter.groupIndex = int16(filter.value("groupIndex").toInt());
            QCOMPARE(fixtureDefinition.filter.maskBits, uint16(0xFFFF));

            if (fixture.value("shape").toString() == QLatin1String("circle")) {
                // A local shape is enough, because CreateFixture() clones it.
                b2CircleShape circle;
                const QJsonObject center = fixture.value("center").toObject();
                circle.m_p.Set(float(center.value("x").toDouble() / ptm), float(center.value("y").toDouble() / ptm));
                circle.m_radius = float(fixture.value("radius").toDouble() / ptm);
                QCOMPARE(fixture.value("radius").toDouble(), 12.5);
                fixtureDefinition.shape = &circle;
                created->CreateFixture(&fixtureDefinition);
                continue;
            }
            QCOMPARE(fixture.value("shape").toString(), QString("polygon"));
            const QJsonArray pieces = fixture.value("polygons").toArray();
            QVERIFY(!pieces.isEmpty());
            for (const QJsonValue &pieceValue : pieces) {
                const QJsonArray piece = pieceValue.toArray();
                QVERIFY(piece.size() >= 3);
                QVERIFY(piece.size() <= b2_maxPolygonVertices);
                std::vector<b2Vec2> vertices;
                for (const QJsonValue &point : piece)
                    vertices.emplace_back(float(point.toObject().value("x").toDouble() / ptm),
                                          float(point.toObject().value("y").toDouble() / ptm));
                b2PolygonShape shape;
                shape.Set(vertices.data(), int32(vertices.size()));
                // Equal counts mean that Set() welded nothing and that no vertex was dropped from
                // the hull.
                QCOMPARE(shape.m_count, int32(vertices.size()));
                QVERIFY(shape.Validate());
                b2MassData mass;
                shape.ComputeMass(&mass, 1.0f);
                QVERIFY(mass.mass > 0);
                fixtureDefinition.shape = &shape;
                created->CreateFixture(&fixtureDefinition);
                ++polygons;
            }
        }
    }
    // The box and the two triangles give at least one piece each. No convex piece can reach the
    // tips of two teeth, so the comb gives at least five: 1 + 5 + 1 + 1 = 8.
    QVERIFY(polygons >= 8);

    // Half a second of simulated time. Under full gravity a body falls about 0.5 * 10 * 0.5² =
    // 1.25 m, so each body with mass must end below its start at y = 0.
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

// Here the output is a folder: index.json lists the bodies and names a file for each. The
// published shapes are used in the units they come in, without a division as for Box2D.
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
        // The name stands both in the index and in the body's own file, and the two must agree.
        QCOMPARE(body.value("name").toString(), entry.value("name").toString());
        QCOMPARE(body.value("type").toString(), QString("dynamic"));

        // Created without mass or moment; both come from the density given to the shapes below.
        cpBody *created = cpSpaceAddBody(space, cpBodyNew(0, 0));
        // The widest drawing is 100 units, so a spacing of 200 keeps the bodies apart.
        cpBodySetPosition(created, cpv(i * 200.0, 0));
        bodies.push_back(created);
        const QJsonArray bodyShapes = body.value("shapes").toArray();
        // The engine refuses to simulate a dynamic body without mass.
        if (bodyShapes.isEmpty())
            cpBodySetType(created, CP_BODY_TYPE_STATIC);
        for (const QJsonValue &shapeValue : bodyShapes) {
            const QJsonObject shape = shapeValue.toObject();
            // Holds the one circle or all the pieces of a polygon, so that the common properties
            // below are set on each of them.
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
                    // As for Box2D, the hull must keep each published vertex.
                    QCOMPARE(cpPolyShapeGetCount(poly), count);
                    made.push_back(poly);
                    ++polygons;
                }
            }
            const QJsonObject filter = shape.value("filter").toObject();
            for (cpShape *piece : made) {
                // The density is chosen by the test; without one the dynamic body would have no
                // mass.
                cpShapeSetDensity(piece, 1.0);
                cpShapeSetElasticity(piece, shape.value("elasticity").toDouble());
                cpShapeSetFriction(piece, shape.value("friction").toDouble());
                cpShapeSetSensor(piece, shape.value("sensor").toBool());
                // Read as doubles because the masks are 32 bits wide: a full mask of 4294967295
                // does not fit an int, and toInt() would give 0 for it, while a double holds it
                // exactly.
                cpShapeSetFilter(piece, cpShapeFilterNew(cpGroup(filter.value("group").toDouble()),
                                                         cpBitmask(filter.value("categories").toDouble()),
                                                         cpBitmask(filter.value("mask").toDouble())));
                cpSpaceAddShape(space, piece);
                // Kept for the clean-up, since the space does not own its shapes.
                shapes.push_back(piece);
            }
        }
    }
    QVERIFY(polygons >= 8);

    // Half a second again, now with a gravity of 100, so a body falls about 12.5 units.
    for (int step = 0; step < 30; ++step)
        cpSpaceStep(space, 1.0 / 60.0);
    for (size_t i = 0; i + 1 < bodies.size(); ++i) { // the last body has no shape and no mass
        QVERIFY(cpBodyGetMass(bodies[i]) > 0);
        QVERIFY(cpBodyGetPosition(bodies[i]).y < 0);
    }

    // cpSpaceFree() does not free what was added to the space. Shapes go before the bodies they
    // point to, and each is taken out of the space before it is freed.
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

// Qt Test calls this before generic() and then runs the test once for each row.
void TestPhysicsEngines::generic_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("json") << "generic-json";
    QTest::newRow("xml") << "generic-xml";
}

// Neither format goes to an engine here. The output is parsed again, and the names, their order
// and the number of pieces must match the sample project.
void TestPhysicsEngines::generic()
{
    QFETCH(QString, folder);
    const auto exporter = builtIn(folder);
    ElementListModel document;
    document.setExporter(exporter.get());
    fillSampleProject(document);
    const QString output = m_dir.filePath(folder + "/sample." + exporter->fileExtension());
    publishProject(output, document);

    QStringList names;
    int pieces = 0;
    // The exporter's own file extension chooses the parser.
    if (exporter->fileExtension() == QLatin1String("json")) {
        for (const QJsonValue &body : readJson(output).value("bodies").toArray()) {
            names << body.toObject().value("name").toString();
            // A fixture without a polygons array adds nothing, as toArray() of a missing value is
            // empty.
            for (const QJsonValue &fixture : body.toObject().value("fixtures").toArray())
                pieces += fixture.toObject().value("polygons").toArray().size();
        }
    } else {
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument xml;
        QString error;
        QVERIFY2(xml.setContent(&file, &error), qPrintable(error));
        // Searches at any depth below the root, so the count does not depend on how the elements
        // are nested.
        const QDomNodeList bodies = xml.documentElement().elementsByTagName("body");
        for (int i = 0; i < bodies.size(); ++i)
            names << bodies.at(i).toElement().attribute("name");
        pieces = xml.documentElement().elementsByTagName("polygon").size();
    }
    // Both parsers undo the escaping, so the same list serves JSON and XML.
    QCOMPARE(names, QStringList({"box", "comb \"big\" <&>", "ball", "empty"}));
    QVERIFY(pieces >= 8);
}

// Each outline becomes the second fixture of the body, after a plain strip, which is why the
// messages speak of fixture 2.
void TestPhysicsEngines::degenerateOutlines_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<QString>("error");   // what --process stops with; empty when it publishes
    QTest::addColumn<QString>("warning"); // what it warns about

    const QString flat = "WARNING: body \"box\", fixture 2: the outline is flat or too thin for the physics engine; it "
                         "is published without convex pieces\n";
    // The edge between the two equal points has no length, and the weld would merge them.
    QTest::newRow("doubled vertex") << QPolygonF({{10, 10}, {50, 10}, {50, 10}, {50, 50}, {10, 50}}) << QString()
                                    << QString();
    // The points at x = 20, 30 and 40 lie on the edge from 10 to 50. A piece that kept them as
    // corners would lose them in the engine's hull.
    QTest::newRow("collinear run") << QPolygonF({{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {50, 50}, {10, 50}})
                                   << QString() << QString();
    // The line runs up from (51,0.5) to (51,21.5) and back to (51,9.5). The 12 units beyond the
    // corner enclose no area, and a rectangle of 51 x 9 remains.
    QTest::newRow("zero-width spike") << QPolygonF({{0, 0.5}, {51, 0.5}, {51, 21.5}, {51, 9.5}, {0, 9.5}}) << QString()
                                      << QString();
    // With an area of zero there is nothing to split: the project is published all the same, with
    // a warning and no pieces for this fixture.
    QTest::newRow("three collinear points") << QPolygonF({{0, 0}, {10, 0}, {20, 0}}) << QString() << flat;
    // Still finite as a double, but ten times as much is not, so area sums with this vertex would
    // overflow. Publishing has to stop instead.
    QTest::newRow("far-out coordinate") << QPolygonF({{10, 10}, {1e308, 10}, {20, 20}})
                                        << "ERROR: Cannot publish body \"box\", fixture 2: The vertex (1e+308, 10) lies "
                                           "too far out"
                                        << QString();
}

// Degenerate outlines published with --process for Box2D and for Chipmunk: every piece is one the
// engine takes as it is, the bodies get their mass and the worlds step.
void TestPhysicsEngines::degenerateOutlines()
{
    QFETCH(QPolygonF, outline);
    QFETCH(QString, error);
    QFETCH(QString, warning);
    // Sends the standard paths to test locations, so that the run leaves the user's own settings
    // and caches alone.
    QStandardPaths::setTestModeEnabled(true);

    for (const QString folder : {"box2d-json", "chipmunk-json"}) {
        Exporter *registered = registeredBuiltIn(folder);
        QVERIFY(registered);
        ElementListModel document;
        // The project is read back from disk, and its exporter is then looked up by name, so an
        // exporter from builtIn() alone would not be found.
        document.setExporter(registered);
        // Box2D output is a single file, Chipmunk output a folder.
        const QString output = m_dir.filePath("degenerate/" + folder + (folder.startsWith("box2d") ? ".json" : ""));
        document.setExportFileName(output);
        Element *body = addBody(document, "box", QSize(64, 64), QPointF(32, 32));
        // A sound strip of 64 x 8 gives the body its mass, so the world can step even when the
        // tested outline has no pieces.
        addPolygon(body, QPolygonF({{0, 0}, {64, 0}, {64, 8}, {0, 8}}));
        addPolygon(body, outline);
        const QString project = m_dir.filePath("degenerate/" + folder + ".okr");
        QVERIFY(QDir().mkpath(m_dir.filePath("degenerate")));
        QVERIFY(ProjectFileWriter().write(project, &document));

        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // Runs in this process, with its output and errors caught in strings.
        const int exitCode = processProjectFile(project, outStream, errStream);
        if (!error.isEmpty()) {
            QCOMPARE(exitCode, 10);
            // Only the start is compared, as more text may follow. After an error there is no
            // output to load, so the loop goes on to the other exporter.
            QVERIFY2(err.startsWith(error), qPrintable(err));
            continue;
        }
        QCOMPARE(exitCode, 0);
        // An exact match: the rows without a warning must leave the error stream empty.
        QCOMPARE(err, warning);

        QJsonArray pieces;
        int published = 0;
        if (folder.startsWith("box2d")) {
            const QJsonObject root = readJson(output);
            const double ptm = root.value("ptmRatio").toDouble();
            const QJsonArray fixtures = root.value("bodies").toArray().at(0).toObject().value("fixtures").toArray();
            QCOMPARE(fixtures.size(), 2);
            b2World world(b2Vec2(0, -10));
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            b2Body *created = world.CreateBody(&definition);
            for (const QJsonValue &fixture : fixtures) {
                for (const QJsonValue &piece : fixture.toObject().value("polygons").toArray()) {
                    // Asked before Set(), so that a bad piece fails with its reason and not with
                    // an assertion inside Box2D.
                    QCOMPARE(box2dRefusal(piece.toArray(), ptm), QString());
                    const std::vector<b2Vec2> vertices = box2dVertices(piece.toArray(), ptm);
                    b2PolygonShape shape;
                    shape.Set(vertices.data(), int32(vertices.size()));
                    created->CreateFixture(&shape, 1.0f);
                    ++published;
                }
            }
            for (int step = 0; step < 30; ++step)
                world.Step(1.0f / 60.0f, 8, 3);
            QVERIFY(created->GetMass() > 0);
            QVERIFY(std::isfinite(created->GetPosition().x) && created->GetPosition().y < 0);
            // Index 1 is the outline under test; index 0 is the strip.
            pieces = fixtures.at(1).toObject().value("polygons").toArray();
        } else {
            const QJsonObject index = readJson(output + "/index.json");
            const QJsonObject bodyFile =
                readJson(output + "/" + index.value("bodies").toArray().at(0).toObject().value("file").toString());
            const QJsonArray shapes = bodyFile.value("shapes").toArray();
            QCOMPARE(shapes.size(), 2);
            cpSpace *space = cpSpaceNew();
            cpSpaceSetGravity(space, cpv(0, -100));
            cpBody *created = cpSpaceAddBody(space, cpBodyNew(0, 0));
            std::vector<cpShape *> made;
            for (const QJsonValue &shape : shapes) {
                for (const QJsonValue &piece : shape.toObject().value("polygons").toArray()) {
                    // The same order as for Box2D: first the reason for a refusal, then the shape.
                    QCOMPARE(chipmunkRefusal(piece.toArray()), QString());
                    std::vector<cpVect> vertices;
                    for (const QJsonValue &point : piece.toArray())
                        vertices.push_back(cpv(point.toObject().value("x").toDouble(), point.toObject().value("y").toDouble()));
                    cpShape *poly = cpPolyShapeNew(created, int(vertices.size()), vertices.data(), cpTransformIdentity, 0);
                    cpShapeSetDensity(poly, 1.0);
                    cpSpaceAddShape(space, poly);
                    made.push_back(poly);
                    ++published;
                }
            }
            for (int step = 0; step < 30; ++step)
                cpSpaceStep(space, 1.0 / 60.0);
            QVERIFY(cpBodyGetMass(created) > 0);
            QVERIFY(std::isfinite(cpBodyGetPosition(created).x) && cpBodyGetPosition(created).y < 0);
            pieces = shapes.at(1).toObject().value("polygons").toArray();
            // Shapes first, then the body, then the space, as in chipmunk().
            for (cpShape *shape : made) {
                cpSpaceRemoveShape(space, shape);
                cpShapeFree(shape);
            }
            cpSpaceRemoveBody(space, created);
            cpBodyFree(created);
            cpSpaceFree(space);
        }
        QVERIFY(published >= 1);
        // Pieces are missing exactly when a warning is expected: a flat outline must not get any,
        // and a sound one must not lose them silently.
        QCOMPARE(pieces.isEmpty(), !warning.isEmpty());
    }
}

namespace {

// The area of a polygon, whichever way it winds. The modulo joins the last point to the first. For
// (10,10), (30,10), (20,30) the terms are -200, 700 and -100, which makes 400 / 2 = 200.
double shoelace(const QJsonArray &points)
{
    double sum = 0;
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject p = points.at(i).toObject();
        const QJsonObject q = points.at((i + 1) % points.size()).toObject();
        sum += p.value("x").toDouble() * q.value("y").toDouble() - q.value("x").toDouble() * p.value("y").toDouble();
    }
    return std::fabs(sum) / 2;
}

// A band winding outwards three times, its inner edge coming back the same way.
QPolygonF spiral(int count, double width)
{
    const int half = count / 2;
    QPolygonF outer, inner;
    for (int i = 0; i < half; ++i) {
        const double t = double(i) / (half - 1);
        const double angle = 6 * M_PI * t;
        const double radius = 20 + 180 * t;
        outer.append(QPointF(400 + (radius + width) * std::cos(angle), 400 + (radius + width) * std::sin(angle)));
        inner.prepend(QPointF(400 + radius * std::cos(angle), 400 + radius * std::sin(angle)));
    }
    return outer + inner;
}

// Vertices at seeded random distances between inner and outer from the centre; without a seed,
// at inner and outer in turn.
QPolygonF star(int count, double inner, double outer, quint32 seed = 0)
{
    QRandomGenerator random(seed);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = seed ? inner + random.bounded(outer - inner) : (i % 2 ? inner : outer);
        result.append(QPointF(400 + radius * std::cos(angle), 400 + radius * std::sin(angle)));
    }
    return result;
}

} // namespace

// The weld distance of 0.0025 m is 0.08 pixel at 32 pixels per metre. The last star has 500
// vertices at radius 5, about 2π * 5 / 500 = 0.063 pixel apart, so neighbouring ones merge and
// most of the shape is lost.
void TestPhysicsEngines::fineOutlines_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<double>("least");   // share of the outline the published pieces cover
    QTest::addColumn<bool>("warned");    // whether --process says what the engine cannot hold

    QTest::newRow("spiral 1000") << spiral(1000, 25) << 0.999 << false;
    QTest::newRow("spiral 5000") << spiral(5000, 25) << 0.99 << false;
    QTest::newRow("narrow spiral 5000") << spiral(5000, 3) << 0.99 << false;
    QTest::newRow("thin star 800") << star(800, 15, 150, 8) << 0.999 << false;
    // Far finer than a pixel, or large and smooth: the weld costs a fraction of a pixel, no part
    // of the shape, and nothing is said.
    QTest::newRow("dense circle 100000") << star(100000, 9, 9) << 0.999 << false;
    // Neighbours are about 0.12 pixel apart, just beyond the weld distance, but each corner is so
    // blunt that the points are almost on a straight line.
    QTest::newRow("large circle 20000") << star(20000, 380, 380) << 0.999 << false;
    // The random radii give spikes of very different lengths, and neighbouring rays are only
    // 0.0075 pixel apart even at a radius of 24.
    QTest::newRow("thin star 20000") << star(20000, 15, 150, 200) << 0.99 << true;
    // Finer than the engine can hold: its spikes are narrower than the weld distance at their
    // base; it keeps what the engine can hold, with the warning.
    QTest::newRow("star with inner radius 5") << star(1000, 5, 150) << 0.03 << true;
}

// Dense and thin outlines published with --process for Box2D and Chipmunk: every piece loads as
// it is, they cover the outline but for what the warning says is lost, and the bodies fall.
void TestPhysicsEngines::fineOutlines()
{
    QFETCH(QPolygonF, outline);
    QFETCH(double, least);
    QFETCH(bool, warned);
    QStandardPaths::setTestModeEnabled(true);

    for (const QString folder : {"box2d-json", "chipmunk-json"}) {
        Exporter *registered = registeredBuiltIn(folder);
        QVERIFY(registered);
        ElementListModel document;
        document.setExporter(registered);
        const QString output = m_dir.filePath("fine/" + folder + (folder.startsWith("box2d") ? ".json" : ""));
        document.setExportFileName(output);
        Element *body = addBody(document, "fine", QSize(800, 800), QPointF(400, 400));
        addPolygon(body, outline);
        const QString project = m_dir.filePath("fine/" + folder + ".okr");
        QVERIFY(QDir().mkpath(m_dir.filePath("fine")));
        QVERIFY(ProjectFileWriter().write(project, &document));

        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // A warning about lost parts does not change the exit code.
        QCOMPARE(processProjectFile(project, outStream, errStream), 0);

        QJsonArray hull;
        QJsonArray pieces;
        if (folder.startsWith("box2d")) {
            const QJsonObject root = readJson(output);
            const double ptm = root.value("ptmRatio").toDouble();
            const QJsonObject fixture =
                root.value("bodies").toArray().at(0).toObject().value("fixtures").toArray().at(0).toObject();
            hull = fixture.value("hull").toArray();
            pieces = fixture.value("polygons").toArray();
            b2World world(b2Vec2(0, -10));
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            b2Body *created = world.CreateBody(&definition);
            for (const QJsonValue &piece : pieces) {
                QCOMPARE(box2dRefusal(piece.toArray(), ptm), QString());
                const std::vector<b2Vec2> vertices = box2dVertices(piece.toArray(), ptm);
                b2PolygonShape shape;
                shape.Set(vertices.data(), int32(vertices.size()));
                created->CreateFixture(&shape, 1.0f);
            }
            // A sixth of a second is enough to see the body move: it falls about 0.14 m.
            for (int step = 0; step < 10; ++step)
                world.Step(1.0f / 60.0f, 8, 3);
            QVERIFY(created->GetMass() > 0);
            QVERIFY(std::isfinite(created->GetPosition().x) && created->GetPosition().y < 0);
        } else {
            const QJsonObject index = readJson(output + "/index.json");
            const QJsonObject bodyFile =
                readJson(output + "/" + index.value("bodies").toArray().at(0).toObject().value("file").toString());
            const QJsonObject shape = bodyFile.value("shapes").toArray().at(0).toObject();
            pieces = shape.value("polygons").toArray();
            // Each piece is checked on its own here, without a space.
            for (const QJsonValue &piece : pieces)
                QCOMPARE(chipmunkRefusal(piece.toArray()), QString());
        }
        QVERIFY(!pieces.isEmpty());
        double covered = 0;
        for (const QJsonValue &piece : pieces) {
            // Eight is Box2D's usual limit for a polygon, and it is asked of the Chipmunk pieces
            // too.
            QVERIFY(piece.toArray().size() <= 8);
            covered += shoelace(piece.toArray());
        }
        // The same sum as in shoelace(), for the outline as it was drawn. Published coordinates
        // are in pixels too, so the two areas can be compared directly.
        double area = 0;
        for (int i = 0; i < outline.size(); ++i) {
            const QPointF &p = outline[i];
            const QPointF &q = outline[(i + 1) % outline.size()];
            area += p.x() * q.y() - q.x() * p.y();
        }
        area = std::fabs(area) / 2;
        // The share is a lower bound: for the circle of radius 9, with an area of about 254.5, the
        // pieces must add up to at least 254.2.
        QVERIFY2(covered >= least * area, qPrintable(QStringLiteral("%1 % covered").arg(100 * covered / area)));

        if (!warned) {
            QCOMPARE(err, QString());
            continue;
        }
        // The warning names the body and fixture and what is lost, as the pieces show it.
        static const QRegularExpression pattern(
            "^WARNING: body \"fine\", fixture 1: the convex pieces leave out ([0-9.e+-]+) px² \\(([0-9.e+-]+) % of the "
            "outline\\), parts finer than the physics engine can hold\n$");
        const QRegularExpressionMatch match = pattern.match(err);
        QVERIFY2(match.hasMatch(), qPrintable(err));
        // The first number is the lost area in square pixels, the second its share of the outline
        // in percent.
        const double lost = match.captured(1).toDouble();
        // The loss named may be smaller than what the pieces leave out, but not larger, apart from
        // 1 % and 0.01 for rounding in the text: with 200 left out, up to 202.01 passes.
        QVERIFY2(lost > 0 && lost <= (area - covered) * 1.01 + 0.01,
                 qPrintable(QStringLiteral("%1 lost, %2 left out").arg(lost).arg(area - covered)));
        // Both numbers must agree. A loss of 50 from an area of 1000 is 5 %, and the text may
        // differ from that by 0.05 + 0.01 = 0.06.
        QVERIFY(std::fabs(match.captured(2).toDouble() - 100 * lost / area) <= 0.01 * 100 * lost / area + 0.01);
    }
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here.
QTEST_MAIN(TestPhysicsEngines)
#include "tst_physicsengines.moc"
