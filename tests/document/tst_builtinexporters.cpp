/*
 * Checks the shipped exporter templates in two ways, with one data row per exporter folder. The
 * render test feeds a hand-made data tree straight to Grantlee and parses the text as JSON or XML,
 * which isolates the template from the publisher. The winding test goes the whole way instead: it
 * builds a document, publishes it into a temporary directory, reads the file back and checks the
 * sign of the area of the pieces. Both load the exporter from the source tree.
 */
#include "exporter.h"
#include "exporterparameter.h"
#include "publisher.h"
#include "testsupportpublish.h"

#include <grantlee_templates.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Renders each shipped template over data shaped like a real publish, so a template that a
// game could not load (broken JSON, unescaped names, wrong file markers) fails here.
class TestBuiltInExporters : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void publishedWinding_data();
    void publishedWinding();
};

namespace {

// Holds what each output has to cope with: quotes and a backslash for JSON, angle brackets and an
// ampersand for XML, and "../" for templates that build file names from body names.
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

// Call this before inserting explicit values: insert() replaces an existing key, so whatever comes
// later wins over the default.
void addDefaults(QVariantMap &map, const QList<ExporterParameter *> &parameters)
{
    for (const ExporterParameter *parameter : parameters)
        map.insert(parameter->name, parameter->defaultValue);
}

// Builds the tree the templates read: exporter parameters at the root, then the bodies with their
// fixtures. The tricky body comes first, and the checks in render() rely on that by looking at
// index 0. The second body has no fixtures, so loops and separators also meet an empty list.
QVariantMap templateData(const Exporter &exporter)
{
    QVariantMap root;
    addDefaults(root, exporter.globalParameters());
    // Bitfield parameters get a list of names instead of a default; the quotes in the second entry
    // test escaping again, and render() reads that entry back from "layers".
    for (const ExporterParameter *parameter : exporter.bitfieldParameters())
        root.insert(parameter->name, QStringList({"player", "wall \"solid\""}));

    QVariantList bodies;
    for (const QString &name : {trickyName, QStringLiteral("empty")}) {
        QVariantMap body;
        addDefaults(body, exporter.bodyParameters());
        body.insert("name", name);
        // The relative and absolute anchors agree with the size below: 0.5 * 100 = 50 and 0.25 *
        // 50 = 12.5.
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
            // The two triangles split the 20 x 10 hull along its diagonal from (-10, -5) to (10,
            // 5), so a template has to separate several pieces within one fixture.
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
        body.insert("fixtures", fixtures);
        bodies << body;
    }
    root.insert("bodies", bodies);
    return root;
}

// The publisher's split at "--- name ---" lines; text before the first marker is dropped.
QMap<QString, QString> splitFiles(const QString &text)
{
    // Matched against one line at a time, so a marker counts only when it fills its whole line; a
    // stray space or character around it makes it ordinary text.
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

    Grantlee::Engine engine;
    auto loader = QSharedPointer<Grantlee::FileSystemTemplateLoader>::create();
    // With the exporter's folder as template directory, the bare templateName() is enough to find
    // the template.
    loader->setTemplateDirs({exporter->folder()});
    engine.addTemplateLoader(loader);
    // Tags and filters are looked up in plugins, so both the exporter's own folder and the
    // application's plugin folder have to be known before the template is loaded.
    engine.addPluginPath(exporter->folder());
    engine.addPluginPath(QStringLiteral(OSTREL_RESOURCES_DIR "/../PlugIns"));
    // Drops the line left behind by a template tag that stands alone on it, which would otherwise
    // add blank lines to the output.
    engine.setSmartTrimEnabled(true);

    Grantlee::Template tmpl = engine.loadByName(exporter->templateName());
    // Syntax errors and unknown tags show up here, after loading; errors that arise while
    // rendering are caught by the second check below.
    QVERIFY2(!tmpl->error(), qPrintable(tmpl->errorString()));
    const QVariantMap data = templateData(*exporter);
    Grantlee::Context context;
    // The whole root map is reachable as "global", and the bodies are offered a second time under
    // their own name for templates that loop over them directly.
    context.insert("global", data);
    context.insert("bodies", data.value("bodies"));
    QString text;
    QTextStream stream(&text);
    Grantlee::OutputStream output(&stream);
    tmpl->render(&output, &context);
    QVERIFY2(!tmpl->error(), qPrintable(tmpl->errorString()));

    QMap<QString, QString> files;
    if (exporter->multiFileMode()) {
        files = splitFiles(text);
        // Since the map is keyed by file name, two bodies that were given the same name would also
        // make this count too low.
        QCOMPARE(files.size(), 3); // an index and one file per body
        // The first body's name contains both ".." and a backslash, so this holds only if the
        // template cleans names before using them in a marker.
        for (const QString &name : files.keys())
            QVERIFY2(!name.contains("..") && !name.contains('\\'), qPrintable(name));
    } else {
        files.insert("single", text);
    }

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QByteArray bytes = it.value().toUtf8();
        if (exporter->fileExtension() == QLatin1String("json")) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(it.key() + ": " + error.errorString() + " at "
                                + QString::number(error.offset) + "\n" + it.value()));
            const QJsonObject root = document.object();
            QVERIFY(root.value("format").toString().startsWith("ostrel-"));
            // Applies to a root that lists both bodies in full; other files, such as those for a
            // single body, skip the name check.
            if (root.contains("bodies") && root.value("bodies").toArray().size() == 2) {
                QCOMPARE(root.value("bodies").toArray().at(0).toObject().value("name").toString(),
                         trickyName);
            }
            // Booleans are JSON literals with the parameter's value (all these default to false).
            const QJsonObject bodyFile = root.contains("shapes") ? root
                : root.value("bodies").toArray().at(0).toObject();
            // A file with neither "shapes" nor "bodies" gives an empty object here, because at(0)
            // on an empty array is undefined. These checks and the loop below then have nothing to
            // look at.
            if (bodyFile.contains("fixedRotation"))
                QCOMPARE(bodyFile.value("fixedRotation"), QJsonValue(false));
            for (const QString list : {"fixtures", "shapes"}) {
                for (const QJsonValue fixture : bodyFile.value(list).toArray()) {
                    const QJsonObject object = fixture.toObject();
                    // Templates name the flag differently. If an object has neither name, the
                    // value is undefined, which is not equal to false, so the check fails.
                    QCOMPARE(object.value(object.contains("sensor") ? "sensor" : "isSensor"), QJsonValue(false));
                }
            }
            if (root.contains("layers"))
                QCOMPARE(root.value("layers").toArray().at(1).toString(), QString("wall \"solid\""));
            if (root.contains("collisionBits"))
                QCOMPARE(root.value("collisionBits").toArray().size(), 2);
        } else {
            QDomDocument document;
            QString message;
            QVERIFY2(document.setContent(bytes, &message), qPrintable(message + "\n" + it.value()));
            // The first body element is the tricky one, as in templateData().
            const QDomElement body = document.documentElement().firstChildElement("body");
            QCOMPARE(body.attribute("name"), trickyName);
            QCOMPARE(body.attribute("dynamic"), QString("true"));
            QCOMPARE(body.firstChildElement("fixture").attribute("isSensor"), QString("false"));
            // Counts descendants at any depth: the two triangles of the one polygon fixture.
            QCOMPARE(body.elementsByTagName("polygon").size(), 2);
            QCOMPARE(body.elementsByTagName("circle").at(0).toElement().attribute("radius"), QString("12.5"));
        }
    }
    // Looks at the unsplit text, where 12.5 can come from the circle's radius or from the first
    // body's absolute anchor.
    QVERIFY(text.contains("12.5"));
}

