/*
 * Runs the same template, globals and bodies through two renderer processes, one beside the
 * program's template engine and one beside the released engine, and requires equal output. The
 * setup builds the second renderer's folder once, and the data functions supply the templates. For
 * each row a template folder is written and one helper drives each process: it sends every frame
 * on standard input, waits for the end and sorts the answer into bytes, frame kinds and a failure
 * text. The tests first prove from the dynamic loader's log which engine ran, since two runs of
 * one engine would agree without showing anything.
 */
#include "renderprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using RenderProtocol::Frame;

// The program's template engine carries patches that make loops and lookups cheaper; the engine
// as released is their reference. Every template of the corpus goes through the renderer twice,
// once beside each engine, and the published bytes must be the same, bit for bit.
class TestEngineReference : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots and runs none of them when it fails, so the
    // tests may rely on m_referenceRenderer being set.
    void initTestCase();
    void sameBytes_data();
    void sameBytes();
    void shippedTemplates_data();
    void shippedTemplates();

private:
    // Holds the reference renderer's folder and one folder for each row, all removed with the test
    // object. A row must therefore not be named "reference", nor share its name with another row.
    QTemporaryDir m_dir;
    QString m_referenceRenderer;
};

namespace {

// Both runs use one hash seed: the order in which a template walks a hash (forloop.items) is
// the seed's, in either engine.
const QString hashSeed = QStringLiteral("QT_HASH_SEED=0");

// What one run left behind. An empty failure alone does not mean success: a process that ends
// normally without sending a frame also leaves it empty, so the tests look at kinds too.
struct Rendering
{
    // The payloads of the Part frames joined in order, so it does not matter into how many pieces
    // a renderer splits its output.
    QByteArray bytes;
    // The frames other than Part, in order of arrival. A good run gives exactly Loaded, then
    // Rendered.
    QList<Frame> kinds;
    QString failure; // the renderer's reason, or how the process ended
    QByteArray errors; // its standard error, where the dynamic loader names what it loaded
};

using Files = QHash<QString, QByteArray>; // template name -> text

// One publish of the template "main.txt" among files, as the editor asks the renderer for it.
Rendering render(const QString &program, const QString &folder, const QVariantMap &globals,
                 const QVariantList &bodies)
{
    // The whole input is built in memory before the process starts, so a value that cannot be
    // encoded ends the run without a renderer. The frames go in the order Setup, Globals, one Body
    // for each body, End.
    Rendering result;
    QByteArray input;
    RenderProtocol::appendFrame(input, Frame::Setup,
                                RenderProtocol::encodeSetup({folder, QStringLiteral("main.txt"), {}, {}}));
    QByteArray payload;
    if (!RenderProtocol::appendValue(payload, globals)) {
        result.failure = QStringLiteral("the globals cannot be sent");
        return result;
    }
    RenderProtocol::appendFrame(input, Frame::Globals, payload);
    for (const QVariant &body : bodies) {
        // The buffer is reused and appendValue adds to its end; without clearing it, each body's
        // frame would start with the globals and the bodies before it.
        payload.clear();
        if (!RenderProtocol::appendValue(payload, body)) {
            result.failure = QStringLiteral("a body cannot be sent");
            return result;
        }
        RenderProtocol::appendFrame(input, Frame::Body, payload);
    }
    RenderProtocol::appendFrame(input, Frame::End);

    QProcess renderer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    // Makes the dynamic loader log the files it handles to standard error, which is where
    // loadedFrom looks for the engine's tag library.
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    renderer.setProcessEnvironment(environment);
    renderer.start(program);
    if (!renderer.waitForStarted(60000)) {
        result.failure = QStringLiteral("did not start: ") + renderer.errorString();
        return result;
    }
    renderer.write(input);
    // Closes the renderer's standard input once the buffered frames are written, so that it sees
    // the end of its input.
    renderer.closeWriteChannel();
    // While waiting, QProcess keeps writing the input and collecting both output channels, so
    // neither side blocks on a full pipe, even with the loader's long log.
    if (!renderer.waitForFinished(120000)) {
        renderer.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed at the
        // return.
        renderer.waitForFinished(10000);
        result.failure = QStringLiteral("did not end within 120 s; it was killed");
        return result;
    }
    // Read before the crash check, so that a crashed run still tells which engine it had loaded.
    result.errors = renderer.readAllStandardError();
    // Only a crash counts here. The exit code is not looked at; a renderer that ends normally is
    // judged by the frames it sent.
    if (renderer.exitStatus() != QProcess::NormalExit) {
        result.failure = QStringLiteral("crashed");
        return result;
    }
    RenderProtocol::FrameReader reader;
    reader.append(renderer.readAllStandardOutput());
    Frame kind;
    while (reader.next(kind, payload)) {
        // Output pieces are kept out of kinds, so two runs that cut the same bytes differently
        // still compare equal.
        if (kind == Frame::Part) {
            result.bytes += payload;
            continue;
        }
        result.kinds.append(kind);
        // A kind other than these two carries its reason as UTF-8 text. If several arrive, the
        // last one's text stays.
        if (kind != Frame::Loaded && kind != Frame::Rendered)
            result.failure = QString::fromUtf8(payload);
    }
    return result;
}

// Which template engine library a run loaded its tags from: the dynamic loader names every file
// it initialises.
bool loadedFrom(const Rendering &run, const QString &libraryFolder)
{
    // A plain text search in the loader's log, so libraryFolder must be spelled as the loader
    // prints it: filePath only joins the parts and resolves no links. It is the folder that holds
    // "grantlee", such as the "lib" folder of the reference engine.
    return run.errors.contains("calling init: " + QDir(libraryFolder).filePath("grantlee/5.3/grantlee_defaulttags.so").toUtf8());
}

// Writes each entry as a file directly in folder, which is created with its parents if needed. A
// file of the same name is overwritten. The first failure, a short write included, ends it with
// false and leaves the files already written.
bool writeFiles(const QString &folder, const Files &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// A map with the keys x and y, the form in which the corpus holds points, vertices, centers and
// anchors.
QVariantMap point(double x, double y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

// Data with every kind of container a template meets: maps (sorted), hashes, lists of mixed
// values, lists of lists to unpack, keys that shadow the containers' own words, and empties.
QVariantMap corpusGlobals()
{
    // Each value is the size before the insert plus one, so "one" gets 1 and "seven" gets 7;
    // g.hash.three can then be checked by eye.
    QVariantHash hash;
    for (const char *name : {"one", "two", "three", "four", "five", "six", "seven"})
        hash.insert(QString::fromLatin1(name), int(hash.size()) + 1);
    // Every seventh entry, from index 0, is a text such as "s7"; the others are half their index.
    // The last one, index 1999, is 999.5, as 1999 % 7 is 4.
    QVariantList big;
    for (int i = 0; i < 2000; ++i)
        big.append(i % 7 == 0 ? QVariant(QStringLiteral("s%1").arg(i)) : QVariant(i * 0.5));
    // The templates count on these sizes: "items" has seven entries, so index 6 is the last and 7
    // is just past the end, and "map.list" starts with the single digit 7. A change here can empty
    // a case of its meaning without failing it.
    return {
        {QStringLiteral("name"), QStringLiteral("Crate & <Co> \"x\"")},
        {QStringLiteral("text"), QStringLiteral("hello World")},
        {QStringLiteral("number"), 42},
        {QStringLiteral("items"),
         QVariantList{1, 2.5, QStringLiteral("three"), true, QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}},
                      QVariantList{4, 5}, -3}},
        {QStringLiteral("words"), QVariantList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a"),
                                               QStringLiteral("c"), QStringLiteral("a")}},
        {QStringLiteral("pairs"), QVariantList{QVariantList{1, QStringLiteral("a")}, QVariantList{2, QStringLiteral("b"), 9},
                                               QVariantList{3}, QStringLiteral("odd")}},
        {QStringLiteral("points"), QVariantList{point(3, 1), point(1, 2), point(2, 0), point(1, -1)}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1},
                                            {QStringLiteral("c"), point(1.5, -2)},
                                            {QStringLiteral("list"), QVariantList{7, 8, 9}}}},
        {QStringLiteral("shadow"), QVariantMap{{QStringLiteral("items"), QStringLiteral("mine")},
                                               {QStringLiteral("count"), -1}, {QStringLiteral("keys"), 0},
                                               {QStringLiteral("size"), QStringLiteral("big")}}},
        {QStringLiteral("hash"), hash},
        {QStringLiteral("nested"),
         QVariantHash{{QStringLiteral("list"), QVariantList{QVariantHash{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}},
                                                            QVariantMap{{QStringLiteral("a"), 3}}}},
                      {QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QVariantList{QStringLiteral("z"), 5}}}},
                      {QStringLiteral("hash"), QVariantHash{{QStringLiteral("deep"), QVariantHash{{QStringLiteral("x"), 1}}}}}}},
        {QStringLiteral("empty"), QVariantList()},
        {QStringLiteral("emptyMap"), QVariantMap()},
        {QStringLiteral("emptyHash"), QVariantHash()},
        {QStringLiteral("big"), big},
    };
}

