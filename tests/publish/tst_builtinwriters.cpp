/*
 * Holds two producers of the same text against each other: the template engine in a process of its
 * own, and the writer inside this one. Seeded generators fill a document that already has its
 * exporter, renderBoth turns that document into both outputs, and the tests compare the bytes. The
 * later tests run whole publishes with the renderer's program set to a path where nothing exists,
 * so success or failure tells which producer was used. That path and the switch for the writers
 * are shared by the whole program, so cleanup resets both after each run.
 */
#include "builtinwriter.h"
#include "error.h"
#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "publisher.h"
#include "publishjob.h"
#include "publishsnapshot.h"
#include "renderprocess.h"
#include "renderprotocol.h"
#include "templatedata.h"
#include "testsupportengine.h"
#include "testsupportpublish.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

// The built-in exporters' writers against the template engine, their reference: the same
// template data rendered by the real renderer from the shipped template and written by the
// writer must be the same bytes, for a seeded corpus and for random projects; the publish uses the
// writer without the renderer, and leaves every other template to the engine.
class TestBuiltInWriters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filtersMatchTheEngine_data();
    void filtersMatchTheEngine();
    void corpusMatchesTheEngine_data();
    void corpusMatchesTheEngine();
    void randomProjectsMatchTheEngine_data();
    void randomProjectsMatchTheEngine();
    void publishesWithoutTheRenderer_data();
    void publishesWithoutTheRenderer();
    void leavesOtherTemplatesToTheEngine_data();
    void leavesOtherTemplatesToTheEngine();
    void cancelStopsTheWriter();
};

namespace {

const char *const folders[] = {"box2d-json", "chipmunk-json", "generic-json", "generic-xml"};

QString shippedFolder(const QString &name)
{
    return QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + name;
}

// The names must match those in the folders array. A name without a branch ends as GenericXml, so
// a further folder needs a branch of its own here.
BuiltInWriter::Kind kindOfFolderName(const QString &name)
{
    if (name == QLatin1String("box2d-json"))
        return BuiltInWriter::Kind::Box2d;
    if (name == QLatin1String("chipmunk-json"))
        return BuiltInWriter::Kind::Chipmunk;
    if (name == QLatin1String("generic-json"))
        return BuiltInWriter::Kind::GenericJson;
    return BuiltInWriter::Kind::GenericXml;
}

// Texts with every class of character a name or a text value may hold.
QString randomText(QRandomGenerator &random)
{
    // Besides quotes and markup the list holds template delimiters, a line that looks like a file
    // marker, control characters, the line separators U+2028 and U+2029, and letters whose
    // lower-case or compatibility forms differ from them. The two lone surrogates at the end are
    // malformed alone, but drawn one after the other, 0xd83d and 0xdc00 form the valid character
    // U+1F400.
    static const QList<QString> pieces = {
        QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral("_"), QStringLiteral(" "),
        QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\""),
        QStringLiteral("'"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("&"), QStringLiteral("="),
        QStringLiteral("-"), QStringLiteral("--"), QStringLiteral(";"), QStringLiteral("\\"), QStringLiteral("`"),
        QStringLiteral("/"), QStringLiteral("."), QStringLiteral("{{"), QStringLiteral("%}"), QStringLiteral("#"),
        QString(QChar(0x2028)), QString(QChar(0x2029)), QString(QChar(0x01)), QString(QChar(0x1f)),
        QString(QChar(0x7f)), QString(QChar(0x85)), QString(QChar(0xa0)), QStringLiteral("\u00e9"),
        QStringLiteral("e\u0301"), QStringLiteral("\u00df"), QStringLiteral("\u00c6"), QStringLiteral("\u0130"),
        QStringLiteral("\u01c4"), QStringLiteral("\ufb01"), QStringLiteral("\u00bd"), QStringLiteral("\u2460"),
        QStringLiteral("\u212a"), QStringLiteral("\u7cbe\u970a"), QStringLiteral("\u0416"), QStringLiteral("\u3000"),
        QStringLiteral("\ufeff"), QStringLiteral("\U0001F600"), QStringLiteral("\U0001D400"),
        QStringLiteral("--- x ---"), QStringLiteral("ab12"), QStringLiteral("Crate"), QString(QChar(0xfffd)),
        QString(QChar(0xd83d)), QString(QChar(0xdc00))};
    QString text;
    // Zero to seven pieces; zero gives an empty text, so bodies without a name occur as well.
    const int count = int(random.bounded(8));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(int(pieces.size()))));
    return text;
}