void TestBuiltInExporters::publishedWinding_data()
{
    // Twice the shoelace sum of every published piece, in the file's own coordinates, has the
    // sign the exporter's notes promise.
    QTest::addColumn<QString>("folder");
    // Path below the temporary directory of the file to read back. For a multi-file exporter it
    // lies inside the "out" folder that is published.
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

    // Declared before the document, which is handed a bare pointer to it, so the exporter is
    // destroyed after the document.
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + folder);
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = publish::addBody(document, "crate", QSize(40, 40), QPointF(20, 20));
    // An L shape with its inner corner at (10, 10): being concave, it cannot be published as one
    // convex piece. Twice its shoelace sum is -1000 in the order given, for an area of 500. Every
    // row starts from these same points, so the differing signs expected have to come from
    // publishing.
    publish::addPolygon(body, QPolygonF({{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}}));

    QTemporaryDir dir;
    // A multi-file exporter is given a folder to publish into, a single-file one the path of the
    // file itself.
    const QString output = dir.filePath(exporter->multiFileMode() ? "out" : file);
    publishProject(output, document);
    QFile published(dir.filePath(file));
    QVERIFY(published.open(QIODevice::ReadOnly));
    const QByteArray bytes = published.readAll();

    // Both formats are reduced to lists of x/y maps, so one area check serves all rows.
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
            for (QDomElement point = polygons.at(i).firstChildElement("point"); !point.isNull();
                 point = point.nextSiblingElement("point"))
                points << QVariantMap({{"x", point.attribute("x").toDouble()}, {"y", point.attribute("y").toDouble()}});
            pieces << points;
        }
    }
    // Shows that the shape was split, and keeps the loop below from passing on an empty list.
    QVERIFY(pieces.size() >= 2);
    // Each piece is checked alone, since a sum over all of them could hide one that is wound the
    // wrong way.
    for (const QVariantList &piece : pieces)
        QCOMPARE(publish::doubleArea(piece) > 0, positive);
}

// Nothing here needs a window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBuiltInExporters)
#include "tst_builtinexporters.moc"