// Bodies as publishing builds them, with what the shipped templates ask for.
QVariantList corpusBodies()
{
    // Twelve bodies from a fixed seed, so the same data comes back on each call and a failing row
    // can be repeated.
    QVariantList bodies;
    QRandomGenerator random(97);
    // Quotes, markup characters, a tab, the line separator U+2028, letters outside ASCII and a
    // null string: text that escaping has to deal with. With five names, bodies 4 and 9 get the
    // null one.
    const QStringList names = {QStringLiteral("crate"), QStringLiteral("a \"b\" <c> & d"), QStringLiteral("t\tab\u2028x"),
                               QStringLiteral("Zoë-ß"), QString()};
    for (int b = 0; b < 12; ++b) {
        QVariantList fixtures;
        // Bodies have none to three fixtures in turn; 0, 4 and 8 have none, which covers the empty
        // list.
        for (int f = 0; f < b % 4; ++f) {
            // For f = 0 the restitution is -0.125 * 0, a negative zero, so the way an engine
            // prints its sign is compared as well.
            QVariantMap fixture{{QStringLiteral("density"), 1.0 + f}, {QStringLiteral("friction"), 0.25},
                                {QStringLiteral("restitution"), -0.125 * f}, {QStringLiteral("isSensor"), f == 1},
                                {QStringLiteral("userData"), names.at(f % names.size())},
                                {QStringLiteral("categoryBits"), 1 << f}, {QStringLiteral("maskBits"), 65535},
                                {QStringLiteral("groupIndex"), -f}};
            // Mixes the shapes within a body: body 3 has a circle at f = 0 and polygons at f = 1
            // and f = 2. Either kind carries only its own geometry keys, so a template that asks
            // for the other's meets a missing value.
            const bool circle = (b + f) % 3 == 0;
            fixture.insert(QStringLiteral("isCircle"), circle);
            fixture.insert(QStringLiteral("isPolygon"), !circle);
            fixture.insert(QStringLiteral("type"), circle ? QStringLiteral("CIRCLE") : QStringLiteral("POLYGON"));
            if (circle) {
                // The y lies below 0.001, which brings very small numbers into the number
                // formatting.
                fixture.insert(QStringLiteral("center"), point(random.bounded(200) - 100.5, random.bounded(1e-3)));
                fixture.insert(QStringLiteral("radius"), 12.5 + f);
            } else {
                QVariantList pieces;
                QVariantList hull;
                // Fixture f has 1 + f pieces of three to eight vertices. With b = 3 and f = 1 they
                // have 6 and 7, so the hull gets 13.
                for (int p = 0; p < 1 + f; ++p) {
                    QVariantList piece;
                    for (int v = 0; v < 3 + (p + b) % 6; ++v) {
                        // Large values with a fraction of a third for x and sevenths for y: most
                        // have no exact decimal form, so a difference in rounding or in printed
                        // digits shows.
                        const QVariantMap vertex = point(random.bounded(1e6) - 5e5 + 1.0 / 3, -random.bounded(64) / 7.0);
                        piece.append(vertex);
                        // The hull here is just the vertices of all pieces in order, not a
                        // computed outline. The templates only need a list of points.
                        hull.append(vertex);
                    }
                    // The QVariant around the list matters: QList has an append that takes a whole
                    // list, and a bare piece would be spliced in vertex by vertex instead of
                    // becoming one entry.
                    pieces.append(QVariant(piece));
                }
                fixture.insert(QStringLiteral("polygons"), pieces);
                fixture.insert(QStringLiteral("hull"), hull);
            }
            fixtures.append(fixture);
        }
        bodies.append(QVariantMap{{QStringLiteral("name"), names.at(b % names.size())},
                                  {QStringLiteral("bodyType"), QStringLiteral("dynamic")},
                                  {QStringLiteral("fixedRotation"), b % 2 == 0}, {QStringLiteral("bullet"), false},
                                  {QStringLiteral("linearDamping"), 0.1 * b}, {QStringLiteral("mass"), b},
                                  {QStringLiteral("size"), QVariantMap{{QStringLiteral("width"), 10 + b},
                                                                       {QStringLiteral("height"), 20}}},
                                  {QStringLiteral("anchorPointAbs"), point(5 + b, 10)},
                                  {QStringLiteral("anchorPointRel"), point(0.5, 0.5)},
                                  {QStringLiteral("fixtures"), fixtures}});
    }
    return bodies;
}