double randomDouble(QRandomGenerator &random)
{
    static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.75, 0.1, 1.0 / 3.0, 1e-7, 1e-5, 1e15, 1e16, 1e21,
                                     123456789.125, 99999.0, 100000.0, -100000.5, 5e-324, 2.2250738585072014e-308,
                                     1.7976931348623157e308, -1e-300, 32.0, 4294967296.0};
    // One draw in three each: a listed edge value, a fraction with an exact binary form, or
    // arbitrary bits. For the second, 333 divided by 8 gives 41.625; the divisors run from 1 to
    // 128 in powers of two.
    switch (random.bounded(3)) {
    case 0:
        return special[random.bounded(int(std::size(special)))];
    case 1:
        return std::round(random.generateDouble() * 2000.0 - 1000.0) / double(1 << random.bounded(8));
    default: {
        double value = 0;
        // Bits with an all-ones exponent are infinity or not a number. They are drawn again, so
        // the function returns finite values.
        do {
            const quint64 bits = random.generate64();
            std::memcpy(&value, &bits, sizeof(value));
        } while (!std::isfinite(value));
        return value;
    }
    }
}

// A value for a parameter of the given type; with odd, sometimes a value of another plain type
// than the parameter's (an int for a float, a text for a bool), as a hand-edited file may hold.
QVariant randomValue(QRandomGenerator &random, const ExporterParameter &parameter, bool odd)
{
    // An odd value ignores the parameter's type altogether. The integer range excludes its upper
    // end, so it runs from -5 to 4, and the invalid variant stands for an entry that holds no
    // value.
    if (odd) {
        switch (random.bounded(6)) {
        case 0:
            return int(random.bounded(-5, 5));
        case 1:
            return randomText(random);
        case 2:
            return random.bounded(2) == 0;
        case 3:
            return qlonglong(random.generate64());
        case 4:
            return QVariant();
        default:
            return randomDouble(random);
        }
    }
    const QString &type = parameter.type;
    if (type == QLatin1String("float"))
        return randomDouble(random);
    // The cast keeps all 32 random bits, so negative numbers come up about as often as positive
    // ones.
    if (type == QLatin1String("int"))
        return int(random.generate());
    if (type == QLatin1String("uint"))
        return uint(random.generate());
    if (type == QLatin1String("uint16"))
        return int(random.bounded(65536));
    if (type == QLatin1String("bool"))
        return random.bounded(2) == 0;
    // One enum value in four fails this test and falls through to the random text at the end,
    // which gives the exporter a text that need not be one of its entries.
    if (type == QLatin1String("enum") && !parameter.enumValues.isEmpty() && random.bounded(4) != 0)
        return parameter.enumValues.at(int(random.bounded(int(parameter.enumValues.size())))).first;
    if (type == QLatin1String("bitfield")) {
        QStringList names;
        // The upper bound of the draw is exclusive, hence the added one: the list holds from none
        // up to bitfieldSize names.
        const int count = int(random.bounded(parameter.bitfieldSize + 1));
        for (int i = 0; i < count; ++i)
            names << randomText(random);
        return names;
    }
    return randomText(random);
}

// Settings for fillRandom. The number of bodies is met exactly, while maxFixtures is an upper
// limit, with each body drawing between zero and that many.
struct Corpus
{
    int bodies = 6;
    int maxFixtures = 4;
    bool oddValues = false; // values of other plain types than their parameters'
    bool unplainValues = false; // now and then a value no writer knows
};

