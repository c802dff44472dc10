/*
 * Checks the shipped exporters at two depths. One test hands made-up template data straight to the
 * engine and parses the text that comes back; the other two build a document in code, publish it
 * into a temporary folder and examine the files: the winding of the polygon pieces, and a hash
 * over file names and bytes. The loaded exporter steers the helpers, since its parameter lists
 * decide which values are stored and its multi-file mode where the output is looked for. The
 * hashed project is built in a fixed order, so reordering the calls of its helpers changes the
 * published bytes.
 */
#include "exporter.h"
#include "exporterparameter.h"
#include "publisher.h"
#include "testsupportengine.h"
#include "testsupportpublish.h"

#include <grantlee_templates.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDomDocument>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Renders each shipped template over data shaped like a real publish, so a template that a
// game could not load (broken JSON, unescaped names, wrong file markers) fails here.
class TestBuiltInExporters : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the _data slot fills the table, then the slot without the
    // suffix runs once for each row. Renaming one of a pair without the other leaves the test
    // without its rows.
    void render_data();
    void render();
    void publishedWinding_data();
    void publishedWinding();
    void publishedBytes_data();
    void publishedBytes();
};

namespace {

// Quotes, an apostrophe, markup characters, a parent-folder step and a backslash in one name, so
// JSON escaping, XML escaping and the making of file names are all put to work. render() compares
// parsed names with it, so escaping has to be lossless.
const QString trickyName = QStringLiteral("crate \"big\" <&> 'x' ../up\\side");

QVariantMap point(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

QVariantList points(std::initializer_list<QPointF> list)
{
    QVariantList result;
    for (const QPointF &p : list)
        result << point(p.x(), p.y());
    return result;
}

// Inserting replaces a value already under the same key. Callers therefore put in the defaults
// first and the fixed entries, such as name or size, afterwards, so that the fixed entries win.
void addDefaults(QVariantMap &map, const QList<ExporterParameter *> &parameters)
{
    for (const ExporterParameter *parameter : parameters)
        map.insert(parameter->name, parameter->defaultValue);
}

// Builds the data by hand instead of from a document, so render() can compare the parsed output
// with numbers written here. The first body has both kinds of fixture; the second has none, which
// takes the templates through an empty list.
QVariantMap templateData(const Exporter &exporter)
{
    QVariantMap root;
    addDefaults(root, exporter.globalParameters());
    for (const ExporterParameter *parameter : exporter.bitfieldParameters())
        root.insert(parameter->name, QStringList({"player", "wall \"solid\""}));

    QVariantList bodies;
    for (const QString &name : {trickyName, QStringLiteral("empty")}) {
        QVariantMap body;
        addDefaults(body, exporter.bodyParameters());
        body.insert("name", name);
        body.insert("anchorPointRel", point(0.5, 0.25));
        body.insert("anchorPointAbs", point(50, 12.5));
        body.insert("size", QVariantMap({{"width", 100}, {"height", 50}}));
        QVariantList fixtures;
        if (name != QLatin1String("empty")) {
            QVariantMap polygon;
            addDefaults(polygon, exporter.fixtureParameters());
            polygon.insert("isCircle", false);
            polygon.insert("isPolygon", true);
            polygon.insert("type", "POLYGON");
            // The two triangles share the diagonal of a 20 by 10 rectangle. Each has a doubled
            // shoelace sum of 200, together 400, twice the area of the hull below. The XML check
            // in render() counts on exactly two pieces.
            const QVariantList a = points({{-10, -5}, {10, -5}, {10, 5}});
            const QVariantList b = points({{-10, -5}, {10, 5}, {-10, 5}});
            polygon.insert("polygons", QVariantList({a, b}));
            polygon.insert("hull", points({{-10, -5}, {10, -5}, {10, 5}, {-10, 5}}));
            fixtures << polygon;

            QVariantMap circle;
            addDefaults(circle, exporter.fixtureParameters());
            circle.insert("isCircle", true);
            circle.insert("isPolygon", false);
            circle.insert("type", "CIRCLE");
            circle.insert("center", point(1.5, -2));
            circle.insert("radius", 12.5);
            fixtures << circle;
        }
        // Stands outside the condition, so the body named empty still carries the key, with an
        // empty list as its value.
        body.insert("fixtures", fixtures);
        bodies << body;
    }
    root.insert("bodies", bodies);
    return root;
}

// The publisher's split at "--- name ---" lines; text before the first marker is dropped.
QMap<QString, QString> splitFiles(const QString &text)
{
    // Matches a whole line with at least one character between the dashes. For "--- a ---\nx\n"
    // the split yields the lines "--- a ---", "x" and "", so the entry a holds "x\n\n", one line
    // break more than the text had. Two markers with the same name would fill one entry, and the
    // file count in render() would then fall short.
    static const QRegularExpression marker(QStringLiteral("^--- (.+) ---$"));
    QMap<QString, QString> files;
    QString current;
    for (const QString &line : text.split('\n')) {
        const QRegularExpressionMatch match = marker.match(line);
        if (match.hasMatch())
            current = match.captured(1);
        else if (!current.isEmpty())
            files[current] += line + '\n';
    }
    return files;
}

// Stored values for every parameter, by its type, so each exporter publishes values of its own
// kinds: doubles and floats with long, tiny, huge and negative texts, negative and large integers,
// both booleans, text that needs escaping, the last enum entry.
void storeValues(GenericDataProvider &store, const QList<ExporterParameter *> &parameters, int seed)
{
    // The entries made from 0.1f and 37.5f stay single-precision inside the variant while the
    // others are doubles, so both number types reach the published text.
    static const QVariantList numbers = {QVariant(0.1f), 1.0 / 3.0, -2.75, 1e-7, 1.5e20, 123456789.125,
                                         QVariant(37.5f), 0.0, 1e16, -0.004};
    // The index is raised before its first use. With seed 0 the first parameter gets index 1, and
    // a float there takes 1.0 / 3.0; the fourth gets index 4 and keeps its default. Another seed
    // shifts both the values and the gaps.
    int index = seed;
    for (const ExporterParameter *parameter : parameters) {
        ++index;
        const QString &type = parameter->type;
        if (index % 5 == 4)
            continue; // left at the default
        // The integers are chosen for their range: 4000000000 lies above 2147483647 and 0x8001
        // above 32767, so a detour through a signed type of the same width would change the
        // digits. An enum without entries matches no branch and keeps its default.
        if (type == QLatin1String("float"))
            store.setValueDirect(parameter->name, numbers.at(index % numbers.size()));
        else if (type == QLatin1String("int"))
            store.setValueDirect(parameter->name, -3 - index);
        else if (type == QLatin1String("uint"))
            store.setValueDirect(parameter->name, 4000000000u + uint(index));
        else if (type == QLatin1String("uint16"))
            store.setValueDirect(parameter->name, 0x8001 + index);
        else if (type == QLatin1String("bool"))
            store.setValueDirect(parameter->name, index % 2 == 0);
        else if (type == QLatin1String("string"))
            store.setValueDirect(parameter->name, QStringLiteral("say \"hi\" <%1> & \\ \u00e9\n").arg(index));
        else if (type == QLatin1String("enum") && !parameter->enumValues.isEmpty())
            store.setValueDirect(parameter->name, parameter->enumValues.last().first);
        else if (type == QLatin1String("bitfield"))
            store.setValueDirect(parameter->name, QStringList({"ground", "h\u00e9ro \"1\"", "<wall>"}));
    }
}

// Returns the path it was given, so a call can stand directly in an Element's argument list. The
// suffix of the path selects the image format when saving.
QString paintedImage(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(color);
    painter.drawEllipse(QRect(QPoint(1, 1), size - QSize(2, 2)));
    // The painter has to let go of the image before it is saved, so that all drawing is done by
    // then.
    painter.end();
    image.save(path);
    return path;
}

// Ordinary shapes in every form a project holds: bodies on PNG, BMP and JPG sprites (one with two
// images), one without an image, concave and convex polygons with fractional vertices, circles,
// parameter values at all three levels.
void fillProject(ElementListModel &document, const QString &imageFolder)
{
    // The exporter is dereferenced at once, so the document must have been given one before this
    // call.
    const Exporter &exporter = *document.exporter();
    storeValues(document, exporter.globalParameters() + exporter.bitfieldParameters(), 0);

    auto *hero = new Element(&document, QStringLiteral("hero \"one\" <&> \u00fc\u7cbe"),
                             paintedImage(imageFolder + "/hero-a.png", QSize(64, 48), Qt::red));
    hero->addImageFileDirect(paintedImage(imageFolder + "/hero-b.png", QSize(70, 50), Qt::blue));
    hero->setAnchorPointAbs(QPointF(21.5, 17.125));
    document.appendRow(hero);
    auto *crate = new Element(&document, QStringLiteral("Crate_02 - big"),
                              paintedImage(imageFolder + "/crate.bmp", QSize(33, 90), Qt::green));
    // The crate is given no anchor here, so the recorded bytes also cover the one an Element has
    // without a call to set it.
    document.appendRow(crate);
    auto *rock = new Element(&document, QStringLiteral("rock"),
                             paintedImage(imageFolder + "/rock.jpg", QSize(40, 41), Qt::gray));
    rock->setAnchorPointAbs(QPointF(13.3333, 40.9));
    document.appendRow(rock);
    Element *empty = publish::addBody(document, QStringLiteral("no image"), QSize(10, 7), QPointF(5, 3.5));

    // Each store gets the next seed, so two fixtures with the same parameters hold different
    // values. The four bodies take seeds 1 to 4, the hero's fixtures 5 to 7, the crate's 8 to 10,
    // and the last three 11 to 13. A store added in between shifts all later ones and with them
    // the hashes.
    int seed = 1;
    const auto values = [&](GenericDataProvider &store, const QList<ExporterParameter *> &parameters) {
        storeValues(store, parameters, seed++);
    };
    for (Element *body : {hero, crate, rock, empty})
        values(*body, exporter.bodyParameters());
    for (Element *body : {hero, crate}) {
        // An L with its inner corner at (10.3, 10.1); the five-cornered shape further down has its
        // notch at (46, 12.7). Both reach the published file in pieces. On the crate, whose image
        // is 33 pixels wide, x values up to 60.2 also cover points outside the image.
        values(*publish::addPolygon(body, QPolygonF({{0.5, 0.25}, {30.75, 0.25}, {30.75, 10.1}, {10.3, 10.1},
                                                     {10.3, 40.6}, {0.5, 40.6}})),
               exporter.fixtureParameters());
        values(*publish::addCircle(body, QPointF(12.25, 30.5), 7.125), exporter.fixtureParameters());
        values(*publish::addPolygon(body, QPolygonF({{40, 2}, {60.2, 8.9}, {52.5, 30}, {46, 12.7}, {33.1, 25}})),
               exporter.fixtureParameters());
    }
    // A star of 14 vertices needs several pieces; a circle barely larger than a point.
    QPolygonF star;
    // Seven tips at radius 19.5 alternate with seven notches at 8.25, a seventh of a half turn
    // apart. The first vertex is (39.5, 20.5), the second about (27.43, 24.08).
    for (int i = 0; i < 14; ++i) {
        const double radius = i % 2 == 0 ? 19.5 : 8.25;
        star << QPointF(20 + radius * std::cos(i * M_PI / 7), 20.5 + radius * std::sin(i * M_PI / 7));
    }
    values(*publish::addPolygon(rock, star), exporter.fixtureParameters());
    values(*publish::addCircle(rock, QPointF(-3, 0), 0.001), exporter.fixtureParameters());
    values(*publish::addPolygon(empty, QPolygonF({{1, 1}, {9, 1}, {9, 6}})), exporter.fixtureParameters());
}

} // namespace

void TestBuiltInExporters::render_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("box2d-json") << "box2d-json";
    QTest::newRow("chipmunk-json") << "chipmunk-json";
    QTest::newRow("generic-json") << "generic-json";
    QTest::newRow("generic-xml") << "generic-xml";
}