// A tree of maps, hashes and lists three levels deep, with numbers, texts and booleans at its
// leaves, drawn from seed.
QVariant seededTree(QRandomGenerator &random, int depth)
{
    // At depth 0 only the leaf kinds 3 to 5 can come up, which ends the recursion. Above that all
    // six are possible, so a branch may also stop early with a leaf.
    const int kind = depth == 0 ? 3 + int(random.bounded(3)) : int(random.bounded(6));
    // Drawn for leaves too, where it goes unused; moving it into the container cases would change
    // every later draw and so the trees of each seed. Zero is possible and gives an empty
    // container.
    const int size = int(random.bounded(5));
    switch (kind) {
    case 0: {
        QVariantMap map;
        // Keys come from k0 to k8 and a repeated one replaces the earlier value, so a map may end
        // up with fewer than size entries. The order of the two draws in this call is left to the
        // compiler; both renderers still get the same finished tree.
        for (int i = 0; i < size; ++i)
            map.insert(QStringLiteral("k%1").arg(random.bounded(9)), seededTree(random, depth - 1));
        return map;
    }
    case 1: {
        QVariantHash hash;
        for (int i = 0; i < size; ++i)
            hash.insert(QStringLiteral("k%1").arg(random.bounded(9)), seededTree(random, depth - 1));
        return hash;
    }
    case 2: {
        QVariantList list;
        for (int i = 0; i < size; ++i)
            list.append(seededTree(random, depth - 1));
        return list;
    }
    case 3:
        // From -100 to 99.
        return int(random.bounded(200)) - 100;
    case 4:
        return QStringLiteral("t%1").arg(random.bounded(50));
    default:
        return random.bounded(2) == 0;
    }
}