void storeRandom(QRandomGenerator &random, GenericDataProvider &store, const QList<ExporterParameter *> &parameters,
                 const Corpus &corpus)
{
    for (const ExporterParameter *parameter : parameters) {
        // About a quarter of the parameters store nothing, so the exporter's defaults are compared
        // as well.
        if (random.bounded(4) == 0)
            continue; // the default
        // The draw happens only when the switch is on. Turning it on therefore changes the values
        // that follow from the same seed, not just the replaced ones.
        if (corpus.unplainValues && random.bounded(10) == 0) {
            store.setValueDirect(parameter->name, random.bounded(2) ? QVariant(QPointF(1, 2)) : QVariant(QByteArray("raw")));
            continue;
        }
        store.setValueDirect(parameter->name, randomValue(random, *parameter, corpus.oddValues && random.bounded(5) == 0));
    }
}

// Returns 6 to 24 vertices around a centre in the middle part of the body, with tips and notches
// in turn; a notch lies at 0.35 to 0.55 of the outer radius.
QPolygonF randomStar(QRandomGenerator &random, double width, double height)
{
    const int tips = 3 + int(random.bounded(10));
    const double cx = width * (0.3 + 0.4 * random.generateDouble());
    const double cy = height * (0.3 + 0.4 * random.generateDouble());
    const double outer = std::min(width, height) * (0.1 + 0.2 * random.generateDouble());
    const bool whole = random.bounded(2) == 0;
    QPolygonF star;
    for (int i = 0; i < 2 * tips; ++i) {
        // The extra turn is at most 0.09 radians, while the smallest step, with twelve tips, is
        // about 0.26. Unrounded vertices therefore keep their order around the centre.
        const double angle = M_PI * i / tips + 0.01 * random.bounded(10);
        const double r = i % 2 ? outer * (0.35 + 0.2 * random.generateDouble()) : outer;
        QPointF p(cx + r * std::cos(angle), cy + r * std::sin(angle));
        // Rounding can make vertices coincide. In a body of 1 by 1 the coordinates all become 0 or
        // 1, so repeated points and flattened shapes are part of the corpus.
        if (whole)
            p = QPointF(std::round(p.x()), std::round(p.y()));
        star << p;
    }
    return star;
}

void fillRandom(QRandomGenerator &random, ElementListModel &document, const Corpus &corpus)
{
    // Needs a document whose exporter is already set, since the parameter lists come from it.
    const Exporter &exporter = *document.exporter();
    storeRandom(random, document, exporter.globalParameters() + exporter.bitfieldParameters(), corpus);
    for (int b = 0; b < corpus.bodies; ++b) {
        // The added one keeps both sides between 1 and 600, so no body has an empty side.
        const QSize size(1 + int(random.bounded(600)), 1 + int(random.bounded(600)));
        const QPointF anchor(size.width() * random.generateDouble(), size.height() * random.generateDouble());
        Element *body = publish::addBody(document, randomText(random), size, anchor);
        storeRandom(random, *body, exporter.bodyParameters(), corpus);
        const int fixtures = int(random.bounded(corpus.maxFixtures + 1));
        for (int f = 0; f < fixtures; ++f) {
            Fixture *fixture = nullptr;
            if (random.bounded(3) == 0) {
                // A third of the circles get a whole radius from 0 to 49, so a radius of zero can
                // occur; the others get a fractional one below 100.
                fixture = publish::addCircle(body, QPointF(size.width() * random.generateDouble(), size.height() * random.generateDouble()),
                                             random.bounded(3) == 0 ? double(random.bounded(50)) : 100 * random.generateDouble());
            } else {
                fixture = publish::addPolygon(body, randomStar(random, size.width(), size.height()));
            }
            storeRandom(random, *fixture, exporter.fixtureParameters(), corpus);
        }
    }
}

// Read failure first, then plain. When plain is false the writer's bytes stay empty although
// nothing failed, so comparing them with the engine's would mean nothing.
struct Rendered
{
    QByteArray engine;
    QByteArray writer;
    bool plain = false;
    QString failure;
};

