/*
 * Publishes small documents through templates written on the spot and compares what lands on disk.
 * A typical test fills an ExporterFolder, loads it with loadExporter, attaches the exporter to an
 * ElementListModel, adds bodies and calls publishProject with an output file, or with a folder
 * when multiFile is set. A few tests skip the template and drive writeMultiFileOutput or
 * MultiFileOutput directly. Failure tests expect an Error, in several cases with its exact
 * wording, and then check that the output place is as it was before. The tests share one temporary
 * folder, so exporters and outputs need names that do not collide.
 */
#include "publisher.h"
#include "testsupportpublish.h"

#include "error.h"
#include "exportertemplateloader.h"
#include "multifileoutput.h"
#include "namedpipe.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace publish;

// Publishing through real templates in exporter folders of the test's own: what the template
// sees, how single and multi-file output is written, and every failure.
class TestPublisher : public QObject
{
    Q_OBJECT

private slots:
    void templateSeesEveryKey();
    void singleFileUnchanged();
    void progressCountsBodiesThenOutput();
    // Qt Test pairs slots by name: the one ending in _data fills a table first, then the slot
    // without the suffix runs once per row and reads its columns with QFETCH.
    void multiFileSplit_data();
    void multiFileSplit();
    void multiFileThroughTemplate();
    void multiFileReplacesAllOrNothing_data();
    void multiFileReplacesAllOrNothing();
    void unsafeMarkerNames_data();
    void unsafeMarkerNames();
    void failures_data();
    void failures();
    void renderFailureKeepsEarlierFile();
    void documentWithoutExporter();
    void multiFileWithoutFolder();
    void templateNesting_data();
    void templateNesting();
    void templateFileBound_data();
    void templateFileBound();
    void multiFileNameClashChangesNothing_data();
    void multiFileNameClashChangesNothing();
    void multiFileConflictAtCommit_data();
    void multiFileConflictAtCommit();
    void multiFileRemovesStaleTemporaries();

private:
    // Shared by all tests and rows and removed with the object. Nothing is cleaned between rows,
    // so data-driven tests build the row's tag or value into their folder names.
    QTemporaryDir m_dir;
};

namespace {

// A file that cannot be opened gives a visible marker text, so a comparison tells a missing file
// from an empty one.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// Every file below folder, relative path to content.
QMap<QString, QString> filesBelow(const QString &folder)
{
    // Holds files only: an empty folder leaves no trace here, and a folder that does not exist
    // gives an empty map. Hidden files are not listed either, so tests that look for leftovers
    // also use entryList with QDir::Hidden.
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readText(path));
    }
    return files;
}

using FileMap = QMap<QString, QString>;

} // namespace

// Renders one body with two fixtures and compares the complete text, so a renamed key, a changed
// number format or another order of fixtures shows up as a difference.
void TestPublisher::templateSeesEveryKey()
{
    ExporterFolder spec;
    spec.name = "keys";
    spec.yAxis = "down";
    spec.engine = "box2d";
    // One parameter per level. A default shows up unless the test sets a value: ratio stays 32,
    // kind changes from dynamic to static, and density is 1.5 for the polygon but 3 for the
    // circle. The bitfield names come from the document's own "bits" list.
    spec.parameters =
        "<global><parameter><name>ratio</name><type>float</type><default>32</default></parameter></global>"
        "<body><parameter><name>kind</name><type>string</type><default>dynamic</default></parameter></body>"
        "<fixture><parameter><name>density</name><type>float</type><default>1.5</default></parameter></fixture>"
        "<collision><parameter><name>bits</name><type>bitfield</type><size>2</size></parameter></collision>";
    // The bodies are reached in two ways, as the top-level bodies and, in the last line, as
    // global.bodies; both must lead to the same body.
    spec.templateText =
        "ratio={{ global.ratio }} bits={% for b in global.bits %}{{ b }},{% endfor %}\n"
        "{% for body in bodies %}body {{ body.name }} {{ body.kind }} {{ body.size.width }}x{{ body.size.height }}"
        " abs={{ body.anchorPointAbs.x }},{{ body.anchorPointAbs.y }}"
        " rel={{ body.anchorPointRel.x }},{{ body.anchorPointRel.y }}\n"
        "{% for f in body.fixtures %}{{ f.type }} density={{ f.density }}"
        "{% if f.isCircle %} center={{ f.center.x }},{{ f.center.y }} r={{ f.radius }}{% endif %}"
        "{% if f.isPolygon %} pieces={{ f.polygons|length }} hull={% for p in f.hull %}({{ p.x }},{{ p.y }}){% endfor %}{% endif %}\n"
        "{% endfor %}{% endfor %}"
        "again={% for body in global.bodies %}{{ body.name }}{% endfor %}\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setValueDirect("bits", QStringList({"wall", "hero"}));
    Element *body = addBody(document, "crate", QSize(100, 50), QPointF(50, 25));
    body->setValueDirect("kind", "static");
    // Fixture points are given here in the same coordinates as the body's anchor, but the template
    // sees them relative to that anchor, which is (50,25).
    addPolygon(body, QPolygonF({{40, 30}, {60, 30}, {60, 40}}));
    FixtureCircle *circle = addCircle(body, QPointF(50, 25), 12.5);
    circle->setValueDirect("density", 3);

    const QString output = m_dir.filePath("keys.txt");
    publishProject(output, document);
    // The relative anchor is 50/100 and 25/50, so 0.5,0.5. The polygon point (60,40) lies 10 right
    // of and 15 below the anchor and comes out as (10,-15), its y negated; the hull lists the
    // points in the reverse of the order they were added. The circle sits on the anchor, hence
    // 0,0.
    const QString expected =
        "ratio=32 bits=wall,hero,\n"
        "body crate static 100x50 abs=50,25 rel=0.5,0.5\n"
        "POLYGON density=1.5 pieces=1 hull=(10,-15)(10,-5)(-10,-5)\n"
        "CIRCLE density=3 center=0,0 r=12.5\n"
        "again=crate\n";
    QCOMPARE(readText(output), expected);
}