// Walks whatever it is given three levels deep, asking each value every question a template can
// ask of a container.
const QByteArray walker =
    "{% for k, v in tree.items %}[{{ k }}:{{ v }}|{{ v.count }}|{{ v.size }}|{{ v.0 }}|{{ v.1 }}|{{ v.k1 }}|{{ v.keys|join:\",\" }}"
    "{% for a in v %}<{{ forloop.counter }}{{ a }}{{ a.count }}{{ a.k2 }}"
    "{% for b, c in a.items %}({{ forloop.parentloop.counter }}{{ forloop.parentloop.parentloop.counter }}{{ b }}={{ c }}"
    "{{ c.0 }}{{ c.k3 }}{{ c.values|length }}{% if c %}T{% endif %}){% empty %}!{% endfor %}>{% endfor %}"
    "{% for a in v.values %}{{ a }}{% endfor %}{% for a in v.items reversed %}{{ a.0 }}{% endfor %}]{% endfor %}";

} // namespace

// The reference renderer is the program's own renderer beside the released engine's library;
// the tags then come from that engine's plug-in folder, which it names itself.
void TestEngineReference::initTestCase()
{
    // Without a configured engine the whole test fails here instead of being skipped, so a missing
    // reference cannot pass for agreement.
    QVERIFY2(QString::fromUtf8(OSTREL_REFERENCE_ENGINE).size() > 0,
             "no reference engine: configure with scripts/setup.sh, which builds it");
    const QString library = QDir(QString::fromUtf8(OSTREL_REFERENCE_ENGINE)).filePath("lib/libGrantlee_Templates.so.5");
    QVERIFY2(QFile::exists(library), qPrintable(library + " is missing: run scripts/setup.sh"));
    // Compares the folders with links resolved, so that two spellings of one engine's folder are
    // not taken for two engines.
    QVERIFY(QDir(QString::fromUtf8(OSTREL_REFERENCE_ENGINE)).canonicalPath()
            != QDir(QString::fromUtf8(OSTREL_ENGINE_LIBRARY_DIR) + "/..").canonicalPath());
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(QStringLiteral("reference"));
    QVERIFY(QDir().mkpath(folder));
    m_referenceRenderer = folder + QStringLiteral("/ostrel-render");
    // A real copy, not a link: the system resolves a link to the file it names, and the process
    // would then count as living in the program's folder and not beside the library linked below.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-render"), m_referenceRenderer));
    // Replaces the whole set of permissions: the owner may read and run the copy, and nothing else
    // is granted.
    QVERIFY(QFile::setPermissions(m_referenceRenderer, QFile::ReadOwner | QFile::ExeOwner));
    // The link has the name under which the renderer looks for its engine; the library itself
    // stays in the reference engine's own folder.
    QVERIFY(QFile::link(library, folder + QStringLiteral("/libGrantlee_Templates.so.5")));
}