// The same template data through the renderer, as a publish sends it, and through the writer.
Rendered renderBoth(const ElementListModel &document, BuiltInWriter::Kind kind)
{
    Rendered rendered;
    const Exporter &exporter = *document.exporter();
    const QVariantMap globals = buildGlobalData(document);
    QList<QVariantMap> bodies;
    for (int row = 0; row < document.rowCount(); ++row)
        bodies << buildBodyData(*document.elementAt(row));
    const PublishSnapshot snapshot = PublishSnapshot::of(document);
    BuiltInWriter writer(kind, snapshot);
    // Asked before any writing, because a document with a value the writer does not know is
    // rendered by the engine alone.
    rendered.plain = writer.isPlain();

    RenderProcess process;
    // The frames follow a fixed order: the globals once, one frame for each body in row order,
    // then the end. Closing the input and waiting come next, since the outcome is read only after
    // the process has finished.
    process.start({exporter.folder(), exporter.templateName(), {}, {}});
    QByteArray frame;
    RenderProtocol::appendValue(frame, globals);
    process.send(RenderProtocol::Frame::Globals, frame);
    for (const QVariantMap &body : std::as_const(bodies)) {
        // The buffer is reused and appendValue adds to its end, so without clearing, each frame
        // would still contain the bodies before it.
        frame.clear();
        if (!RenderProtocol::appendValue(frame, body)) {
            rendered.failure = QStringLiteral("a body cannot be sent");
            return rendered;
        }
        process.send(RenderProtocol::Frame::Body, frame);
    }
    process.send(RenderProtocol::Frame::End);
    process.closeInput();
    process.waitForFinished();
    if (process.outcome().kind != RenderProcess::Outcome::Kind::Rendered) {
        rendered.failure = QStringLiteral("the engine did not render: ") + process.outcome().text;
        return rendered;
    }
    rendered.engine = process.outcome().bytes;
    if (!rendered.plain)
        return rendered;
    // The files of a multi-file format, joined as the template marks them: a line "--- name ---"
    // before each, the line break that ends each, after the text's first line break.
    QByteArray files;
    bool multiFile = false;
    BuiltInWriter::Output output;
    output.pieceSize = RenderProtocol::partSize;
    // The check returns from the lambda alone. A piece that is too large marks the test as failed
    // and is not appended, while the writer carries on.
    output.deliver = [&](QByteArrayView piece) {
        QVERIFY(piece.size() <= RenderProtocol::partSize);
        files.append(piece);
    };
    // With files a and b holding A and B, the joined text is "\n--- a ---\nA\n--- b ---\nB\n". The
    // leading line break thus serves as the text's first one for a and closes a's content for b;
    // the last file is closed after writing.
    output.beginFile = [&](const QString &name) {
        files.append('\n');
        multiFile = true;
        files.append("--- " + name.toUtf8() + " ---\n");
    };
    // Nothing here asks the writer to stop, so a false result counts as a failure just as a thrown
    // Error does.
    try {
        if (!writer.write(output))
            rendered.failure = QStringLiteral("the writer stopped");
    } catch (const Error &error) {
        rendered.failure = QStringLiteral("the writer failed: ") + error.text();
    }
    if (multiFile)
        files.append('\n');
    rendered.writer = files;
    return rendered;
}

// Where two byte strings first differ, with some of each around it.
QString firstDifference(const QByteArray &engine, const QByteArray &writer)
{
    // If one text is the beginning of the other, the position found is the length of the shorter.
    qsizetype at = 0;
    while (at < engine.size() && at < writer.size() && engine.at(at) == writer.at(at))
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    // Percent encoding makes control characters and cut UTF-8 sequences visible. Encoded text
    // holds sequences like %22, which a further arg() call would take for a place marker, so the
    // two texts must go in together through a single call.
    return QStringLiteral("first difference at byte %1 of %2/%3\nengine: %4\nwriter: %5")
            .arg(at)
            .arg(engine.size())
            .arg(writer.size())
            .arg(QString::fromUtf8(engine.mid(from, 120).toPercentEncoding(" {}[]\":,.")),
                 QString::fromUtf8(writer.mid(from, 120).toPercentEncoding(" {}[]\":,.")));
}

// The keys do not contain the output's own name: a single file is stored under ".", and files in a
// folder under their relative path. Two publishes to different places can therefore be compared
// directly. An output that does not exist gives an empty map, while an unreadable file still gets
// an entry.
QMap<QString, QByteArray> publishedFiles(const QString &output, bool multiFile)
{
    QMap<QString, QByteArray> files;
    const auto read = [&files](const QString &path, const QString &name) {
        QFile file(path);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    };
    if (!multiFile) {
        if (QFile::exists(output))
            read(output, QStringLiteral("."));
        return files;
    }
    QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        read(path, QDir(output).relativeFilePath(path));
    }
    return files;
}