// Without multiFile a line that looks like a file marker is plain text, and blank lines at both
// ends survive. The document has no bodies, which still publishes and gives a length of 0.
void TestPublisher::singleFileUnchanged()
{
    ExporterFolder spec;
    spec.name = "single";
    spec.templateText = "\n\n--- a.txt ---\nbodies {{ global.bodies|length }}\n\n\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());

    const QString output = m_dir.filePath("single/out.txt");
    publishProject(output, document);
    QCOMPARE(readText(output), QString("\n\n--- a.txt ---\nbodies 0\n\n\n"));
}

// The total is one step per body plus one for the output, so two bodies report 1/3, 2/3 and 3/3.
void TestPublisher::progressCountsBodiesThenOutput()
{
    ExporterFolder spec;
    spec.name = "progress";
    spec.templateText = "{% for body in bodies %}{{ body.name }}\n{% endfor %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "a", QSize(2, 2), QPointF());
    addBody(document, "b", QSize(2, 2), QPointF());

    QList<QPair<int, int>> steps;
    const QString output = m_dir.filePath("progress.txt");
    // A QCOMPARE that fails in here only leaves the lambda, before the step is appended, so the
    // list compared afterwards comes up short as well.
    publishProject(output, document, [&](int done, int total) {
        // The output exists only once the last step is reported.
        QCOMPARE(QFile::exists(output), done == total);
        steps.append({done, total});
    });
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// Fixes how text is cut at lines of the form "--- name ---". Each row gives the text and the exact
// files expected below the output folder.
void TestPublisher::multiFileSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FileMap>("files");

    // Text before the first marker is dropped, and so are blank lines right after a marker. At the
    // end of a section a single line break goes away while two shrink to one: "one\n\n" becomes
    // "one\n", but "two\n" becomes "two".
    QTest::newRow("two-files") << "header\n--- a.txt ---\none\n\n--- b.txt ---\n\ntwo\n"
                               << FileMap({{"a.txt", "one\n"}, {"b.txt", "two"}});
    QTest::newRow("no-final-break") << "--- a.txt ---\none\ntwo"
                                    << FileMap({{"a.txt", "one\ntwo"}});
    // Blank lines between lines of text are content and stay; only the runs at the two ends are
    // cut, here four closing line breaks down to one.
    QTest::newRow("blank-runs") << "--- a.txt ---\n\n\n\none\n\ntwo\n\n\n\n"
                                << FileMap({{"a.txt", "one\n\ntwo\n"}});
    // A marker followed by its line break makes a file even when no text comes after it.
    QTest::newRow("empty-files") << "--- a.txt ---\n--- b.txt ---\n"
                                 << FileMap({{"a.txt", ""}, {"b.txt", ""}});
    // A marker that ends the text without a line break starts no file, unlike b.txt in the row
    // above.
    QTest::newRow("marker-last") << "--- a.txt ---\none\n--- b.txt ---"
                                 << FileMap({{"a.txt", "one"}});
    // Folders named in a marker are created as needed. A ".." is accepted as long as the path
    // stays inside the output folder: sub/../b.txt lands in b.txt.
    QTest::newRow("sub-folder") << "--- sub/a.txt ---\nx\n--- sub/../b.txt ---\ny\n"
                                << FileMap({{"sub/a.txt", "x"}, {"b.txt", "y"}});
    // The name reaches to the last " ---" of the line, so it may contain dashes itself.
    QTest::newRow("dashes-inside") << "--- a --- b ---\nx\n"
                                   << FileMap({{"a --- b", "x"}});
    // The marker has to start at the first column and needs a space on both sides of the name.
    // Lines that miss one of these remain text of the current file.
    QTest::newRow("not-markers") << "--- a.txt ---\n --- b.txt ---\n---b.txt ---\n--- c.txt---\n"
                                 << FileMap({{"a.txt", " --- b.txt ---\n---b.txt ---\n--- c.txt---"}});
    // When a name comes twice, the later section replaces the earlier one; the two are not joined.
    QTest::newRow("rewritten") << "--- a.txt ---\nfirst\n--- a.txt ---\nsecond\n"
                               << FileMap({{"a.txt", "second"}});
    QTest::newRow("no-marker") << "just text\n" << FileMap();
}

