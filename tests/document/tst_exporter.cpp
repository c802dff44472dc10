/*
 * Checks how an exporter definition in XML becomes a record of settings and parameters, and which
 * message comes out when it cannot be read. Most tests write a small definition to a new folder,
 * load it and compare what the record reports. The data tables pin defaults for absent or empty
 * elements, the case rules for keywords and the order in which mistakes are reported. The last
 * tests cover files that cannot be read at all: missing, a pipe, cut short, too large or nested
 * too deep.
 */
#include "error.h"
#include "exporter.h"
#include "exporterfixture.h"
#include "exporterparameter.h"
#include "namedpipe.h"

#include <QDomDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace ExporterFixture;

class TestExporter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshRecord();
    void fullDefinition();
    void derivations_data();
    void derivations();
    void fileSuffix_data();
    void fileSuffix();
    void defaultLookups();
    void bitfieldParameters();
    void booleans_data();
    void booleans();
    void keywordsAndOrientation_data();
    void keywordsAndOrientation();
    void aliases_data();
    void aliases();
    void parameterTypes();
    void fixtureAndCollisionGroups();
    void textIsNotTrimmed();
    void numbersIgnoreLocale();
    void errors_data();
    void errors();
    void unreadableFile_data();
    void unreadableFile();
    void malformedFile();
    void sizeAndNestingLimits_data();
    void sizeAndNestingLimits();

private:
    std::unique_ptr<Exporter> load(const QByteArray &xml);
    // The folder written by the latest load call, kept so that a test can compare it with the one
    // the exporter reports.
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_count = 0;
};

// Qt Test calls this before each test function and again for each data row, so no row sees
// another's files.
void TestExporter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs after failed tests as well. The default locale belongs to the whole process, so a test that
// changes it would otherwise affect those after it.
void TestExporter::cleanup()
{
    m_dir.reset();
    QLocale::setDefault(QLocale::c());
}

// Writes the text to a new numbered folder for each call, so a test can load several definitions
// without one replacing another. Errors from the loader pass through to the caller.
std::unique_ptr<Exporter> TestExporter::load(const QByteArray &xml)
{
    m_folder = writeFolder(m_dir->filePath(QStringLiteral("e%1").arg(++m_count)), xml);
    return Exporter::load(m_folder);
}

// Pins the values of a record that was never loaded. They differ from those of a loaded file that
// leaves the same elements out: the relative points are 0.5 here but 0 after a load, and the alias
// list is empty here but holds one empty string after a load.
void TestExporter::freshRecord()
{
    const Exporter exporter;
    QVERIFY(exporter.anchorPointEnabled());
    QCOMPARE(exporter.yAxisDirection(), 1);
    QCOMPARE(exporter.physicsEngine(), 1);
    QCOMPARE(exporter.originType(), 0);
    QCOMPARE(exporter.anchorPointRel(), QPointF(0.5, 0.5));
    QCOMPARE(exporter.originRel(), QPointF(0.5, 0.5));
    QVERIFY(exporter.folder().isEmpty());
    QVERIFY(exporter.name().isEmpty());
    QVERIFY(exporter.displayName().isEmpty());
    QVERIFY(exporter.version().isEmpty());
    QVERIFY(exporter.templateName().isEmpty());
    QVERIFY(exporter.fileExtension().isEmpty());
    QVERIFY(!exporter.multiFileMode());
    QVERIFY(exporter.physicsEngineName().isEmpty());
    QVERIFY(exporter.description().isEmpty());
    QVERIFY(exporter.aliases().isEmpty());
    QVERIFY(exporter.globalParameters().isEmpty());
    QVERIFY(exporter.bodyParameters().isEmpty());
    QVERIFY(exporter.fixtureParameters().isEmpty());
    // No orientation is derived here, although the engine is 1; a loaded file with that engine
    // gets 2.
    QCOMPARE(exporter.polygonOrientation(), 0);
    QVERIFY(exporter.supportsCircles());
    QCOMPARE(exporter.summary(), QString("yaxis: down origin: Anchor"));

    const ExporterParameter parameter;
    QVERIFY(parameter.name.isEmpty() && parameter.type.isEmpty());
    // An invalid QVariant means that no value was given, which is different from a zero.
    QVERIFY(!parameter.minValue.isValid() && !parameter.maxValue.isValid());
    QVERIFY(!parameter.defaultValue.isValid());
    QVERIFY(!parameter.isBitfield);
    QCOMPARE(parameter.bitfieldSize, 0);
    QVERIFY(parameter.enumValues.isEmpty());
}