// An empty result means that the publish went through. Exceptions of other types than Error are
// not caught here.
QString publishFailure(const QString &output, const ElementListModel &document)
{
    try {
        publishProject(output, document);
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

} // namespace

void TestBuiltInWriters::init()
{
    PublishJob::setBuiltInWritersForTests(true);
}

void TestBuiltInWriters::cleanup()
{
    // Qt Test runs this after each data row, including one that ended in a failed check. Without
    // it, a row that set a missing renderer would leave the next row's engine with no program to
    // start.
    PublishJob::setBuiltInWritersForTests(true);
    RenderProcess::setProgramForTests(QString());
}

void TestBuiltInWriters::filtersMatchTheEngine_data()
{
    QTest::addColumn<int>("from");
    // The upper end is exclusive. The second row includes the surrogate range, so lone halves of a
    // pair are tested as well.
    QTest::addColumn<int>("to");
    QTest::newRow("ascii and latin-1") << 0 << 0x100;
    QTest::newRow("the basic plane") << 0x100 << 0x10000;
}

// Every code unit alone and between letters, through the engine's escapejs, slugify and autoescape
// and through the writer's.
void TestBuiltInWriters::filtersMatchTheEngine()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QStringList texts;
    // Each code unit adds two texts, which helps to read a failure's index: in the first row
    // U+0041 is found at 130 and 131. The counter is an int because a 16-bit one could never reach
    // 0x10000.
    for (int c = from; c < to; ++c) {
        const QChar ch = QChar(char16_t(c));
        texts << QString(ch) << QStringLiteral("Ab ") + ch + QStringLiteral("-c");
    }
    texts << QStringLiteral(" \t a -- b\t") << QStringLiteral("--") << QString() << QStringLiteral("\U0001F600x");
    QVariantMap data;
    data.insert(QStringLiteral("texts"), texts);
    // No text holds the separator, and no filter makes one; one line, which smart trim leaves.
    const QString separator = QStringLiteral("\u0001\u0002\u0003");
    struct Filter
    {
        QByteArray tag;
        QString (*writer)(const QString &);
    };
    // The first two tags switch autoescaping off, since otherwise the engine would escape the
    // filter's result once more for HTML. The third has no filter and relies on that escaping,
    // which is what escapeHtml is compared with.
    const Filter filters[] = {{"{% autoescape off %}{{ n|escapejs }}{% endautoescape %}", &PublishedText::escapeJs},
                              {"{% autoescape off %}{{ n|slugify }}{% endautoescape %}", &PublishedText::slugify},
                              {"{{ n }}", &PublishedText::escapeHtml}};
    for (const Filter &filter : filters) {
        QTemporaryDir dir;
        publish::ExporterFolder spec;
        spec.templateText = "{% for n in global.texts %}" + filter.tag + "\x01\x02\x03{% endfor %}";
        const QString folder = publish::writeExporterFolder(dir.path(), spec);
        const publish::PlainRender engine = publish::renderPlainly(folder, spec.templateName, {}, data);
        QVERIFY2(engine.error.isEmpty(), qPrintable(engine.error));
        const QStringList engineTexts = engine.text.split(separator);
        // The template puts a separator after each text, including the last, so the split leaves
        // one empty part at the end: two texts give three parts.
        QCOMPARE(engineTexts.size(), texts.size() + 1);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString written = filter.writer(texts.at(i));
            if (written != engineTexts.at(i)) {
                QFAIL(qPrintable(QStringLiteral("%1 of text %2 (U+%3...): engine \"%4\", writer \"%5\"")
                                         .arg(QString::fromLatin1(filter.tag))
                                         .arg(i)
                                         .arg(texts.at(i).isEmpty() ? 0 : texts.at(i).at(0).unicode(), 4, 16, QLatin1Char('0'))
                                         .arg(engineTexts.at(i), written)));
            }
        }
    }
}