void TestPublisher::multiFileSplit()
{
    QFETCH(QString, text);
    // FileMap has to be an alias: written out, the comma in QMap<QString, QString> would split the
    // macro's arguments.
    QFETCH(FileMap, files);

    // A folder per row, because filesBelow would otherwise also find the files of the rows before.
    const QString folder = m_dir.filePath(QString("split-%1").arg(QTest::currentDataTag()));
    writeMultiFileOutput(folder, text);
    QCOMPARE(filesBelow(folder), files);
}

// The same splitting, reached through publishProject: with multiFile set, the output path is a
// folder and the rendered text decides which files go into it.
void TestPublisher::multiFileThroughTemplate()
{
    ExporterFolder spec;
    spec.name = "multi";
    spec.multiFile = true;
    // The marker name comes from the body's name. The blank line after each "w=" line is why the
    // files end in one line break, as in the blank-runs row.
    spec.templateText = "ignored\n{% for body in bodies %}\n--- {{ body.name }}.txt ---\n"
                        "w={{ body.size.width }}\n\n{% endfor %}\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "left", QSize(3, 3), QPointF());
    addBody(document, "right", QSize(7, 7), QPointF());

    const QString folder = m_dir.filePath("multi-out");
    publishProject(folder, document);
    QCOMPARE(filesBelow(folder), FileMap({{"left.txt", "w=3\n"}, {"right.txt", "w=7\n"}}));
}

void TestPublisher::multiFileReplacesAllOrNothing_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::newRow("a folder where a file goes") << true;
    QTest::newRow("every file writable") << false;
}

// Publishes five names' worth of output over an earlier publish, once with a target that cannot be
// replaced and once without. Either the new set is written completely or the old one stays.
void TestPublisher::multiFileReplacesAllOrNothing()
{
    QFETCH(bool, folderInTheWay);

    ExporterFolder spec;
    spec.name = QString("all-or-nothing-%1").arg(folderInTheWay);
    spec.multiFile = true;
    // The counter starts at 1, so the bodies a, b and c give bodies/1-a.json, bodies/2-b.json and
    // bodies/3-c.json after index.txt.
    spec.templateText = "--- index.txt ---\nnew index\n{% for body in bodies %}\n"
                        "--- bodies/{{ forloop.counter }}-{{ body.name }}.json ---\nnew {{ body.name }}\n{% endfor %}\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (const char *name : {"a", "b", "c"})
        addBody(document, name, QSize(1, 1), QPointF());

    // The files of an earlier publish; the second body's file cannot be replaced.
    const QString folder = m_dir.filePath(QString("all-or-nothing-out-%1").arg(folderInTheWay));
    // There is no 2-b.json among the old files: the row without an obstacle must create it while
    // it replaces the other three.
    const FileMap before({{"index.txt", "old index"}, {"bodies/1-a.json", "old a"}, {"bodies/3-c.json", "old c"}});
    QVERIFY(QDir().mkpath(folder + "/bodies"));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(folder + "/" + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value().toUtf8());
    }
    // The obstacle is the target of the third of four files. Files named before it and after it
    // are there to show that neither side is changed.
    if (folderInTheWay)
        QVERIFY(QDir().mkpath(folder + "/bodies/2-b.json/inside"));

    if (!folderInTheWay) {
        publishProject(folder, document);
        QCOMPARE(filesBelow(folder), FileMap({{"index.txt", "new index"}, {"bodies/1-a.json", "new a"},
                                              {"bodies/2-b.json", "new b"}, {"bodies/3-c.json", "new c"}}));
        return;
    }
    try {
        publishProject(folder, document);
        QFAIL("no error");
    } catch (const Error &error) {
        // The message names the file that could not be written, not merely the output folder.
        QVERIFY2(error.text().startsWith("Failed to write " + folder + "/bodies/2-b.json: "), qPrintable(error.text()));
    }
    // Every old file keeps its bytes and no temporary file is left beside them.
    QCOMPARE(filesBelow(folder), before);
    // filesBelow sees no folders and no hidden files, so this lists the folder again with both.
    // 2-b.json is the obstacle itself, still in place.
    QCOMPARE(QDir(folder + "/bodies").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"1-a.json", "2-b.json", "3-c.json"}));
}