// Sets nearly every element at once. The keywords are written in mixed case and still recognised,
// and the element with an unknown name is passed over without an error.
void TestExporter::fullDefinition()
{
    const auto exporter = load(R"(<exporter>
  <name>crate-json</name>
  <aliases>crates,old-crates</aliases>
  <displayName>Crate JSON</displayName>
  <description>Bodies as JSON</description>
  <version>1.2</version>
  <template>bodies.json</template>
  <fileExtension>json</fileExtension>
  <multiFileMode>yes</multiFileMode>
  <yAxisDirection>DOWN</yAxisDirection>
  <anchorPoint><enabled>false</enabled><relX>0.25</relX><relY>0.75</relY></anchorPoint>
  <origin><type>Fixed</type><relX>0.1</relX><relY>1</relY></origin>
  <physicsEngine>Chipmunk</physicsEngine>
  <supportsCircles>no</supportsCircles>
  <ignored>whatever</ignored>
</exporter>)");
    QCOMPARE(exporter->folder(), m_folder);
    QCOMPARE(exporter->name(), QString("crate-json"));
    QCOMPARE(exporter->aliases(), QStringList({"crates", "old-crates"}));
    QCOMPARE(exporter->displayName(), QString("Crate JSON"));
    QCOMPARE(exporter->description(), QString("Bodies as JSON"));
    QCOMPARE(exporter->version(), QString("1.2"));
    QCOMPARE(exporter->templateName(), QString("bodies.json"));
    QCOMPARE(exporter->fileExtension(), QString("json"));
    QVERIFY(exporter->multiFileMode());
    QCOMPARE(exporter->yAxisDirection(), 1);
    QVERIFY(!exporter->anchorPointEnabled());
    QCOMPARE(exporter->anchorPointRel(), QPointF(0.25, 0.75));
    QCOMPARE(exporter->originType(), 1);
    // Single precision in the file, widened to double.
    QCOMPARE(exporter->originRel().x(), 0.10000000149011612);
    QCOMPARE(exporter->originRel().y(), 1.0);
    QCOMPARE(exporter->physicsEngine(), 2);
    // The engine's name is kept in lower case, whatever the file wrote.
    QCOMPARE(exporter->physicsEngineName(), QString("chipmunk"));
    // The file gives no orientation, so this 1 (clockwise) follows from the chipmunk engine.
    QCOMPARE(exporter->polygonOrientation(), 1);
    QVERIFY(!exporter->supportsCircles());
}

// The summary is built from the axis and the origin alone: a fixed origin shows its coordinates,
// an anchor origin only the word.
void TestExporter::derivations_data()
{
    QTest::addColumn<QByteArray>("axis");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QString>("summary");

    QTest::newRow("up, anchor") << QByteArray("up") << QByteArray("<type>anchorpoint</type>")
                                << "yaxis: up origin: Anchor";
    QTest::newRow("down, fixed") << QByteArray("down")
                                 << QByteArray("<type>fixed</type><relX>0.5</relX><relY>0</relY>")
                                 << "yaxis: down origin: (0.5,0)";
    // Coordinates left out are read as 0, not as the 0.5 of a record that was never loaded.
    QTest::newRow("fixed, absent rel") << QByteArray("up") << QByteArray("<type>fixed</type>")
                                       << "yaxis: up origin: (0,0)";
    // 0.1 has no exact single-precision form, so the widened value prints with its extra digits;
    // -2.5 has one and prints as written.
    QTest::newRow("fixed, widened") << QByteArray("up")
                                    << QByteArray("<type>fixed</type><relX>0.1</relX><relY>-2.5</relY>")
                                    << "yaxis: up origin: (0.10000000149011612,-2.5)";
    // With an anchor origin the relX in the file has no effect on the summary.
    QTest::newRow("anchor ignores rel") << QByteArray("Down")
                                        << QByteArray("<type>AnchorPoint</type><relX>0.3</relX>")
                                        << "yaxis: down origin: Anchor";
}

void TestExporter::derivations()
{
    QFETCH(QByteArray, axis);
    QFETCH(QByteArray, origin);
    QFETCH(QString, summary);
    const auto exporter = load("<exporter><yAxisDirection>" + axis + "</yAxisDirection><origin>" + origin
                               + "</origin><physicsEngine>generic</physicsEngine></exporter>");
    QCOMPARE(exporter->summary(), summary);
}