void TestBuiltInWriters::corpusMatchesTheEngine_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("bodies");
    // The seed differs for each size, so the smaller documents are not the beginnings of the
    // larger ones. addRow takes a printf-style format, which newRow does not.
    for (const char *folder : folders) {
        QTest::addRow("%s: no bodies", folder) << QString::fromLatin1(folder) << 1 << 0;
        QTest::addRow("%s: one body", folder) << QString::fromLatin1(folder) << 2 << 1;
        QTest::addRow("%s: mixed", folder) << QString::fromLatin1(folder) << 3 << 12;
        QTest::addRow("%s: many", folder) << QString::fromLatin1(folder) << 4 << 400;
    }
}

// A seeded corpus: circles and polygons, sensors, tricky names, every parameter type with
// fractional, negative and extreme numbers, bit names, bodies without fixtures.
void TestBuiltInWriters::corpusMatchesTheEngine()
{
    QFETCH(QString, folder);
    QFETCH(int, seed);
    QFETCH(int, bodies);
    const auto exporter = Exporter::load(shippedFolder(folder));
    ElementListModel document;
    document.setExporter(exporter.get());
    // Braces are needed: with parentheses, the line would declare a function with a parameter
    // named seed.
    QRandomGenerator random{quint32(seed)};
    Corpus corpus;
    corpus.bodies = bodies;
    fillRandom(random, document, corpus);
    const Rendered rendered = renderBoth(document, kindOfFolderName(folder));
    QVERIFY2(rendered.failure.isEmpty(), qPrintable(rendered.failure));
    // Neither of the switches for strange values is on, so the writer has to accept this document.
    // Without this check a refusal would show up as a misleading difference against empty bytes.
    QVERIFY2(rendered.plain, "the corpus holds only values the writer knows");
    QVERIFY2(rendered.engine == rendered.writer, qPrintable(firstDifference(rendered.engine, rendered.writer)));
}

void TestBuiltInWriters::randomProjectsMatchTheEngine_data()
{
    QTest::addColumn<QString>("folder");
    for (const char *folder : folders)
        QTest::newRow(folder) << QString::fromLatin1(folder);
}

// Random projects, with values of every plain type in every parameter and now and then one that
// no writer knows: where the writer may stand in it writes the engine's bytes, and it stands in
// for most of them.
void TestBuiltInWriters::randomProjectsMatchTheEngine()
{
    QFETCH(QString, folder);
    const auto exporter = Exporter::load(shippedFolder(folder));
    const BuiltInWriter::Kind kind = kindOfFolderName(folder);
    int written = 0;
    constexpr int projects = 24;
    for (int seed = 0; seed < projects; ++seed) {
        ElementListModel document;
        document.setExporter(exporter.get());
        QRandomGenerator random{quint32(1000 + seed)};
        Corpus corpus;
        // Between zero and seven bodies, drawn from the same generator that then fills the
        // document, so the seed in a failure message is enough to build the project again.
        corpus.bodies = int(random.bounded(8));
        corpus.oddValues = true;
        // A quarter of them hold now and then a value no writer knows.
        corpus.unplainValues = seed % 4 == 3;
        fillRandom(random, document, corpus);
        const Rendered rendered = renderBoth(document, kind);
        QVERIFY2(rendered.failure.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(1000 + seed) + rendered.failure));
        if (!rendered.plain)
            continue;
        ++written;
        QVERIFY2(rendered.engine == rendered.writer,
                 qPrintable(QStringLiteral("seed %1: ").arg(1000 + seed) + firstDifference(rendered.engine, rendered.writer)));
    }
    // Guards against a test that passes because the writer refused nearly everything. Unknown
    // values are switched on for six of the 24 seeds, which leaves eighteen without them; at least
    // twelve must have been written.
    QVERIFY2(written >= projects / 2, qPrintable(QStringLiteral("the writer stood in for %1 of %2").arg(written).arg(projects)));
}

void TestBuiltInWriters::publishesWithoutTheRenderer_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("bodies");
    for (const char *folder : folders)
        QTest::addRow("%s", folder) << QString::fromLatin1(folder) << 30;
    QTest::newRow("chipmunk-json: many files") << QStringLiteral("chipmunk-json") << 300;
}