// Names that lead out of the output folder. With the output in parent/out, "sub/../../escaped.txt"
// goes down one level and up two and would land in parent; ".." names parent itself, and the last
// row is a full path into the shared temporary folder.
void TestPublisher::unsafeMarkerNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../escaped.txt";
    QTest::newRow("deep-parent") << "sub/../../escaped.txt";
    QTest::newRow("only-dots") << "..";
    QTest::newRow("absolute") << (m_dir.path() + "/escaped.txt");
}

void TestPublisher::unsafeMarkerNames()
{
    QFETCH(QString, name);

    // A body name carries the "../" from an untrusted project into the marker.
    ExporterFolder spec;
    spec.name = QString("unsafe-%1").arg(QTest::currentDataTag());
    spec.multiFile = true;
    // Autoescaping is off so that the body's name reaches the marker exactly as it is. The valid
    // first.txt comes before it to show that a refused name also keeps the good files from being
    // written.
    spec.templateText = "--- first.txt ---\nok\n{% autoescape off %}{% for body in bodies %}--- {{ body.name }} ---\n"
                        "bad\n{% endfor %}{% endautoescape %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, name, QSize(1, 1), QPointF());

    // The output lies one level below a folder of the row's own, so a file that climbs out by one
    // level is still found by the check at the end.
    const QString parent = m_dir.filePath(QString("unsafe-out-%1").arg(QTest::currentDataTag()));
    const QString folder = parent + "/out";
    QVERIFY(QDir().mkpath(folder));
    try {
        publishProject(folder, document);
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.text().startsWith("Failed to write " + folder + "/" + name + ": "),
                 qPrintable(error.text()));
    }
    // Neither the refused file nor first.txt may exist. The absolute name points outside parent,
    // so its target is checked separately.
    QVERIFY(filesBelow(parent).isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath("escaped.txt")));
}

// Covers the stages at which a template can fail: finding it, parsing it, rendering it, and
// reading another file it asks for.
void TestPublisher::failures_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("pipe"); // a named pipe of this name in the exporter's folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing-template") << QByteArray() << "" << "";
    QTest::newRow("parse-error") << QByteArray("{% for body in bodies %}never closed") << "" << "";
    QTest::newRow("unknown-tag") << QByteArray("{% frobnicate %}") << "" << "";
    // The text before the include renders without trouble, so output has already been produced
    // when the missing file is noticed.
    QTest::newRow("render-error") << QByteArray("before {% include \"absent.txt\" %} after") << "" << "absent.txt";
    // Included or extended files are read like the template itself: never from a pipe.
    const QString pipe = "part.txt: it is not a regular file";
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open could hang the publish. The three rows reach the pipe by a fixed name, by a name known
    // only while rendering, and by extends.
    QTest::newRow("included-pipe") << QByteArray("before {% include \"part.txt\" %} after") << "part.txt" << pipe;
    QTest::newRow("included-pipe-by-name") << QByteArray("{% for body in bodies %}{% include body.name %}{% endfor %}")
                                           << "part.txt" << pipe;
    QTest::newRow("extended-pipe") << QByteArray("{% extends \"part.txt\" %}") << "part.txt" << pipe;
}