// The dot is put in front of whatever the extension is, so an empty or absent one gives a lone
// dot, not an empty suffix. Dots inside the extension stay.
void TestExporter::fileSuffix_data()
{
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("json") << QByteArray("<fileExtension>json</fileExtension>") << ".json";
    QTest::newRow("empty") << QByteArray("<fileExtension></fileExtension>") << ".";
    QTest::newRow("absent") << QByteArray() << ".";
    QTest::newRow("dotted") << QByteArray("<fileExtension>tar.gz</fileExtension>") << ".tar.gz";
}

void TestExporter::fileSuffix()
{
    QFETCH(QByteArray, extension);
    QFETCH(QString, suffix);
    QCOMPARE(load(definition("s", extension))->fileSuffix(), suffix);
}

// Looks defaults up by name within one group. An invalid QVariant stands both for an unknown name
// and for a known parameter without a default, so callers cannot tell the two apart from the
// result.
void TestExporter::defaultLookups()
{
    const auto exporter = load(definition("lookup", R"(
  <global>
    <parameter><name>scale</name><type>float</type><default>2</default></parameter>
    <parameter><name>prefix</name><type>string</type></parameter>
  </global>
  <body>
    <parameter><name>friction</name><type>float</type><default>0.25</default></parameter>
    <parameter><name>friction</name><type>float</type><default>0.75</default></parameter>
    <parameter><name>layer</name><type>int</type></parameter>
    <parameter><name>noDefault</name><type>float</type></parameter>
    <parameter><name>bits</name><type>bitfield</type><size>4</size></parameter>
  </body>
  <fixture>
    <parameter><name>sensor</name><type>bool</type><default>true</default></parameter>
  </fixture>
  <collision>
    <parameter><name>group</name><type>uint16</type><default>3</default></parameter>
  </collision>)"));

    QCOMPARE(exporter->globalParameterDefault("scale"), QVariant(2.0f));
    QCOMPARE(exporter->globalParameterDefault("prefix"), QVariant(QString("")));
    // Checked apart from the comparison above, because an empty string as default has to differ
    // from having none.
    QVERIFY(exporter->globalParameterDefault("prefix").isValid());
    // Each lookup stays in its own group; friction is known to bodies only.
    QVERIFY(!exporter->globalParameterDefault("friction").isValid());
    // Two parameters share this name, and the first one wins.
    QCOMPARE(exporter->bodyParameterDefault("friction"), QVariant(0.25f));
    // What a missing default gives depends on the type: 0 for int and an empty string for string,
    // but nothing for float and bitfield.
    QCOMPARE(exporter->bodyParameterDefault("layer"), QVariant(0));
    QVERIFY(!exporter->bodyParameterDefault("noDefault").isValid());
    QVERIFY(!exporter->bodyParameterDefault("bits").isValid());
    // Names must match in full and in case, so neither "Friction" nor "fric" finds friction.
    QVERIFY(!exporter->bodyParameterDefault("Friction").isValid());
    QVERIFY(!exporter->bodyParameterDefault("fric").isValid());
    QCOMPARE(exporter->fixtureParameterDefault("sensor"), QVariant(true));
    // Collision parameters are looked up as fixture parameters. The uint16 value is held as an
    // int.
    QCOMPARE(exporter->fixtureParameterDefault("group"), QVariant(3));
    QVERIFY(!exporter->fixtureParameterDefault("scale").isValid());
}

// Bitfields are listed with the body's first, then the fixture's, then the collision's, whatever
// their order in the file. Global ones are left out.
void TestExporter::bitfieldParameters()
{
    const auto exporter = load(definition("bits", R"(
  <global><parameter><name>globalBits</name><type>bitfield</type><size>8</size></parameter></global>
  <fixture>
    <parameter><name>category</name><type>bitfield</type><size>16</size></parameter>
    <parameter><name>mask</name><type>uint16</type><bitfield>true</bitfield></parameter>
  </fixture>
  <body><parameter><name>bodyBits</name><type>bitfield</type><size>2</size></parameter></body>
  <collision><parameter><name>layers</name><type>bitfield</type></parameter></collision>)"));

    QStringList names;
    for (const ExporterParameter *parameter : exporter->bitfieldParameters())
        names << parameter->name;
    // mask is missing because the list goes by the type bitfield. Its uint16 type with a bitfield
    // element sets only the flag, as checked below.
    QCOMPARE(names, QStringList({"bodyBits", "category", "layers"}));
    // The list points at the same objects as the group lists, so it holds no copies.
    QCOMPARE(exporter->bitfieldParameters().at(1), exporter->fixtureParameters().at(0));
    QCOMPARE(exporter->fixtureParameters().at(1)->isBitfield, true);
    // Without a size element the size stays 0, so code that uses it has to cope with a bitfield of
    // no bits.
    QCOMPARE(exporter->fixtureParameters().at(2)->bitfieldSize, 0);
    QVERIFY(exporter->fixtureParameters().at(2)->isBitfield);
}

void TestExporter::booleans_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("TRUE") << QByteArray("TRUE") << true;
    QTest::newRow("Yes") << QByteArray("Yes") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("No") << QByteArray("No") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    // An empty enabled element counts as true, and so does one with only blanks, since text made
    // of blanks alone is read as empty.
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("blanks only") << QByteArray("  ") << true;
}

void TestExporter::booleans()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    const auto exporter = load(definition("b", "<anchorPoint><enabled>" + text + "</enabled></anchorPoint>"));
    QCOMPARE(exporter->anchorPointEnabled(), expected);
    // The anchorPoint element is there but has no coordinates, so they become 0 instead of keeping
    // the 0.5 of a new record.
    QCOMPARE(exporter->anchorPointRel(), QPointF(0, 0));
}