// A publish of a shipped exporter writes the engine's files with no renderer to start, through
// the write road: the files are those the engine's publish writes.
void TestBuiltInWriters::publishesWithoutTheRenderer()
{
    QFETCH(QString, folder);
    QFETCH(int, bodies);
    const auto exporter = Exporter::load(shippedFolder(folder));
    ElementListModel document;
    document.setExporter(exporter.get());
    QRandomGenerator random(77);
    Corpus corpus;
    corpus.bodies = bodies;
    fillRandom(random, document, corpus);
    QTemporaryDir dir;
    const QString byEngine = dir.filePath(QStringLiteral("engine") + (exporter->multiFileMode() ? "" : exporter->fileSuffix()));
    const QString byWriter = dir.filePath(QStringLiteral("writer") + (exporter->multiFileMode() ? "" : exporter->fileSuffix()));

    // The engine's publish has to come first, while the real renderer can still be started.
    PublishJob::setBuiltInWritersForTests(false);
    QCOMPARE(publishFailure(byEngine, document), QString());
    PublishJob::setBuiltInWritersForTests(true);
    // No renderer to start: a publish that needed one would fail.
    RenderProcess::setProgramForTests(dir.filePath(QStringLiteral("no-renderer")));
    QCOMPARE(publishFailure(byWriter, document), QString());

    const QMap<QString, QByteArray> engineFiles = publishedFiles(byEngine, exporter->multiFileMode());
    const QMap<QString, QByteArray> writerFiles = publishedFiles(byWriter, exporter->multiFileMode());
    // Comparing the names first catches files that are missing or extra; the loop over the
    // engine's files then needs to look at contents only.
    QCOMPARE(writerFiles.keys(), engineFiles.keys());
    // A multi-file publish leaves an index and one file for each body, so 300 bodies make 301
    // files.
    QVERIFY(engineFiles.size() == (exporter->multiFileMode() ? bodies + 1 : 1));
    for (auto it = engineFiles.cbegin(); it != engineFiles.cend(); ++it)
        QVERIFY2(writerFiles.value(it.key()) == it.value(), qPrintable(it.key() + QLatin1Char(' ') + firstDifference(it.value(), writerFiles.value(it.key()))));
}

void TestBuiltInWriters::leavesOtherTemplatesToTheEngine_data()
{
    enum Change { Comment, Libraries, UnplainBody, UnplainFixture, UnplainGlobal };
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("change");
    QTest::newRow("a comment added to the template") << "box2d-json" << int(Comment);
    QTest::newRow("a tag library folder") << "generic-xml" << int(Libraries);
    QTest::newRow("a body value no writer knows") << "chipmunk-json" << int(UnplainBody);
    QTest::newRow("a fixture value no writer knows") << "generic-json" << int(UnplainFixture);
    QTest::newRow("bit names that are no list") << "box2d-json" << int(UnplainGlobal);
}