void TestEngineReference::sameBytes_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QVariantMap>("globals");

    const QVariantMap globals = corpusGlobals();
    // Wraps text so that the templates can say g for the globals, and adds it to the further files
    // as "main.txt", the name render asks for. The row's name becomes a folder name in sameBytes,
    // so it must be unique and hold no slash.
    const auto row = [&](const char *name, const QByteArray &text, const Files &more = {}) {
        Files files = more;
        files.insert(QStringLiteral("main.txt"), "{% with global as g %}" + text + "{% endwith %}");
        QTest::newRow(name) << files << globals;
    };
    // Prints each counter of a loop. On the first of seven turns counter0 is 0, counter 1,
    // revcounter 7 and revcounter0 6.
    const QByteArray counters = "{{ forloop.counter0 }},{{ forloop.counter }},{{ forloop.revcounter }},"
                                "{{ forloop.revcounter0 }},{{ forloop.first }},{{ forloop.last }};";
    row("counters", "{% for x in g.items %}" + counters + "{{ x }}{% endfor %}");
    row("counters-reversed", "{% for x in g.items reversed %}" + counters + "{{ x }}{% endfor %}");
    // make_list turns the number 7 into a list of its one digit, so the loop has a single turn
    // that is both first and last.
    row("counters-of-one", "{% for x in g.map.list.0|make_list %}" + counters + "{% endfor %}");
    // Prints only turns 397, 794, 1191, 1588, 1985 and the last, 2000, which keeps the output
    // short while the counters run over a long list.
    row("counters-at-2000", "{% for x in g.big %}{% if forloop.last or forloop.counter|divisibleby:397 %}"
                            + counters + "{{ x }}{% endif %}{% endfor %}");
    // An outer loop's forloop gains a parentloop once an inner loop ran, holding the map as it
    // was then; the outer loop's later turns show that earlier map.
    row("parentloop-chains", "{% for a in g.words %}{{ forloop.parentloop.counter }}|"
                             "{% for b in g.points %}{% for c in g.map.list reversed %}{{ forloop.counter }}"
                             "{{ forloop.parentloop.counter }}{{ forloop.parentloop.parentloop.counter }}"
                             "{{ forloop.parentloop.parentloop.last }}{{ forloop.parentloop.revcounter }}."
                             "{% endfor %}{{ forloop.parentloop.counter }}{% endfor %}"
                             "{{ forloop.counter }}{{ forloop.parentloop.counter }}{{ forloop.parentloop.parentloop.counter }};"
                             "{% endfor %}");
    // Reads outer before, during and after an inner loop. An engine that updates one forloop map
    // in place could change what outer holds, and this would show it.
    row("forloop-in-with", "{% for a in g.words %}{% with forloop as outer %}{% for b in g.items %}"
                           "{{ outer.counter }}{{ outer.last }}{{ forloop.counter }}{{ forloop.parentloop.counter }}"
                           "{% endfor %}{{ outer.counter }}{{ outer.parentloop.counter }}{% endwith %}"
                           "{{ forloop.counter }};{% endfor %}");
    // Inside the with, forloop is a text, so the inner loop finds something other than a loop's
    // map where its parent should be.
    row("forloop-shadowed-by-with", "{% for a in g.words %}{% with a as forloop %}{% for b in g.map.list %}"
                                    "{{ forloop.counter }}{{ forloop.parentloop }}{{ forloop.parentloop.counter }}"
                                    "{% endfor %}{{ forloop }}{% endwith %}{{ forloop.counter }};{% endfor %}");
    row("loop-variable-named-forloop", "{% for forloop in g.items %}{{ forloop }}{{ forloop.counter }}{% endfor %}"
                                       "{% for forloop in g.points %}{{ forloop.x }}{{ forloop.counter }}{% endfor %}");
    // Prints the keys as well as the values, so an entry too many or too few in forloop shows up
    // too.
    row("forloop-items", "{% for a in g.words %}{% for k, v in forloop.items %}{{ k }}={{ v }},{% endfor %};"
                         "{% for b in g.empty %}{% empty %}{{ forloop.keys|length }}{% endfor %}{% endfor %}");
    row("cycle", "{% for x in g.items %}{% cycle 'a' 'b' 'c' %}{% cycle x 'y' as c %}{{ c }}{% endfor %}"
                 "{% for x in g.words reversed %}{% cycle 'p' 'q' %}{% endfor %}");
    // The words are b, a, a, c, a: the second a in a row is the unchanged case and takes the else
    // branch, while the last a follows c and counts as changed.
    row("ifchanged", "{% for w in g.words %}{% ifchanged %}{{ w }}{% endifchanged %}"
                     "{% ifchanged w %}!{% else %}?{% endifchanged %}"
                     "{% for p in g.points %}{% ifchanged p.x %}{{ p.x }}{% endifchanged %}{% endfor %}{% endfor %}");
    // The entries of g.pairs have two, three and one values, and the last is a text, so unpacking
    // meets lists that fit, are too long and too short, and no list at all.
    row("unpacked", "{% for a, b in g.pairs %}{{ a }}-{{ b }};{% endfor %}{% for x, y in g.points %}{{ x }}/{{ y }};{% endfor %}"
                    "{% for a, b, c in g.pairs reversed %}{{ a }}{{ b }}{{ c }}{{ forloop.counter }};{% endfor %}"
                    "{% for k, v in g.map.items %}{{ k }}={{ v }}{{ v.x }};{% endfor %}"
                    "{% for k, v in g.hash.items %}{{ k }}={{ v }};{% endfor %}");
    row("list-index-and-count", "{{ g.items.0 }}|{{ g.items.4.k }}|{{ g.items.5.1 }}|{{ g.items.7 }}|{{ g.items.70 }}|"
                                "{{ g.items.count }}|{{ g.items.size }}|{{ g.words.4 }}|{{ g.empty.count }}|{{ g.empty.0 }}|"
                                "{{ g.items.first }}|{{ g.items.items }}|{{ g.big.1999 }}|{{ g.big.2000 }}|{{ g.big.count }}");
    row("empty-loops", "{% for x in g.empty %}x{% empty %}none{% endfor %}|{% for x in g.emptyMap %}x{% empty %}m{% endfor %}|"
                       "{% for x in g.emptyHash %}x{% empty %}h{% endfor %}|{% for x in g.missing %}x{% empty %}-{% endfor %}|"
                       "{% for x in g.number %}{{ x }}{% empty %}n{% endfor %}|{% for x in g.text %}{{ x }}{% empty %}t{% endfor %}|"
                       "{% for x in g.map %}{{ x }}{% empty %}M{% endfor %}|{% for x in g.hash %}{{ x }}{% empty %}H{% endfor %}|"
                       "{% for x in g.empty reversed %}x{% endfor %}{% for a, b in g.empty %}x{% endfor %}");
    row("nested-containers", "{{ g.map.c.x }}|{{ g.map.c.y }}|{{ g.hash.three }}|{{ g.hash.count }}|{{ g.hash.size }}|"
                             "{{ g.nested.list.0.a }}|{{ g.nested.list.1.a }}|{{ g.nested.list.count }}|{{ g.nested.map.k.0 }}|"
                             "{{ g.nested.map.k.1 }}|{{ g.nested.hash.deep.x }}|{{ g.nested.hash.deep.count }}|"
                             "{{ g.map.count }}|{{ g.map.keys|join:\",\" }}|{{ g.map.values|length }}|{{ g.map.missing }}|"
                             "{{ g.map.list }}|{{ g.emptyMap.count }}|{{ g.emptyHash.items|length }}");
    // The map has keys named items, count, keys and size. "values" is the one container word it
    // does not shadow, and stands for its four entries.
    row("shadowing-keys", "{{ g.shadow.items }}|{{ g.shadow.count }}|{{ g.shadow.keys }}|{{ g.shadow.size }}|"
                          "{{ g.shadow.values|length }}|{% for k in g.shadow.values %}{{ k }}{% endfor %}");
    row("dictsort-and-items-order", "{% for k, v in g.map.items %}{{ k }},{% endfor %}|{% for k in g.map.keys %}{{ k }}{% endfor %}|"
                                    "{% for p in g.points|dictsort:\"x\" %}{{ p.x }}{{ p.y }},{% endfor %}|"
                                    "{% for p in g.points|dictsort:\"y\" reversed %}{{ p.y }},{% endfor %}|"
                                    "{% for k, v in g.hash.items|dictsort:\"0\" %}{{ k }}{{ v }}{% endfor %}|"
                                    "{% for k, v in g.hash.items %}{{ k }}{% endfor %}|{% for v in g.hash.values %}{{ v }}{% endfor %}|"
                                    "{% for k, v in g.nested.items|dictsort:\"0\" %}{{ k }}{{ v.count }}{% endfor %}");
    // No global is named "values", so this asks the container of the globals for its own list,
    // which holds full and empty containers, texts and a number.
    row("truth", "{% for v in g.values %}{% if v %}T{% else %}F{% endif %}{% endfor %}|{% if g.map.c %}C{% endif %}"
                 "{% if g.items.6 %}N{% endif %}{% if g.map.list.0 %}L{% endif %}{% if not g.map.missing %}!{% endif %}"
                 "{% if g.hash and not g.emptyHash %}&{% endif %}{% if g.empty or g.items %}|{% endif %}");
    // The random filter may pick differently in each run, so only the length of its choice is
    // printed. Each word is one letter long, which makes that 1 whatever is picked.
    row("filters", "{{ g.items|length }}|{{ g.words|join:\"-\" }}|{{ g.items|first }}|{{ g.items|last }}|{{ g.words|slice:\":2\" }}|"
                   "{% for w in g.words|slice:\"1:\" %}{{ w }}{% endfor %}|{{ g.words|random|length }}|"
                   "{{ g.name }}|{{ g.name|escapejs }}|{{ g.text.upper }}|{{ g.text|upper }}|{{ g.map.c.x|add:1 }}|"
                   "{{ g.number|add:g.map.a }}|{{ g.map.list|join:\"+\" }}|{{ g.items|length_is:7 }}");
    row("enumerations", "{% for x in Qt.CheckState %}{{ x }}{{ x.key }}{{ forloop.revcounter }},{% endfor %}"
                        "{% for x in Qt.CheckState reversed %}{{ x.key }}{% endfor %}");
    // The second range gives 1, 4 and 7. Regroup joins only neighbours, so the points are sorted
    // by x first; the two with x = 1 then form one group.
    row("range-and-regroup", "{% range 5 as i %}{{ i }}{% endrange %}{% range 1 9 3 as i %}{{ i }}{% endrange %}|"
                             "{% regroup g.points|dictsort:\"x\" by x as grouped %}{% for group in grouped %}{{ group.grouper }}:"
                             "{% for p in group.list %}{{ p.y }}{{ forloop.parentloop.counter }}{% endfor %};{% endfor %}");
    // The included file's loop has the includer's loop as its parent, and its cycle tag runs once
    // for each word.
    row("loops-in-includes", "{% for a in g.words %}{% include \"inner.txt\" %}{% endfor %}",
        {{QStringLiteral("inner.txt"), "{% for b in g.map.list %}{{ forloop.counter }}{{ forloop.parentloop.counter }}"
                                       "{% endfor %}{{ forloop.counter }}{% cycle 'x' 'y' %};"}});
    row("bodies", "{% for body in bodies %}{{ body.name }}:{% for f in body.fixtures %}{{ f.type }}{{ forloop.counter }}"
                  "{% for piece in f.polygons %}{% for p in piece %}{{ p.x }},{{ p.y }}{% if not forloop.last %} {% endif %}"
                  "{% endfor %}{{ forloop.parentloop.parentloop.counter }}{% endfor %}{{ f.center.x }}{% endfor %}"
                  "{{ body.fixtures.count }}{{ body.size.width }}{% if forloop.last %}.{% endif %}{% endfor %}"
                  "{{ g.bodies.0.name }}{{ g.bodies.count }}");

    // Each row has its own generator, so its eight trees depend on its seed alone and stay the
    // same when seeds are added or removed. These rows skip the helper above because the walker
    // asks for "tree", not g.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        QRandomGenerator random(seed);
        QVariantMap trees;
        for (int i = 0; i < 8; ++i)
            trees.insert(QStringLiteral("t%1").arg(i), seededTree(random, 3));
        // A copy for each row, so that one seed's trees do not reach another row or the plain
        // cases.
        QVariantMap seeded = globals;
        seeded.insert(QStringLiteral("tree"), trees);
        QTest::newRow(qPrintable(QStringLiteral("seeded-%1").arg(seed)))
                << Files{{QStringLiteral("main.txt"), "{% with global.tree as tree %}" + walker + "{% endwith %}"}}
                << seeded;
    }
}