// The engine ids are 0 for generic, 1 for Box2D and 2 for Chipmunk. The orientations are 0 for
// none, 1 for clockwise and 2 for counter-clockwise. Each engine brings its own orientation, and
// an explicit element overrides it.
void TestExporter::keywordsAndOrientation_data()
{
    QTest::addColumn<QByteArray>("engine");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("engineId");
    QTest::addColumn<int>("orientation");

    QTest::newRow("Box2D") << QByteArray("Box2D") << QByteArray() << 1 << 2;
    QTest::newRow("Box2D cw") << QByteArray("Box2D")
                              << QByteArray("<polygonOrientation>cw</polygonOrientation>") << 1 << 1;
    QTest::newRow("chipmunk") << QByteArray("chipmunk") << QByteArray() << 2 << 1;
    QTest::newRow("chipmunk CCW") << QByteArray("chipmunk")
                                  << QByteArray("<polygonOrientation>CCW</polygonOrientation>") << 2 << 2;
    QTest::newRow("generic") << QByteArray("GENERIC") << QByteArray() << 0 << 0;
    // An empty element counts as absent, so the engine's own orientation stays and no error is
    // raised.
    QTest::newRow("generic empty orientation")
        << QByteArray("generic") << QByteArray("<polygonOrientation/>") << 0 << 0;
}

void TestExporter::keywordsAndOrientation()
{
    QFETCH(QByteArray, engine);
    QFETCH(QByteArray, extra);
    QFETCH(int, engineId);
    QFETCH(int, orientation);
    const auto exporter = load(definition("k", extra, engine));
    QCOMPARE(exporter->physicsEngine(), engineId);
    QCOMPARE(exporter->physicsEngineName(), QString::fromUtf8(engine).toLower());
    QCOMPARE(exporter->polygonOrientation(), orientation);
}

void TestExporter::aliases_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("aliases");
    // Splitting an empty text still yields one part, so a definition without aliases has one empty
    // alias. Code that matches names against this list has to expect it.
    QTest::newRow("absent") << QByteArray() << QStringList({""});
    QTest::newRow("two commas") << QByteArray("<aliases>a,,b</aliases>") << QStringList({"a", "", "b"});
    // Blanks after a comma stay in the alias, so " b" is not the same as "b".
    QTest::newRow("blank kept") << QByteArray("<aliases>a, b</aliases>") << QStringList({"a", " b"});
    QTest::newRow("trailing comma") << QByteArray("<aliases>a,</aliases>") << QStringList({"a", ""});
}

void TestExporter::aliases()
{
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, aliases);
    QCOMPARE(load(definition("a", extra))->aliases(), aliases);
}