void TestPublisher::failures()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, pipe);
    QFETCH(QString, reason);

    ExporterFolder spec;
    spec.name = QString("failing-%1").arg(QTest::currentDataTag());
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    // The pipe has to be made after loading, since its path needs the exporter's folder, and the
    // optional keeps the object alive until the publish is over.
    std::optional<NamedPipe> piped;
    if (!pipe.isEmpty())
        QVERIFY(piped.emplace(exporter->folder() + "/" + pipe).isMade());
    ElementListModel document;
    document.setExporter(exporter.get());
    // The name doubles as a file name: the included-pipe-by-name row includes whatever body.name
    // says.
    addBody(document, "part.txt", QSize(1, 1), QPointF());

    const QString output = m_dir.filePath(QString("failing-out-%1/out.txt").arg(QTest::currentDataTag()));
    try {
        publishProject(output, document);
        QFAIL("no error");
    } catch (const Error &error) {
        const QString prefix = "Failed to write " + output + ": ";
        QVERIFY2(error.text().startsWith(prefix), qPrintable(error.text()));
        // A path alone does not help the user, so some reason has to follow the prefix.
        QVERIFY2(error.text().size() > prefix.size(), qPrintable(error.text()));
        QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
    }
    // A failed publish must not leave behind even the folder it would have written into.
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::renderFailureKeepsEarlierFile()
{
    // The text streams into the file; a render that fails half-way leaves the earlier file whole.
    ExporterFolder spec;
    spec.name = "render-failure";
    spec.templateText = "{% for body in bodies %}{{ body.name }}\n{% endfor %}{% include \"absent.txt\" %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    // Gives the render about 19 kB of text (7 bytes for "body 0" with its line break, up to 10 for
    // "body 1999") before the include at the end of the template fails.
    for (int i = 0; i < 2000; ++i)
        addBody(document, QString("body %1").arg(i), QSize(1, 1), QPointF());

    const QString folder = m_dir.filePath("render-failure-out");
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.txt";
    {
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    QVERIFY_THROWS_EXCEPTION(Error, publishProject(output, document));
    // Besides the old text this shows that no partly written file remains next to it.
    QCOMPARE(filesBelow(folder), FileMap({{"out.txt", "earlier\n"}}));
}

// The missing exporter has to be reported before anything is created on disk, so the output's
// folder must not appear.
void TestPublisher::documentWithoutExporter()
{
    ElementListModel document;
    const QString output = m_dir.filePath("none/out.txt");
    QVERIFY_THROWS_EXCEPTION(Error, publishProject(output, document));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::multiFileWithoutFolder()
{
    ExporterFolder spec;
    spec.name = "no-folder";
    spec.multiFile = true;
    spec.templateText = "--- ostrel-no-folder-check.txt ---\nx\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());

    // An empty folder must not turn the marker names into paths below the filesystem root.
    const QString escaped = QStringLiteral("/ostrel-no-folder-check.txt");
    // If the file were already there, the same check at the end would prove nothing.
    QVERIFY(!QFile::exists(escaped));
    try {
        publishProject(QString(), document);
        // Reached only when no error was thrown. It removes what may have been written to the root
        // before the test is reported as failed.
        QFile::remove(escaped);
        QFAIL("no error");
    } catch (const Error &error) {
        // The path in the message is empty, which leaves the space directly before the colon.
        QVERIFY2(error.text().startsWith("Failed to write : "), qPrintable(error.text()));
    }
    QVERIFY(!QFile::exists(escaped));
}

namespace {

// Template files beside the exporter's template, name to text.
using TemplateFiles = QMap<QString, QByteArray>;

// A chain of files step1.txt .. stepN.txt, each including the next; the last one says "end".
TemplateFiles includeChain(int steps)
{
    TemplateFiles files;
    // Each file prints its number and then the next file: includeChain(3) renders as "12end", from
    // step1.txt, step2.txt and step3.txt. With one step there is only the file that says "end".
    for (int i = 1; i < steps; ++i)
        files.insert(QString("step%1.txt").arg(i), QString("%1{% include \"step%2.txt\" %}").arg(i).arg(i + 1).toUtf8());
    files.insert(QString("step%1.txt").arg(steps), "end");
    return files;
}

void writeFiles(const QString &folder, const TemplateFiles &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + "/" + it.key());
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
}

} // namespace

// Cycles and excess depth are refused; repeated includes that do not nest are fine. The template
// being published is template.txt and can be named like any other file in its folder.
void TestPublisher::templateNesting_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<TemplateFiles>("files");
    QTest::addColumn<QString>("published"); // empty: refused
    QTest::addColumn<QString>("reason");

    // A template that reaches itself again would recurse until the stack overflows.
    QTest::newRow("includes-itself") << QByteArray("x{% include \"template.txt\" %}") << TemplateFiles()
                                     << "" << "the template template.txt includes or extends itself: template.txt -> template.txt";
    // The message gives the whole path from the published template to the name that closes the
    // circle, so the author can see which include to change.
    QTest::newRow("include-cycle") << QByteArray("{% include \"a.txt\" %}")
                                   << TemplateFiles({{"a.txt", "a{% include \"b.txt\" %}"}, {"b.txt", "b{% include \"a.txt\" %}"}})
                                   << "" << "the template a.txt includes or extends itself: template.txt -> a.txt -> b.txt -> a.txt";
    // The first include is known only while rendering, so this cycle cannot be found by looking at
    // the published template alone.
    QTest::newRow("include-by-name-itself") << QByteArray("{% for body in bodies %}{% include body.name %}{% endfor %}")
                                            << TemplateFiles({{"part.txt", "{% include \"part.txt\" %}"}})
                                            << "" << "the template part.txt includes or extends itself";
    // "./a.txt" and "a.txt" are the same file. The cycle has to be recognised by the file, while
    // the message quotes the name as the template wrote it.
    QTest::newRow("same-file-by-another-name") << QByteArray("{% include \"a.txt\" %}")
                                               << TemplateFiles({{"a.txt", "a{% include \"./a.txt\" %}"}})
                                               << "" << "the template ./a.txt includes or extends itself";
    QTest::newRow("extends-itself") << QByteArray("{% extends \"template.txt\" %}") << TemplateFiles()
                                    << "" << "the template template.txt includes or extends itself";
    QTest::newRow("extends-cycle") << QByteArray("{% extends \"a.txt\" %}")
                                   << TemplateFiles({{"a.txt", "{% extends \"template.txt\" %}"}})
                                   << "" << "the template template.txt includes or extends itself: template.txt -> a.txt -> template.txt";
    // The published template counts as a level too. A chain of maximumNesting files below it is
    // one level too many, and the last file of the chain is the one refused.
    QTest::newRow("too-deep") << QByteArray("{% include \"step1.txt\" %}") << includeChain(ExporterTemplateLoader::maximumNesting)
                              << "" << QString("the template step%1.txt is nested deeper than %2 levels")
                                           .arg(ExporterTemplateLoader::maximumNesting)
                                           .arg(ExporterTemplateLoader::maximumNesting);
    // What stays within the bounds publishes as before.
    QString chain;
    // Builds the digits the longest permitted chain prints. Were the bound 5, the chain would have
    // 4 files, the loop would add 1, 2 and 3, and the published text would be "123end".
    for (int i = 1; i < ExporterTemplateLoader::maximumNesting - 1; ++i)
        chain += QString::number(i);
    QTest::newRow("deepest-allowed") << QByteArray("{% include \"step1.txt\" %}")
                                     << includeChain(ExporterTemplateLoader::maximumNesting - 1) << chain + "end" << "";
    // A template included again after it was rendered is no cycle.
    QTest::newRow("same-include-many-times") << QByteArray("{% include \"part.txt\" %}").repeated(26)
                                             << TemplateFiles({{"part.txt", "{% include \"leaf.txt\" %}"}, {"leaf.txt", "."}})
                                             << QString(26, '.') << "";
    // One dot per fixture; the 30 must match the number of circles templateNesting adds to its
    // body.
    QTest::newRow("same-include-in-a-loop") << QByteArray("{% for body in bodies %}{% for f in body.fixtures %}"
                                                          "{% include \"leaf.txt\" %}{% endfor %}{% endfor %}")
                                            << TemplateFiles({{"leaf.txt", "."}}) << QString(30, '.') << "";
    // Each block takes the text of the template nearest to the published one that defines it:
    // block a comes from middle.txt and block b from the child, so no "base" is left.
    QTest::newRow("extends-chain") << QByteArray("{% extends \"middle.txt\" %}{% block b %}child{% endblock %}")
                                   << TemplateFiles({{"middle.txt", "{% extends \"base.txt\" %}{% block a %}middle{% endblock %}"},
                                                     {"base.txt", "[{% block a %}base{% endblock %}|{% block b %}base{% endblock %}]"}})
                                   << "[middle|child]" << "";
}