void TestEngineReference::sameBytes()
{
    QFETCH(Files, files);
    QFETCH(QVariantMap, globals);

    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(writeFiles(folder, files));
    const QVariantList bodies = corpusBodies();
    // Both runs get the same folder, globals and bodies; the renderer program is all that differs.
    const Rendering patched = render(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-render"), folder,
                                     globals, bodies);
    const Rendering reference = render(m_referenceRenderer, folder, globals, bodies);

    // Checked before the output: if both processes had loaded the same engine, equal bytes would
    // prove nothing.
    QVERIFY2(loadedFrom(patched, QString::fromUtf8(OSTREL_ENGINE_LIBRARY_DIR)), "the renderer did not load the program's engine");
    QVERIFY2(loadedFrom(reference, QString::fromUtf8(OSTREL_REFERENCE_ENGINE) + QStringLiteral("/lib")),
             "the reference renderer did not load the released engine");
    // The reference has to succeed by itself first. Otherwise two engines failing alike would pass
    // as agreement.
    QVERIFY2(reference.failure.isEmpty() && reference.kinds == QList<Frame>({Frame::Loaded, Frame::Rendered}),
             qPrintable(reference.failure));
    QVERIFY2(patched.failure.isEmpty(), qPrintable(patched.failure));
    QCOMPARE(patched.kinds, reference.kinds);
    // Keeps a template that gives next to nothing in both engines from passing as a match.
    QVERIFY(reference.bytes.size() > 8);
    QCOMPARE(patched.bytes, reference.bytes);
}