void TestBuiltInExporters::render()
{
    QFETCH(QString, folder);
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);

    // No document and no publish is involved, so a failure here comes from the template, the
    // engine's set-up or the data built above.
    const publish::PlainRender rendered = publish::renderPlainly(exporter->folder(), exporter->templateName(),
                                                                 {QStringLiteral(OSTREL_RESOURCES_DIR "/../PlugIns")},
                                                                 templateData(*exporter));
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
    const QString &text = rendered.text;

    QMap<QString, QString> files;
    if (exporter->multiFileMode()) {
        files = splitFiles(text);
        QCOMPARE(files.size(), 3); // an index and one file per body
        // The name of the first body contains both "..", and a backslash, so the template has to
        // clean it before using it in a file name.
        for (const QString &name : files.keys())
            QVERIFY2(!name.contains("..") && !name.contains('\\'), qPrintable(name));
    } else {
        files.insert("single", text);
    }

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The parsers get UTF-8 bytes, and the offset in the JSON message below counts in those
        // bytes.
        const QByteArray bytes = it.value().toUtf8();
        if (exporter->fileExtension() == QLatin1String("json")) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(it.key() + ": " + error.errorString() + " at "
                                + QString::number(error.offset) + "\n" + it.value()));
            const QJsonObject root = document.object();
            QVERIFY(root.value("format").toString().startsWith("ostrel-"));
            if (root.contains("bodies") && root.value("bodies").toArray().size() == 2) {
                QCOMPARE(root.value("bodies").toArray().at(0).toObject().value("name").toString(),
                         trickyName);
            }
            // Booleans are JSON literals with the parameter's value (all these default to false).
            const QJsonObject bodyFile = root.contains("shapes") ? root
                : root.value("bodies").toArray().at(0).toObject();
            // A value that is not an object converts to an empty object. For a root whose bodies
            // are not objects this check and the fixture loop below find nothing to compare.
            if (bodyFile.contains("fixedRotation"))
                QCOMPARE(bodyFile.value("fixedRotation"), QJsonValue(false));
            for (const QString list : {"fixtures", "shapes"}) {
                for (const QJsonValue fixture : bodyFile.value(list).toArray()) {
                    const QJsonObject object = fixture.toObject();
                    // A flag missing under both names gives an undefined value, which differs from
                    // false, so leaving it out fails too.
                    QCOMPARE(object.value(object.contains("sensor") ? "sensor" : "isSensor"), QJsonValue(false));
                }
            }
            // Index 1 is the second of the two names templateData stores for a bitfield, the one
            // with quotes in it.
            if (root.contains("layers"))
                QCOMPARE(root.value("layers").toArray().at(1).toString(), QString("wall \"solid\""));
            if (root.contains("collisionBits"))
                QCOMPARE(root.value("collisionBits").toArray().size(), 2);
        } else {
            QDomDocument document;
            QString message;
            QVERIFY2(document.setContent(bytes, &message), qPrintable(message + "\n" + it.value()));
            const QDomElement body = document.documentElement().firstChildElement("body");
            QCOMPARE(body.attribute("name"), trickyName);
            QCOMPARE(body.attribute("dynamic"), QString("true"));
            QCOMPARE(body.firstChildElement("fixture").attribute("isSensor"), QString("false"));
            QCOMPARE(body.elementsByTagName("polygon").size(), 2);
            QCOMPARE(body.elementsByTagName("circle").at(0).toElement().attribute("radius"), QString("12.5"));
        }
    }
    // Holds for all formats: a number written another way, such as 12,5 or 12.50000001, is not
    // enough. The data has 12.5 as the circle's radius and as the y of the absolute anchor.
    QVERIFY(text.contains("12.5"));
}