// One parameter for each type, with limits and defaults that are missing, empty, unreadable or out
// of range. The checks below index the parameters in the order of the file, so a new one belongs
// at the end.
void TestExporter::parameterTypes()
{
    const auto exporter = load(definition("types", R"(
  <body>
    <parameter><name>density</name><displayName>Density</displayName>
      <description>Mass per area</description><shortDescription>kg/m2</shortDescription>
      <type>float</type><min>0</min><max>100.5</max><default>1</default></parameter>
    <parameter><name>emptyFloat</name><type>float</type><min></min><default>abc</default></parameter>
    <parameter><name>bullet</name><type>bool</type></parameter>
    <parameter><name>layer</name><type>int</type><min>-5</min><max>x</max><default>3000000000</default>
      <bitfield>Yes</bitfield></parameter>
    <parameter><name>mask</name><type>uint</type><min>-1</min><max>4294967295</max><default>7</default></parameter>
    <parameter><name>group</name><type>uint16</type><min>1</min><max>70000</max><default>65535</default></parameter>
    <parameter><name>flags</name><type>bitfield</type></parameter>
    <parameter><name>tag</name><type>string</type><default> a &amp; b </default></parameter>
    <parameter><name>kind</name><type>enum</type>
      <values>
        <value><name>static</name><displayName>Static body</displayName></value>
        <value><name>dynamic</name><displayName></displayName></value>
        <value><name></name><displayName>No name</displayName></value>
        <other><name>skipped</name></other>
        <value><name>kinematic</name></value>
      </values>
      <default>dynamic</default></parameter>
    <parameter><type>string</type></parameter>
  </body>)"));

    const QList<ExporterParameter *> p = exporter->bodyParameters();
    // The last parameter, which has no name, is counted too.
    QCOMPARE(p.size(), 10);

    QCOMPARE(p[0]->displayName, QString("Density"));
    QCOMPARE(p[0]->description, QString("Mass per area"));
    QCOMPARE(p[0]->shortDescription, QString("kg/m2"));
    QCOMPARE(p[0]->minValue, QVariant(0.0f));
    QCOMPARE(p[0]->maxValue, QVariant(100.5f));
    // QVariant compares numbers by value across types, so the stored type needs a check of its
    // own.
    QCOMPARE(p[0]->defaultValue.userType(), int(QMetaType::Float));

    // For a float, an empty limit is the same as a missing one and means no limit.
    QVERIFY(!p[1]->minValue.isValid());
    QVERIFY(!p[1]->maxValue.isValid());
    // A default that is present but is no number turns into 0; only a missing one leaves the value
    // invalid.
    QCOMPARE(p[1]->defaultValue, QVariant(0.0f));

    QCOMPARE(p[2]->defaultValue, QVariant(false));
    QVERIFY(!p[2]->minValue.isValid());

    QCOMPARE(p[3]->minValue, QVariant(-5));
    // Text that is no number turns into a limit of 0, not into no limit.
    QCOMPARE(p[3]->maxValue, QVariant(0));
    QCOMPARE(p[3]->defaultValue, QVariant(0)); // out of range
    QVERIFY(p[3]->isBitfield);

    // -1 cannot be read as an unsigned number, so it becomes 0 and does not wrap to the largest
    // value.
    QCOMPARE(p[4]->minValue, QVariant(0u));
    QCOMPARE(p[4]->maxValue, QVariant(4294967295u));
    QCOMPARE(p[4]->defaultValue, QVariant(7u));
    QVERIFY(!p[4]->isBitfield);

    QCOMPARE(p[5]->minValue, QVariant(1));
    // The limit is cut to 16 bits: 70000 - 65536 = 4464. The default of 65535 just fits and stays
    // as it is.
    QCOMPARE(p[5]->maxValue, QVariant(4464));
    QCOMPARE(p[5]->defaultValue, QVariant(65535));
    // Although the type is uint16, the value is stored as a plain int.
    QCOMPARE(p[5]->defaultValue.userType(), int(QMetaType::Int));

    QVERIFY(p[6]->isBitfield);
    QCOMPARE(p[6]->bitfieldSize, 0);
    QVERIFY(!p[6]->defaultValue.isValid());

    // Blanks at both ends are kept, and the entity is decoded to a single character.
    QCOMPARE(p[7]->defaultValue, QVariant(QString(" a & b ")));

    using Entry = QPair<QString, QString>;
    // Five children give three entries. A missing or empty display name falls back to the name, a
    // value without a name is dropped, and an element that is not called value is skipped.
    QCOMPARE(p[8]->enumValues, QList<Entry>({{"static", "Static body"}, {"dynamic", "dynamic"},
                                             {"kinematic", "kinematic"}}));
    QCOMPARE(p[8]->defaultValue, QVariant(QString("dynamic")));

    // Unlike an enum value, a parameter without a name is kept.
    QVERIFY(p[9]->name.isEmpty());
    QCOMPARE(p[9]->defaultValue, QVariant(QString("")));
}

// Collision parameters are appended to the fixture's own. The definition puts the collision group
// first to show that the order does not come from the file.
void TestExporter::fixtureAndCollisionGroups()
{
    const QByteArray collision =
        "<collision><parameter><name>c</name><type>int</type></parameter></collision>";
    auto exporter = load(definition("g", collision +
        "<fixture><parameter><name>f</name><type>int</type></parameter>"
        "<parameter><name>f</name><type>int</type><default>2</default></parameter></fixture>"));
    QStringList names;
    for (const ExporterParameter *parameter : exporter->fixtureParameters())
        names << parameter->name;
    QCOMPARE(names, QStringList({"f", "f", "c"}));
    // Parameters with the same name stay separate objects; they are not merged.
    QVERIFY(exporter->fixtureParameters().at(0) != exporter->fixtureParameters().at(1));
    // The first f has no default and so gives 0; the 2 of the second is never reached by name.
    QCOMPARE(exporter->fixtureParameterDefault("f"), QVariant(0));

    // A definition without a fixture group still offers its collision parameters as fixture
    // parameters.
    exporter = load(definition("g", collision));
    QCOMPARE(exporter->fixtureParameters().size(), 1);
    QCOMPARE(exporter->fixtureParameters().at(0)->name, QString("c"));
}

// Blanks around text are kept, so the name differs from "spaced". Text made of blanks alone
// becomes empty.
void TestExporter::textIsNotTrimmed()
{
    const auto exporter = load(R"(<exporter><name> spaced </name><displayName>   </displayName>
        <yAxisDirection>up</yAxisDirection><origin><type>fixed</type></origin>
        <physicsEngine>box2d</physicsEngine></exporter>)");
    QCOMPARE(exporter->name(), QString(" spaced "));
    QVERIFY(exporter->displayName().isEmpty());
}

void TestExporter::numbersIgnoreLocale()
{
    // German writes decimals with a comma, so a loader that followed the default locale would read
    // both numbers below differently.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto exporter = load(definition("n",
        "<anchorPoint><relX>0.5</relX><relY>1,5</relY></anchorPoint>"
        "<body><parameter><name>d</name><type>float</type><default>2.25</default></parameter></body>"));
    // The 1,5 is no number in the file's own notation and becomes 0; it is not read as 1.5.
    QCOMPARE(exporter->anchorPointRel(), QPointF(0.5, 0.0));
    QCOMPARE(exporter->bodyParameterDefault("d"), QVariant(2.25f));
}