void TestEngineReference::shippedTemplates_data()
{
    QTest::addColumn<QString>("exporter");
    for (const char *name : {"box2d-json", "chipmunk-json", "generic-json", "generic-xml"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The shipped templates, which users copy, over bodies of every shape.
void TestEngineReference::shippedTemplates()
{
    QFETCH(QString, exporter);

    const QDir shipped(QString::fromUtf8(OSTREL_SOURCE_DIR) + QStringLiteral("/resources/exporters/") + exporter);
    const QStringList templates = shipped.entryList({QStringLiteral("template.*")}, QDir::Files);
    // Exactly one template is expected in each exporter's folder; the next line takes the first
    // match without looking further.
    QCOMPARE(templates.size(), 1);
    QFile file(shipped.filePath(templates.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The prefix keeps these folders apart from those that sameBytes makes in the same temporary
    // folder.
    const QString folder = m_dir.filePath(QStringLiteral("shipped-") + exporter);
    QVERIFY(writeFiles(folder, {{QStringLiteral("main.txt"), file.readAll()}}));

    // The corpus plus the globals added below, among them an empty filter name and one with a
    // quote in it.
    QVariantMap globals = corpusGlobals();
    globals.insert(QStringLiteral("ptmRatio"), 32.5);
    globals.insert(QStringLiteral("filterBits"), QVariantList{QStringLiteral("wall"), QString(), QStringLiteral("p\"x")});
    globals.insert(QStringLiteral("layerBits"), QVariantList{QStringLiteral("one")});
    globals.insert(QStringLiteral("scale"), 2);
    const QVariantList bodies = corpusBodies();
    const Rendering patched = render(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-render"), folder,
                                     globals, bodies);
    const Rendering reference = render(m_referenceRenderer, folder, globals, bodies);
    QVERIFY2(loadedFrom(reference, QString::fromUtf8(OSTREL_REFERENCE_ENGINE) + QStringLiteral("/lib")),
             "the reference renderer did not load the released engine");
    QVERIFY2(reference.failure.isEmpty() && reference.kinds == QList<Frame>({Frame::Loaded, Frame::Rendered}),
             qPrintable(reference.failure));
    QVERIFY2(patched.failure.isEmpty(), qPrintable(patched.failure));
    // A shipped template over twelve bodies gives far more than this, so a nearly empty result in
    // both engines does not count as agreement.
    QVERIFY(reference.bytes.size() > 1000);
    QCOMPARE(patched.bytes, reference.bytes);
}

QTEST_GUILESS_MAIN(TestEngineReference)
#include "tst_enginereference.moc"