void TestBuiltInExporters::publishedWinding_data()
{
    // Twice the shoelace sum of every published piece, in the file's own coordinates, has the
    // sign the exporter's notes promise.
    QTest::addColumn<QString>("folder");
    // The path is relative to the temporary folder. For the multi-file exporter it begins with
    // "out", the folder the test publishes into; for the others it is the output file itself.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("positive");
    QTest::newRow("box2d-json") << "box2d-json" << "out.json" << true;
    QTest::newRow("chipmunk-json") << "chipmunk-json" << "out/bodies/1-crate.json" << false;
    QTest::newRow("generic-json") << "generic-json" << "out.json" << false;
    QTest::newRow("generic-xml") << "generic-xml" << "out.xml" << true;
}

void TestBuiltInExporters::publishedWinding()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, positive);

    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = publish::addBody(document, "crate", QSize(40, 40), QPointF(20, 20));
    // An L of area 500, whose doubled sum in the order given is -1000. The inner corner at (10,
    // 10) means that no single convex piece can cover it, so at least two must come out.
    publish::addPolygon(body, QPolygonF({{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}}));

    QTemporaryDir dir;
    const QString output = dir.filePath(exporter->multiFileMode() ? "out" : file);
    publishProject(output, document);
    QFile published(dir.filePath(file));
    QVERIFY(published.open(QIODevice::ReadOnly));
    const QByteArray bytes = published.readAll();

    QList<QVariantList> pieces;
    if (file.endsWith(".json")) {
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        const QJsonObject bodyObject = root.contains("shapes") ? root
            : root.value("bodies").toArray().at(0).toObject();
        const QJsonObject fixture =
            bodyObject.value(root.contains("shapes") ? "shapes" : "fixtures").toArray().at(0).toObject();
        for (const QJsonValue piece : fixture.value("polygons").toArray())
            pieces << piece.toArray().toVariantList();
    } else {
        QDomDocument xml;
        QVERIFY(xml.setContent(bytes));
        const QDomNodeList polygons = xml.elementsByTagName("polygon");
        for (int i = 0; i < polygons.size(); ++i) {
            QVariantList points;
            // Attributes are text, so they are converted into the same maps of doubles that the
            // JSON branch gets, and doubleArea can read both.
            for (QDomElement point = polygons.at(i).firstChildElement("point"); !point.isNull();
                 point = point.nextSiblingElement("point"))
                points << QVariantMap({{"x", point.attribute("x").toDouble()}, {"y", point.attribute("y").toDouble()}});
            pieces << points;
        }
    }
    // Without this check an empty list would pass, because the loop below would have nothing to
    // compare.
    QVERIFY(pieces.size() >= 2);
    for (const QVariantList &piece : pieces)
        QCOMPARE(publish::doubleArea(piece) > 0, positive);
}