// Messages are compared in full, so a change of wording in the loader has to be made here too. %P
// stands for the path of the definition, which is known only once the test has made its folder.
void TestExporter::errors_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    const QByteArray axis = "<yAxisDirection>up</yAxisDirection>";
    const QByteArray origin = "<origin><type>anchorpoint</type></origin>";
    const QByteArray engine = "<physicsEngine>box2d</physicsEngine>";
    auto wrap = [](const QByteArray &inner) { return "<exporter>" + inner + "</exporter>"; };

    // The text is not trimmed before it is compared, so one leading blank is enough to make true
    // unknown.
    QTest::newRow("bool with blank")
        << wrap(axis + origin + engine + "<supportsCircles> true</supportsCircles>")
        << "%P: Value for supportsCircles ( true) must be true/false";
    // The message quotes the text in lower case, as it was compared, not as it was written.
    QTest::newRow("bool lower-cased")
        << wrap(axis + origin + engine + "<supportsCircles>Maybe</supportsCircles>")
        << "%P: Value for supportsCircles (maybe) must be true/false";
    QTest::newRow("axis empty") << wrap("<yAxisDirection></yAxisDirection>" + origin + engine)
                                << "yAxisDirection: . Supported directions are: up, down. EngineFile: %P";
    QTest::newRow("axis missing") << wrap(origin + engine)
                                  << "yAxisDirection: . Supported directions are: up, down. EngineFile: %P";
    QTest::newRow("axis other") << wrap("<yAxisDirection>Left</yAxisDirection>" + origin + engine)
                                << "yAxisDirection: left. Supported directions are: up, down. EngineFile: %P";
    // A wrong root gets no message of its own. Its content is not looked at, so the first required
    // element, the axis, is reported as missing.
    QTest::newRow("wrong root") << QByteArray("<exporters>" + axis + origin + engine + "</exporters>")
                                << "yAxisDirection: . Supported directions are: up, down. EngineFile: %P";
    QTest::newRow("origin missing") << wrap(axis + engine)
                                    << "origin: . Supported origin types are: anchorpoint, fixed. EngineFile: %P";
    QTest::newRow("origin other") << wrap(axis + "<origin><type>Centre</type></origin>" + engine)
                                  << "origin: centre. Supported origin types are: anchorpoint, fixed. EngineFile: %P";
    QTest::newRow("engine missing")
        << wrap(axis + origin)
        << "Phsics engine not supported: . Supported engines are: box2d, chipmunk, generic. EngineFile: %P";
    QTest::newRow("engine other")
        << wrap(axis + origin + "<physicsEngine>Box3D</physicsEngine>")
        << "Phsics engine not supported: box3d. Supported engines are: box2d, chipmunk, generic. EngineFile: %P";
    // Type names are matched with their case, unlike engines and axes, so Float is not float. The
    // message names the exporter by its display name instead of its path.
    QTest::newRow("type Float")
        << wrap("<displayName>My E</displayName>" + axis + origin + engine
                + "<fixture><parameter><name>density</name><type>Float</type></parameter></fixture>")
        << "ExporterLoader My E: Unsupported custom value type Float for density";
    // The definition has no display name, so the message has a gap where it would stand, and the
    // missing type leaves another.
    QTest::newRow("type empty")
        << wrap(axis + origin + engine + "<body><parameter><name>x</name></parameter></body>")
        << "ExporterLoader : Unsupported custom value type  for x";
    QTest::newRow("orientation other")
        << wrap(axis + origin + engine + "<polygonOrientation>Clockwise</polygonOrientation>")
        << "polygonOrientation: clockwise. Supported directions are: cw, ccw. EngineFile: %P";

    // Read order decides which complaint comes first.
    QTest::newRow("names before axis")
        << wrap("<multiFileMode>sometimes</multiFileMode>")
        << "%P: Value for multiFileMode (sometimes) must be true/false";
    // Origin and engine are missing as well, but loading stops at the first mistake.
    QTest::newRow("axis before origin") << wrap("<yAxisDirection>x</yAxisDirection>")
                                        << "yAxisDirection: x. Supported directions are: up, down. EngineFile: %P";
    // Only the element's own name is given, without the anchorPoint around it.
    QTest::newRow("anchor before origin")
        << wrap(axis + "<anchorPoint><enabled>2</enabled></anchorPoint>")
        << "%P: Value for enabled (2) must be true/false";
    QTest::newRow("origin before engine")
        << wrap(axis + "<physicsEngine>x</physicsEngine>")
        << "origin: . Supported origin types are: anchorpoint, fixed. EngineFile: %P";
    // The parameter's type is wrong too, yet the missing engine is reported, since parameters are
    // read after it.
    QTest::newRow("engine before parameters")
        << wrap(axis + origin + "<body><parameter><type>x</type></parameter></body>")
        << "Phsics engine not supported: . Supported engines are: box2d, chipmunk, generic. EngineFile: %P";
    QTest::newRow("parameters before orientation")
        << wrap(axis + origin + engine + "<polygonOrientation>x</polygonOrientation>"
                + "<collision><parameter><name>c</name><type>x</type></parameter></collision>")
        << "ExporterLoader : Unsupported custom value type x for c";
    // supportsCircles comes first in the file, but the orientation is reported: the loader's own
    // reading order decides, not the order of the elements.
    QTest::newRow("orientation before circles")
        << wrap(axis + origin + engine + "<supportsCircles>x</supportsCircles>"
                + "<polygonOrientation>x</polygonOrientation>")
        << "polygonOrientation: x. Supported directions are: cw, ccw. EngineFile: %P";
}