// Includes and extends that nest too deep or come back to a template being rendered are refused
// with the template's name; the earlier published file stays.
void TestPublisher::templateNesting()
{
    QFETCH(QByteArray, templateText);
    QFETCH(TemplateFiles, files);
    QFETCH(QString, published);
    QFETCH(QString, reason);

    ExporterFolder spec;
    spec.name = QString("nesting-%1").arg(QTest::currentDataTag());
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    // Written after loading, because only the loaded exporter tells its folder. The files must lie
    // next to the template for its includes to find them.
    writeFiles(exporter->folder(), files);
    ElementListModel document;
    document.setExporter(exporter.get());
    // The body is named after a file for the rows that include body.name, and its 30 circles feed
    // the row that includes in a loop.
    Element *body = addBody(document, "part.txt", QSize(10, 10), QPointF());
    for (int i = 0; i < 30; ++i)
        addCircle(body, QPointF(5, 5), 1);

    const QString folder = m_dir.filePath(QString("nesting-out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.txt";
    {
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    // The earlier file exists in these rows too, so a publish that works must replace it
    // completely and not add to it.
    if (!published.isEmpty()) {
        publishProject(output, document);
        QCOMPARE(readText(output), published);
        return;
    }
    try {
        publishProject(output, document);
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.text().startsWith("Failed to write " + output + ": "), qPrintable(error.text()));
        QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
    }
    QCOMPARE(filesBelow(folder), FileMap({{"out.txt", "earlier\n"}}));
}

void TestPublisher::templateFileBound_data()
{
    QTest::addColumn<QString>("file");    // the file made large: the template or the one it includes
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");     // a hole of that size instead of written bytes
    QTest::addColumn<bool>("refused");

    // The rows use the loader's own constant, so they follow a change of the bound. A file of
    // exactly that size is accepted; one byte more is refused.
    const qint64 bound = ExporterTemplateLoader::maximumFileSize;
    QTest::newRow("template-at-bound") << "template.txt" << bound << false << false;
    QTest::newRow("template-over-bound") << "template.txt" << bound + 1 << false << true;
    QTest::newRow("included-at-bound") << "part.txt" << bound << false << false;
    QTest::newRow("included-over-bound") << "part.txt" << bound + 1 << false << true;
    // Refused from its size: read whole it took minutes and gigabytes.
    QTest::newRow("template-sparse-1.5GB") << "template.txt" << qint64(1536) * 1024 * 1024 << true << true;
    QTest::newRow("included-sparse-1.5GB") << "part.txt" << qint64(1536) * 1024 * 1024 << true << true;
}

void TestPublisher::templateFileBound()
{
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(bool, refused);

    ExporterFolder spec;
    spec.name = QString("bound-%1").arg(QTest::currentDataTag());
    spec.templateText = "<{% include \"part.txt\" %}>";
    // The template is loaded while it is still small. Its file is replaced afterwards, so the size
    // has to be checked when publishing and not only when loading.
    const auto exporter = loadExporter(m_dir.path(), spec);
    writeFiles(exporter->folder(), {{"part.txt", "part"}});
    const QString large = exporter->folder() + "/" + file;
    {
        // Replaces either the template, which then consists of plain "a" characters and includes
        // nothing, or the included file, which leaves the template as it was.
        QFile target(large);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (sparse)
            QVERIFY(target.resize(size));
        else
            QCOMPARE(target.write(QByteArray(size, 'a')), size);
    }
    ElementListModel document;
    document.setExporter(exporter.get());

    const QString output = m_dir.filePath(QString("bound-out-%1/out.txt").arg(QTest::currentDataTag()));
    QElapsedTimer clock;
    clock.start();
    if (!refused) {
        publishProject(output, document);
        // A large template publishes as itself. A large included file gains the "<" and ">" that
        // the template puts around it, hence two bytes more.
        const qint64 expected = file == "template.txt" ? size : size + 2;
        QCOMPARE(QFileInfo(output).size(), expected);
        return;
    }
    try {
        publishProject(output, document);
        QFAIL("no error");
    } catch (const Error &error) {
        // The path appears in its cleaned form, and the limit is given in whole MiB.
        const QString reason = QString("Can't read %1: it is larger than %2 MiB")
                                   .arg(QDir::cleanPath(large))
                                   .arg(ExporterTemplateLoader::maximumFileSize / (1024 * 1024));
        QCOMPARE(error.text(), "Failed to write " + output + ": " + reason);
    }
    // The clock starts after the large file has been made, so this measures only the publish and
    // the checks on its error. A refusal that reads the contents first would not fit into the
    // limit.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

// Each template asks for one path both as a file and as a folder. z.txt comes first and causes no
// trouble, so a clash found too late would show in its text.
void TestPublisher::multiFileNameClashChangesNothing_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("failing");
    // The second use of the path is the one reported: once a.txt is a file, a.txt/b has no folder
    // to go into, and in the next row the order is reversed.
    QTest::newRow("file-then-folder") << QByteArray("--- z.txt ---\nnew z\n--- a.txt ---\nnew a\n--- a.txt/b ---\nnew b\n")
                                      << "a.txt/b";
    QTest::newRow("folder-then-file") << QByteArray("--- z.txt ---\nnew z\n--- a.txt/b ---\nnew b\n--- a.txt ---\nnew a\n")
                                      << "a.txt";
    // The clash sits two levels above the file: d/./a/b/c needs d/a as a folder, although d/a was
    // just named as a file. The message keeps the "./" of the marker.
    QTest::newRow("deeper-folder") << QByteArray("--- z.txt ---\nnew z\n--- d/a ---\nnew a\n--- d/./a/b/c ---\nnew c\n")
                                   << "d/./a/b/c";
}

void TestPublisher::multiFileNameClashChangesNothing()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, failing);

    ExporterFolder spec;
    spec.name = QString("clash-%1").arg(QTest::currentDataTag());
    spec.multiFile = true;
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());

    const QString folder = m_dir.filePath(QString("clash-out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    {
        QFile earlier(folder + "/z.txt");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("OLD");
    }
    try {
        publishProject(folder, document);
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.text().startsWith("Failed to write " + folder + "/" + failing + ": "), qPrintable(error.text()));
    }
    // The list includes folders and hidden entries, so a folder d or a.txt made on the way, or a
    // temporary file, would be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"z.txt"}));
    QCOMPARE(readText(folder + "/z.txt"), QString("OLD"));
}