// A user's copy of a shipped exporter with a changed template or engine files of its own, and a
// value the writer does not know, go to the engine: with no renderer to start, such a publish
// fails, where the same publish of the shipped exporter succeeds.
void TestBuiltInWriters::leavesOtherTemplatesToTheEngine()
{
    // Must list the same entries in the same order as the enum in the data function, because the
    // table carries them as plain integers.
    enum Change { Comment, Libraries, UnplainBody, UnplainFixture, UnplainGlobal };
    QFETCH(QString, folder);
    QFETCH(int, change);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    QVERIFY(QDir().mkpath(copy));
    for (const QString &name : QDir(shippedFolder(folder)).entryList(QDir::Files))
        QVERIFY(QFile::copy(shippedFolder(folder) + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
    const auto shipped = Exporter::load(shippedFolder(folder));
    // The copy is loaded while it still equals the shipped folder, and the changes follow. The
    // publish itself therefore has to notice them.
    const auto copied = Exporter::load(copy);
    if (change == Comment) {
        QFile file(copy + QLatin1Char('/') + copied->templateName());
        // A template comment produces no output, so the rendered text would be the same; the
        // changed template alone must be enough to rule out the writer.
        QVERIFY(file.open(QIODevice::Append));
        file.write("{# mine #}");
    } else if (change == Libraries) {
        // The folder stays empty, so its mere presence has to send the publish to the engine.
        QVERIFY(QDir().mkpath(copy + QStringLiteral("/grantlee/5.3")));
    }
    const auto fill = [&](ElementListModel &document) {
        publish::addBody(document, QStringLiteral("plain"), QSize(20, 20), QPointF(10, 10));
        // The unknown body or fixture value goes into the second body, so looking at the first one
        // is not enough to find it. With a changed folder none of the conditions below applies,
        // and the document holds only ordinary values.
        Element *body = publish::addBody(document, QStringLiteral("odd"), QSize(20, 20), QPointF(10, 10));
        Fixture *fixture = publish::addCircle(body, QPointF(3, 4), 2);
        const Exporter &exporter = *document.exporter();
        if (change == UnplainBody)
            body->setValueDirect(exporter.bodyParameters().first()->name, QVariantList({1, 2}));
        if (change == UnplainFixture)
            fixture->setValueDirect(exporter.fixtureParameters().first()->name, QVariant(QPointF(1, 2)));
        if (change == UnplainGlobal)
            document.setValueDirect(exporter.bitfieldParameters().first()->name, QStringLiteral("not a list"));
    };
    ElementListModel mine;
    const bool changesTheFolder = change == Comment || change == Libraries;
    mine.setExporter(changesTheFolder ? copied.get() : shipped.get());
    fill(mine);
    RenderProcess::setProgramForTests(dir.filePath(QStringLiteral("no-renderer")));
    const QString output = dir.filePath(QStringLiteral("out"));
    // The message is checked, not just the failure: it shows that the publish got as far as
    // starting the renderer, so it had chosen the engine.
    QVERIFY2(publishFailure(output, mine).contains(QLatin1String("could not be started")), "the engine renders it");

    // The counter-check: the same document with the shipped exporter publishes although no
    // renderer can be started, so the failure above is due to the changed folder.
    if (changesTheFolder) {
        ElementListModel asShipped;
        asShipped.setExporter(shipped.get());
        fill(asShipped);
        QCOMPARE(publishFailure(dir.filePath(QStringLiteral("shipped")), asShipped), QString());
    }
}

// Cancel ends the writer's publish at once: no finished, nothing published, and its end is told
// once the thread has stopped.
void TestBuiltInWriters::cancelStopsTheWriter()
{
    const auto exporter = Exporter::load(shippedFolder(QStringLiteral("chipmunk-json")));
    ElementListModel document;
    document.setExporter(exporter.get());
    QRandomGenerator random(5);
    Corpus corpus;
    // Many small bodies give the job enough steps for a cancel to arrive well before the last one.
    corpus.bodies = 2000;
    corpus.maxFixtures = 1;
    fillRandom(random, document, corpus);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    // With no program to start, progress can come from the writer alone.
    RenderProcess::setProgramForTests(dir.filePath(QStringLiteral("no-renderer")));
    PublishJob job(output, document);
    // Both spies must be attached before the start, or an early signal would go uncounted.
    QSignalSpy finished(&job, &PublishJob::finished);
    QSignalSpy ended(&job, &PublishJob::ended);
    // The first bodies are written: the writer is at work.
    bool writing = false;
    connect(&job, &PublishJob::progress, &job, [&](int done, int total) {
        // Cancels once, and not when the job is nearly done: with a total of 2000, a report of
        // 1999 comes too late to count as work in progress.
        if (writing || done >= total - 1)
            return;
        writing = true;
        job.cancel();
    });
    job.start();
    // Waits while handling events, so that signals from the job can arrive. A job that finishes by
    // itself ends the wait early, and the next check then reports that no cancel took place.
    QTRY_VERIFY_WITH_TIMEOUT(writing || job.isFinished(), 120000);
    QVERIFY(writing);
    QVERIFY(job.isFinished());
    // After a cancel the job counts as finished at once, but its thread may still be running. The
    // count of finished signals and the output folder are looked at only after the end has been
    // told, when nothing can change them any more.
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 60000);
    QVERIFY(job.hasEnded());
    QCOMPARE(finished.count(), 0);
    QVERIFY2(publishedFiles(output, true).isEmpty(), "a cancelled publish writes no file");
}

QTEST_GUILESS_MAIN(TestBuiltInWriters)
#include "tst_builtinwriters.moc"