void TestExporter::errors()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    const QString folder = writeFolder(m_dir->filePath("broken"), xml);
    try {
        Exporter::load(folder);
        // Reached only if the load succeeds. QFAIL records the failure and returns from the test.
        QFAIL("no error");
    } catch (const Error &error) {
        // replace changes the string in place, so it works on a copy of the expected text.
        QCOMPARE(error.text(), QString(message).replace("%P", folder + "/exporter.xml"));
        // The path is only in the text; the error's separate fields for file and line keep their
        // values for "not given".
        QVERIFY(error.file().isEmpty());
        QCOMPARE(error.line(), -1);
    }
}

void TestExporter::unreadableFile_data()
{
    QTest::addColumn<QString>("pipeName");
    QTest::addColumn<QString>("message");
    // No pipe is made for this row, so the folder exists but is empty. %F stands for that folder.
    QTest::newRow("no definition") << QString() << "Can't read %F/exporter.xml";
    // A pipe would hold the start-up, which reads every definition, until something writes. The
    // template is read only by a publish, which refuses a pipe there.
    QTest::newRow("definition is a pipe") << "exporter.xml" << "Can't read %F/exporter.xml: it is not a regular file";
    // An empty message means that loading has to succeed.
    QTest::newRow("template is a pipe") << "template.txt" << "";
}