void TestPublisher::multiFileConflictAtCommit_data()
{
    QTest::addColumn<QString>("change"); // what happens between finish and commit
    QTest::addColumn<QString>("reason");
    // The reasons are the system's texts for EISDIR and ENOENT, so they depend on the platform and
    // its language.
    QTest::newRow("target-becomes-folder") << "folder" << "Is a directory";
    QTest::newRow("staged-file-vanishes") << "vanish" << "No such file or directory";
}

// Uses MultiFileOutput directly, because publishProject gives no chance to step in between finish,
// which leaves the new texts in temporary files, and commit, which puts them in place.
void TestPublisher::multiFileConflictAtCommit()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);

    const QString folder = m_dir.filePath(QString("commit-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"x.txt", "y.txt", "z.txt"}) {
        QFile earlier(folder + "/" + name);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray("earlier ") + name);
    }
    // This leaves one new name between two existing ones, so a rollback has to deal with replaced
    // files as well as with a target that had no old version.
    QFile::remove(folder + "/y.txt");

    {
        // The enclosing block destroys this object before the folder is listed, so the checks
        // below see what remains after its destructor has run.
        MultiFileOutput output(folder);
        output.write("--- x.txt ---\nnew x\n--- y.txt ---\nnew y\n--- z.txt ---\nnew z\n");
        QVERIFY(output.finish());
        if (change == "folder") {
            // Something else makes a folder, with content, where the new file goes.
            QVERIFY(QDir().mkpath(folder + "/y.txt/inside"));
        } else {
            // The rename of the second file fails after the first one is done.
            const QStringList staged = QDir(folder).entryList({"y.txt.publish-*"}, QDir::Files | QDir::Hidden);
            // The temporary file lies beside its target and is named after it, with ".publish-"
            // and more added. Exactly one match makes sure that the right file is removed.
            QCOMPARE(staged.size(), 1);
            QVERIFY(QFile::remove(folder + "/" + staged.first()));
        }
        try {
            output.commit();
            QFAIL("no error");
        } catch (const Error &error) {
            // The text is made before the staged list changes.
            QCOMPARE(error.text(), "Failed to write " + folder + "/y.txt: " + reason);
        }
    }
    // Without the foreign folder y.txt must not exist, as before the commit. With it, the name
    // belongs in the middle to match the sorted listing.
    QStringList expected({"x.txt", "z.txt"});
    if (change == "folder")
        expected.insert(1, "y.txt");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), expected);
    // x.txt comes before the failing file, so its old text must be back even if it was already
    // replaced; z.txt comes after it and must not have been touched.
    QCOMPARE(readText(folder + "/x.txt"), QString("earlier x.txt"));
    QCOMPARE(readText(folder + "/z.txt"), QString("earlier z.txt"));
}