void TestBuiltInExporters::publishedBytes_data()
{
    // Recorded from the publisher as it stood when the test was written: any change of the
    // published bytes, a digit, a blank or an escape, shows here.
    QTest::addColumn<QString>("folder");
    // The SHA-256 digest as lower-case hexadecimal digits, the form toHex() returns in the test.
    QTest::addColumn<QByteArray>("hash");
    QTest::newRow("box2d-json") << "box2d-json"
                          << QByteArray("c9ea7c82c6026ba1b4544ef9f8c608930e6d6b1dd1c991682de1eb53cdbd0c2a");
    QTest::newRow("chipmunk-json") << "chipmunk-json"
                          << QByteArray("a868f0a53db602f52cc8a983a384ac66ca433c199c46da1d1b9028bc3f8f13b5");
    QTest::newRow("generic-json") << "generic-json"
                          << QByteArray("2cf269e15f3822a7d3c5c95c9d225468b949ce4eb4226bd0f62962d98f4208b7");
    QTest::newRow("generic-xml") << "generic-xml"
                          << QByteArray("3d7f354eaa7a37ab39e6e80139b4ba00b6e74f6c529f4716c2605055966dc2f7");
}

void TestBuiltInExporters::publishedBytes()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, hash);

    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);
    QTemporaryDir dir;
    ElementListModel document;
    document.setExporter(exporter.get());
    fillProject(document, dir.path());

    const QString output = dir.filePath(exporter->multiFileMode() ? "out" : "out" + exporter->fileSuffix());
    publishProject(output, document);

    // Every published file, its name and its bytes, in name order.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QStringList files;
    if (exporter->multiFileMode()) {
        QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // A directory iterator promises no order, and the digest depends on the order in which
        // files are added.
        files.sort();
    } else {
        files << output;
    }
    for (const QString &path : files) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The path is taken relative to the temporary folder, whose own name differs from run to
        // run. The line break keeps the name apart from the content that follows.
        digest.addData(QDir(dir.path()).relativeFilePath(path).toUtf8() + '\n');
        digest.addData(file.readAll());
    }
    QCOMPARE(digest.result().toHex(), hash);
}

// Starts without a GUI application, which is enough here because the test paints plain shapes on a
// QImage and draws no text.
QTEST_GUILESS_MAIN(TestBuiltInExporters)
#include "tst_builtinexporters.moc"