void TestExporter::unreadableFile()
{
    QFETCH(QString, pipeName);
    QFETCH(QString, message);
    const QString folder = m_dir->filePath("unreadable");
    QDir().mkpath(folder);
    // Only this case needs a valid definition beside the pipe. In the other two, exporter.xml is
    // missing or is the pipe itself.
    if (pipeName == "template.txt")
        writeFolder(folder, definition("piped", "<template>template.txt</template>"));
    // Declared outside the block so that the pipe object lives until the load is over.
    std::unique_ptr<NamedPipe> pipe;
    if (!pipeName.isEmpty()) {
        pipe = std::make_unique<NamedPipe>(folder + "/" + pipeName);
        QVERIFY(pipe->isMade());
    }
    if (message.isEmpty()) {
        // Loading only notes the template's name. If it opened the template, this call would wait
        // on the pipe.
        QCOMPARE(Exporter::load(folder)->templateName(), pipeName);
        return;
    }
    try {
        Exporter::load(folder);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QString(message).replace("%F", folder));
    }
}

// The text breaks off inside an open element. The expected position and wording come from Qt's own
// parser, run on the same bytes, so the test does not depend on how a given Qt version phrases the
// error.
void TestExporter::malformedFile()
{
    const QByteArray xml = "<exporter>\n  <name>cut";
    const QString folder = writeFolder(m_dir->filePath("cut"), xml);
    QDomDocument document;
    QString parserMessage;
    int line = 0;
    int column = 0;
    QVERIFY(!document.setContent(xml, &parserMessage, &line, &column));
    try {
        Exporter::load(folder);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QStringLiteral("Can't read %1/exporter.xml: (%2,%3) %4 ")
                                   .arg(folder).arg(line).arg(column).arg(parserMessage));
        // The blank at the end belongs to the message format and is easily lost when the text is
        // edited.
        QVERIFY(error.text().endsWith(' '));
    }
}

void TestExporter::sizeAndNestingLimits_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    // Builds a valid definition with a chain of nested elements in it. The chain has levels - 1 of
    // them, so nested(64) adds 63 below the root.
    auto nested = [](int levels) {
        // The root element counts as the first level.
        return QByteArray("<exporter><yAxisDirection>up</yAxisDirection><origin><type>fixed</type>"
                          "</origin><physicsEngine>box2d</physicsEngine>")
            + QByteArray("<x>").repeated(levels - 1) + QByteArray("</x>").repeated(levels - 1)
            + "</exporter>";
    };
    QTest::newRow("64 levels") << nested(64) << QString();
    QTest::newRow("65 levels") << nested(65) << "(1,%1) elements nested deeper than 64 levels";
    // The expected text is the same as for 65 levels, position included, so reading has to stop at
    // the first level too many and not go through the rest.
    QTest::newRow("100000 levels") << nested(100000) << "(1,%1) elements nested deeper than 64 levels";

    const QByteArray head = "<exporter><yAxisDirection>up</yAxisDirection><origin><type>fixed</type>"
                            "</origin><physicsEngine>box2d</physicsEngine><description>\n";
    const QByteArray tail = "</description></exporter>";
    const int limit = 1024 * 1024;
    // The filler takes what the head and tail leave over, so the file is exactly 1048576 bytes
    // long and must still load.
    QByteArray atLimit = head + QByteArray(limit - head.size() - tail.size(), 'd') + tail;
    QTest::newRow("1 MB") << atLimit << QString();
    QByteArray above = atLimit;
    // One more filler byte pushes the last byte of the closing tag over the limit.
    above.insert(head.size(), 'd');
    QTest::newRow("1 MB and a byte") << above
                                     << QString("(2,%1) file larger than 1048576 bytes")
                                            .arg(limit - head.size() + 1);
}

void TestExporter::sizeAndNestingLimits()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    const QString folder = writeFolder(m_dir->filePath("limits"), xml);
    try {
        const auto exporter = Exporter::load(folder);
        // Getting here without an error is right only for the rows that expect none.
        QVERIFY2(message.isEmpty(), "loaded");
    } catch (const Error &error) {
        // Of the messages, only the nesting ones still have a %1 to fill; the size message got its
        // column in the table. The 3 * 64 counts the characters of 64 <x> tags, which with the
        // root make the 65 levels.
        QVERIFY2(!message.isEmpty(), qPrintable(error.text()));
        // The column of a nesting error is where the parser stands: after the 65th start tag.
        const QString expected = message.contains("%1")
            ? message.arg(QByteArray("<exporter><yAxisDirection>up</yAxisDirection><origin><type>fixed"
                                     "</type></origin><physicsEngine>box2d</physicsEngine>").size()
                          + 3 * 64)
            : message;
        QCOMPARE(error.text(), QString("Can't read %1/exporter.xml: %2 ").arg(folder, expected));
    }
}

// Loading definitions needs no window system, so the test runs with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