// A publish also clears temporary files left by processes that have ended, recognised by the
// process id in their names. The test puts files that should go next to lookalikes that must stay.
void TestPublisher::multiFileRemovesStaleTemporaries()
{
    // A process that has ended, for the names its temporary files carry.
    const pid_t ended = fork();
    // _exit ends the child without running exit handlers or flushing buffers copied from the test,
    // which could repeat the test's output.
    if (ended == 0)
        _exit(0);
    QVERIFY(ended > 0);
    // Waiting also reaps the child. Until then it would remain as a zombie whose id still counts
    // as in use.
    QCOMPARE(waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    // The parent of the test serves as a process that is still alive and is not the test itself.
    const QString running = QString::number(getppid());

    const QString folder = m_dir.filePath("stale");
    QVERIFY(QDir().mkpath(folder + "/elsewhere"));
    // The part after the id is a number or "keep" with a number. The targets these names belong to
    // do not matter: neither a.txt nor other.json is published here.
    const QStringList stale({"a.txt.publish-" + gone + "-0", "other.json.publish-" + gone + "-17",
                             "a.txt.publish-" + gone + "-keep2"});
    // Each of these lacks one condition: a.txt has no such ending, the next belongs to a running
    // process, "-x" is no valid ending, foreign gets another owner when the test runs as root, and
    // the last two are a link and a folder.
    const QStringList kept({"a.txt", "a.txt.publish-" + running + "-0", "notes.publish-" + gone + "-x",
                            "foreign.publish-" + gone + "-1", "link.publish-" + gone + "-0", "elsewhere"});
    for (const QString &name : stale + kept) {
        // These two are not regular files. The folder already exists, and the link is made after
        // the loop.
        if (name == "link.publish-" + gone + "-0" || name == "elsewhere")
            continue;
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes of " + name.toUtf8());
    }
    // The name fits the pattern completely, so only its being a link can save it.
    QVERIFY(QFile::link(folder + "/elsewhere", folder + "/link.publish-" + gone + "-0"));
    // Another user's file is none of this process's business.
    if (geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(folder + "/foreign.publish-" + gone + "-1").constData(), 65534, 65534), 0);

    writeMultiFileOutput(folder, "--- b.txt ---\nnew b\n");

    // Only root can give a file to another user. Otherwise the foreign file still belongs to this
    // process, so it is taken out of both lists and its fate is left open.
    QStringList expected = kept;
    if (geteuid() != 0)
        expected.removeOne("foreign.publish-" + gone + "-1");
    expected.append("b.txt");
    expected.sort();
    // The filter takes in hidden and system entries, so that leftovers of any kind are part of the
    // comparison.
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (geteuid() != 0)
        found.removeOne("foreign.publish-" + gone + "-1");
    found.sort();
    QCOMPARE(found, expected);
    // The file of the running process must keep its bytes, not just its name, as that process may
    // still be going to use it.
    QCOMPARE(readText(folder + "/a.txt.publish-" + running + "-0"), "bytes of a.txt.publish-" + running + "-0");
    QCOMPARE(readText(folder + "/b.txt"), QString("new b"));
}

// Q_OBJECT stands in a source file here, so the matching .moc file has to be included after the
// class; without it the test would not link.
QTEST_MAIN(TestPublisher)
#include "tst_publisher.moc"
