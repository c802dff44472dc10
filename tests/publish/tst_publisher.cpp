#include "publisher.h"
#include "testsupportengine.h"
#include "testsupportpublish.h"
#include "testsupportrenderer.h"

#include "error.h"
#include "exportertemplateloader.h"
#include "forkedchild.h"
#include "multifileoutput.h"
#include "namedpipe.h"
#include "plainfiles.h"
#include "publishjob.h"
#include "rendererprocesses.h"
#include "renderprocess.h"
#include "renderprotocol.h"
#include "scopedenvironment.h"
#include "scriptedtags.h"
#include "sidenames.h"
#include "templatedata.h"
#include "smallfilesystem.h"
#include "testvolume.h"
#include "unprivileged.h"

#include <grantlee_templates.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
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
    void endTagsUpToTheSizeBound();
    void scriptedTagLibrary_data();
    void scriptedTagLibrary();
    void statefulTagsAcrossIncludes_data();
    void statefulTagsAcrossIncludes();
    void includeStaysInsideExporterFolder_data();
    void includeStaysInsideExporterFolder();
    void libraryFolderHoldsOnlyFiles_data();
    void libraryFolderHoldsOnlyFiles();
    void outOfMemoryKeepsEarlierFiles_data();
    void outOfMemoryKeepsEarlierFiles();
    void multiFileNameClashChangesNothing_data();
    void multiFileNameClashChangesNothing();
    void multiFileConflictAtCommit_data();
    void multiFileConflictAtCommit();
    void multiFileSweepsOnlyItsOwnLeftovers_data();
    void multiFileSweepsOnlyItsOwnLeftovers();
    void publishWritesThroughLinks_data();
    void publishWritesThroughLinks();
    void multiFileLongNames_data();
    void multiFileLongNames();
    void multiFileRefusedAtOnce_data();
    void multiFileRefusedAtOnce();
    void rendererEndsAsOneFailure_data();
    void rendererEndsAsOneFailure();
    void cancelEndsTheRenderer();
    void answerAcrossParts_data();
    void answerAcrossParts();
    void partsOfAFailedRenderWriteNothing_data();
    void partsOfAFailedRenderWriteNothing();
    void errorTextNamesOnePlace_data();
    void errorTextNamesOnePlace();

private:
    QTemporaryDir m_dir;
};

namespace {

QString readText(const QString &path)
{
    return QString::fromUtf8(PlainFiles::contents(path));
}

// Every file below folder, relative path to content.
QMap<QString, QString> filesBelow(const QString &folder)
{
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

void TestPublisher::templateSeesEveryKey()
{
    ExporterFolder spec;
    spec.name = "keys";
    spec.yAxis = "down";
    spec.engine = "box2d";
    spec.parameters =
        "<global><parameter><name>ratio</name><type>float</type><default>32</default></parameter></global>"
        "<body><parameter><name>kind</name><type>string</type><default>dynamic</default></parameter></body>"
        "<fixture><parameter><name>density</name><type>float</type><default>1.5</default></parameter></fixture>"
        "<collision><parameter><name>bits</name><type>bitfield</type><size>2</size></parameter></collision>";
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
    addPolygon(body, QPolygonF({{40, 30}, {60, 30}, {60, 40}}));
    FixtureCircle *circle = addCircle(body, QPointF(50, 25), 12.5);
    circle->setValueDirect("density", 3);

    const QString output = m_dir.filePath("keys.txt");
    publishProject(output, document);
    const QString expected =
        "ratio=32 bits=wall,hero,\n"
        "body crate static 100x50 abs=50,25 rel=0.5,0.5\n"
        "POLYGON density=1.5 pieces=1 hull=(10,-15)(10,-5)(-10,-5)\n"
        "CIRCLE density=3 center=0,0 r=12.5\n"
        "again=crate\n";
    QCOMPARE(readText(output), expected);
}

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
    publishProject(output, document, [&](int done, int total) {
        // The output exists only once the last step is reported.
        QCOMPARE(QFile::exists(output), done == total);
        steps.append({done, total});
    });
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

void TestPublisher::multiFileSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FileMap>("files");

    QTest::newRow("two-files") << "header\n--- a.txt ---\none\n\n--- b.txt ---\n\ntwo\n"
                               << FileMap({{"a.txt", "one\n"}, {"b.txt", "two"}});
    QTest::newRow("no-final-break") << "--- a.txt ---\none\ntwo"
                                    << FileMap({{"a.txt", "one\ntwo"}});
    QTest::newRow("blank-runs") << "--- a.txt ---\n\n\n\none\n\ntwo\n\n\n\n"
                                << FileMap({{"a.txt", "one\n\ntwo\n"}});
    QTest::newRow("empty-files") << "--- a.txt ---\n--- b.txt ---\n"
                                 << FileMap({{"a.txt", ""}, {"b.txt", ""}});
    QTest::newRow("marker-last") << "--- a.txt ---\none\n--- b.txt ---"
                                 << FileMap({{"a.txt", "one"}});
    QTest::newRow("sub-folder") << "--- sub/a.txt ---\nx\n--- sub/../b.txt ---\ny\n"
                                << FileMap({{"sub/a.txt", "x"}, {"b.txt", "y"}});
    QTest::newRow("dashes-inside") << "--- a --- b ---\nx\n"
                                   << FileMap({{"a --- b", "x"}});
    QTest::newRow("not-markers") << "--- a.txt ---\n --- b.txt ---\n---b.txt ---\n--- c.txt---\n"
                                 << FileMap({{"a.txt", " --- b.txt ---\n---b.txt ---\n--- c.txt---"}});
    QTest::newRow("rewritten") << "--- a.txt ---\nfirst\n--- a.txt ---\nsecond\n"
                               << FileMap({{"a.txt", "second"}});
    QTest::newRow("no-marker") << "just text\n" << FileMap();
}

void TestPublisher::multiFileSplit()
{
    QFETCH(QString, text);
    QFETCH(FileMap, files);

    const QString folder = m_dir.filePath(QString("split-%1").arg(QTest::currentDataTag()));
    writeMultiFileOutput(folder, text);
    QCOMPARE(filesBelow(folder), files);
}

void TestPublisher::multiFileThroughTemplate()
{
    ExporterFolder spec;
    spec.name = "multi";
    spec.multiFile = true;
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

void TestPublisher::multiFileReplacesAllOrNothing()
{
    QFETCH(bool, folderInTheWay);

    ExporterFolder spec;
    spec.name = QString("all-or-nothing-%1").arg(folderInTheWay);
    spec.multiFile = true;
    spec.templateText = "--- index.txt ---\nnew index\n{% for body in bodies %}\n"
                        "--- bodies/{{ forloop.counter }}-{{ body.name }}.json ---\nnew {{ body.name }}\n{% endfor %}\n";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (const char *name : {"a", "b", "c"})
        addBody(document, name, QSize(1, 1), QPointF());

    // The files of an earlier publish; the second body's file cannot be replaced.
    const QString folder = m_dir.filePath(QString("all-or-nothing-out-%1").arg(folderInTheWay));
    const FileMap before({{"index.txt", "old index"}, {"bodies/1-a.json", "old a"}, {"bodies/3-c.json", "old c"}});
    QVERIFY(QDir().mkpath(folder + "/bodies"));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(folder + "/" + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value().toUtf8());
    }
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
        QVERIFY2(error.text().startsWith("Failed to write " + folder + "/bodies/2-b.json: "), qPrintable(error.text()));
    }
    // Every old file keeps its bytes and no temporary file is left beside them.
    QCOMPARE(filesBelow(folder), before);
    QCOMPARE(QDir(folder + "/bodies").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"1-a.json", "2-b.json", "3-c.json"}));
}

void TestPublisher::unsafeMarkerNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // the name as the failure text shows it
    QTest::addColumn<bool>("vfat");     // the output folder on a vfat volume
    QTest::newRow("parent") << "../escaped.txt" << "../escaped.txt" << false;
    QTest::newRow("deep-parent") << "sub/../../escaped.txt" << "sub/../../escaped.txt" << false;
    QTest::newRow("only-dots") << ".." << ".." << false;
    QTest::newRow("absolute") << (m_dir.path() + "/escaped.txt") << (m_dir.path() + "/escaped.txt") << false;
    // The system would end the name at the NUL and write the file a.
    QTest::newRow("nul") << QString("a") + QChar(0) + "b.txt" << "a\\0b.txt" << false;
    QTest::newRow("nul-in-folder") << QString("sub") + QChar(0) + "/b.txt" << "sub\\0/b.txt" << false;
    // Names the volume refuses fail with the system's reason when the file is staged.
    QTest::newRow("vfat-colon") << "a:b.txt" << "a:b.txt" << true;
    QTest::newRow("vfat-question-mark") << "a?b.txt" << "a?b.txt" << true;
    QTest::newRow("vfat-star-in-folder") << "sub/a*b.txt" << "sub/a*b.txt" << true;
}

// A marker name that would leave the output folder, or that no file can bear there, fails the
// publish naming the file, before any file is replaced.
void TestPublisher::unsafeMarkerNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, vfat);

    // A body name carries the "../" from an untrusted project into the marker.
    ExporterFolder spec;
    spec.name = QString("unsafe-%1").arg(QTest::currentDataTag());
    spec.multiFile = true;
    spec.templateText = "--- first.txt ---\nok\n{% autoescape off %}{% for body in bodies %}--- {{ body.name }} ---\n"
                        "bad\n{% endfor %}{% endautoescape %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, name, QSize(1, 1), QPointF());

    const QString parent = m_dir.filePath(QString("unsafe-out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(parent));
    std::optional<TestVolume> volume;
    if (vfat) {
        volume.emplace(TestVolume::Kind::Vfat, parent + ".img", parent);
        if (!volume->isMounted())
            QSKIP(qPrintable(volume->skipReason()));
    }
    const QString folder = parent + "/out";
    QVERIFY(QDir().mkpath(folder));
    try {
        publishProject(folder, document);
        QFAIL("no error");
    } catch (const Error &error) {
        QVERIFY2(error.text().startsWith("Failed to write " + folder + "/" + shown + ": "),
                 qPrintable(error.text()));
    }
    QVERIFY(filesBelow(parent).isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath("escaped.txt")));
}

void TestPublisher::failures_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("pipe"); // a named pipe of this name in the exporter's folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing-template") << QByteArray() << "" << "";
    QTest::newRow("parse-error") << QByteArray("{% for body in bodies %}never closed") << "" << "";
    QTest::newRow("unknown-tag") << QByteArray("{% frobnicate %}") << "" << "";
    QTest::newRow("render-error") << QByteArray("before {% include \"absent.txt\" %} after") << "" << "absent.txt";
    // Included or extended files are read like the template itself: never from a pipe.
    const QString pipe = "part.txt: it is not a regular file";
    QTest::newRow("included-pipe") << QByteArray("before {% include \"part.txt\" %} after") << "part.txt" << pipe;
    QTest::newRow("included-pipe-by-name") << QByteArray("{% for body in bodies %}{% include body.name %}{% endfor %}")
                                           << "part.txt" << pipe;
    QTest::newRow("extended-pipe") << QByteArray("{% extends \"part.txt\" %}") << "part.txt" << pipe;
    QTest::newRow("template-is-a-pipe") << QByteArray() << "template.txt" << "template.txt: it is not a regular file";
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
    std::optional<NamedPipe> piped;
    if (!pipe.isEmpty())
        QVERIFY(piped.emplace(exporter->folder() + "/" + pipe).isMade());
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "part.txt", QSize(1, 1), QPointF());

    const QString output = m_dir.filePath(QString("failing-out-%1/out.txt").arg(QTest::currentDataTag()));
    try {
        publishProject(output, document);
        QFAIL("no error");
    } catch (const Error &error) {
        const QString prefix = "Failed to write " + output + ": ";
        QVERIFY2(error.text().startsWith(prefix), qPrintable(error.text()));
        QVERIFY2(error.text().size() > prefix.size(), qPrintable(error.text()));
        QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
    }
    if (piped)
        QVERIFY(!piped->readerWaited());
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
    QCOMPARE(filesBelow(folder), FileMap({{"out.txt", "earlier\n"}}));
}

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
    QVERIFY(!QFile::exists(escaped));
    try {
        publishProject(QString(), document);
        QFile::remove(escaped);
        QFAIL("no error");
    } catch (const Error &error) {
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
    for (int i = 1; i < steps; ++i)
        files.insert(QString("step%1.txt").arg(i), QString("%1{% include \"step%2.txt\" %}").arg(i).arg(i + 1).toUtf8());
    files.insert(QString("step%1.txt").arg(steps), "end");
    return files;
}

// Tags "if bodies" nested levels deep around inner.
QByteArray nested(int levels, const QByteArray &inner)
{
    return QByteArray("{% if bodies %}").repeated(levels) + inner + QByteArray("{% endif %}").repeated(levels);
}

void writeFiles(const QString &folder, const TemplateFiles &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + "/" + it.key());
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
}

// The text published to output, or "error: " followed by the error's text.
QString publishedOrError(const QString &output, const ElementListModel &document)
{
    try {
        publishProject(output, document);
    } catch (const Error &error) {
        return "error: " + error.text();
    }
    return readText(output);
}

// An exporter of the given name below parent, with the template and the files beside it.
std::unique_ptr<Exporter> exporterWithFiles(const QString &parent, const QString &name,
                                            const QByteArray &templateText, const TemplateFiles &files)
{
    ExporterFolder spec;
    spec.name = name;
    spec.templateText = templateText;
    auto exporter = loadExporter(parent, spec);
    writeFiles(exporter->folder(), files);
    return exporter;
}

// The template engine's own loader, with every template it parses kept until the render ends:
// the engine finds a node's state by the node's address, which a later parse would reuse once
// the include that rendered the node has let it go.
class KeepingLoader : public Grantlee::FileSystemTemplateLoader
{
public:
    Grantlee::Template loadByName(const QString &name, const Grantlee::Engine *engine) const override
    {
        const Grantlee::Template loaded = Grantlee::FileSystemTemplateLoader::loadByName(name, engine);
        m_kept.append(loaded);
        return loaded;
    }

private:
    mutable QList<Grantlee::Template> m_kept;
};

// What the template engine's own loader publishes for the document, in a forked child, since
// the engine alone may crash: exit code 0 and the text, or how the child ended.
ForkedChild::Result publishedByThePlainEngine(const Exporter &exporter, const ElementListModel &document)
{
    return ForkedChild::run([] {}, [&] {
        const publish::PlainRender rendered = publish::renderPlainly<KeepingLoader>(
            exporter.folder(), exporter.templateName(), {}, buildTemplateData(document));
        if (!rendered.error.isEmpty())
            throw Error(rendered.error);
        return rendered.text;
    });
}

} // namespace

void TestPublisher::templateNesting_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<TemplateFiles>("files");
    QTest::addColumn<QString>("published"); // empty: refused
    QTest::addColumn<QString>("reason");

    // A template that reaches itself again would recurse until the stack overflows.
    QTest::newRow("includes-itself") << QByteArray("x{% include \"template.txt\" %}") << TemplateFiles()
                                     << "" << "the template template.txt includes or extends itself: template.txt -> template.txt";
    QTest::newRow("include-cycle") << QByteArray("{% include \"a.txt\" %}")
                                   << TemplateFiles({{"a.txt", "a{% include \"b.txt\" %}"}, {"b.txt", "b{% include \"a.txt\" %}"}})
                                   << "" << "the template a.txt includes or extends itself: template.txt -> a.txt -> b.txt -> a.txt";
    QTest::newRow("include-by-name-itself") << QByteArray("{% for body in bodies %}{% include body.name %}{% endfor %}")
                                            << TemplateFiles({{"part.txt", "{% include \"part.txt\" %}"}})
                                            << "" << "the template part.txt includes or extends itself";
    QTest::newRow("same-file-by-another-name") << QByteArray("{% include \"a.txt\" %}")
                                               << TemplateFiles({{"a.txt", "a{% include \"./a.txt\" %}"}})
                                               << "" << "the template ./a.txt includes or extends itself";
    QTest::newRow("extends-itself") << QByteArray("{% extends \"template.txt\" %}") << TemplateFiles()
                                    << "" << "the template template.txt includes or extends itself";
    QTest::newRow("extends-cycle") << QByteArray("{% extends \"a.txt\" %}")
                                   << TemplateFiles({{"a.txt", "{% extends \"template.txt\" %}"}})
                                   << "" << "the template template.txt includes or extends itself: template.txt -> a.txt -> template.txt";
    QTest::newRow("too-deep") << QByteArray("{% include \"step1.txt\" %}") << includeChain(ExporterTemplateLoader::maximumNesting)
                              << "" << QString("the template step%1.txt is nested deeper than %2 levels")
                                           .arg(ExporterTemplateLoader::maximumNesting)
                                           .arg(ExporterTemplateLoader::maximumNesting);
    // What stays within the bounds publishes as before.
    QString chain;
    for (int i = 1; i < ExporterTemplateLoader::maximumNesting - 1; ++i)
        chain += QString::number(i);
    QTest::newRow("deepest-allowed") << QByteArray("{% include \"step1.txt\" %}")
                                     << includeChain(ExporterTemplateLoader::maximumNesting - 1) << chain + "end" << "";
    // A template included again after it was rendered is no cycle.
    QTest::newRow("same-include-many-times") << QByteArray("{% include \"part.txt\" %}").repeated(26)
                                             << TemplateFiles({{"part.txt", "{% include \"leaf.txt\" %}"}, {"leaf.txt", "."}})
                                             << QString(26, '.') << "";
    QTest::newRow("same-include-in-a-loop") << QByteArray("{% for body in bodies %}{% for f in body.fixtures %}"
                                                          "{% include \"leaf.txt\" %}{% endfor %}{% endfor %}")
                                            << TemplateFiles({{"leaf.txt", "."}}) << QString(30, '.') << "";
    QTest::newRow("extends-chain") << QByteArray("{% extends \"middle.txt\" %}{% block b %}child{% endblock %}")
                                   << TemplateFiles({{"middle.txt", "{% extends \"base.txt\" %}{% block a %}middle{% endblock %}"},
                                                     {"base.txt", "[{% block a %}base{% endblock %}|{% block b %}base{% endblock %}]"}})
                                   << "[middle|child]" << "";

    // Tags nested deeper than any real template overflow the stack in the engine's parser; they
    // are refused before it parses them, naming the file and the depth.
    const int bound = ExporterTemplateLoader::maximumTagNesting;
    QTest::newRow("tags-at-bound") << nested(bound, "x") << TemplateFiles() << "x" << "";
    // Past the bound the count stops, so the refusal names no depth.
    const QString overBound = QString("the template template.txt nests its tags more than %1 levels deep").arg(bound);
    QTest::newRow("tags-over-bound") << nested(bound + 1, "x") << TemplateFiles() << "" << overBound;
    QTest::newRow("if-9000") << nested(9000, "x") << TemplateFiles() << "" << overBound;
    QTest::newRow("for-10312") << QByteArray("{% for body in bodies %}").repeated(10312) + "x"
                                      + QByteArray("{% endfor %}").repeated(10312)
                               << TemplateFiles() << "" << overBound;
    // An if expression parses each "not" one level deeper, and evaluates and frees its chains of
    // operators one level deeper per operator.
    QTest::newRow("nots-under-bound") << "{% if " + QByteArray("not ").repeated(bound - 2) + "bodies %}x{% endif %}"
                                      << TemplateFiles() << "x" << "";
    QTest::newRow("nots-over-bound") << "{% if " + QByteArray("not ").repeated(200000) + "bodies %}x{% endif %}"
                                     << TemplateFiles() << "" << overBound;
    QTest::newRow("or-under-bound") << "{% if " + QByteArray("bodies or ").repeated(bound - 1) + "bodies %}x{% endif %}"
                                    << TemplateFiles() << "x" << "";
    QTest::newRow("or-100000") << "{% if " + QByteArray("bodies or ").repeated(100000) + "bodies %}x{% endif %}"
                               << TemplateFiles() << "" << overBound;
    QTest::newRow("and-100000") << "{% if " + QByteArray("bodies and ").repeated(100000) + "bodies %}x{% endif %}"
                                << TemplateFiles() << "" << overBound;
    QTest::newRow("mixed-operators") << "{% for body in bodies %}{% if " + QByteArray("not body or body.name == 'x' and ").repeated(300)
                                            + "body %}x{% endif %}{% endfor %}"
                                     << TemplateFiles() << "" << overBound;
    // The engine's lexer takes the character after "{{" into the tag: "{{}}{# }}" is one
    // variable tag, and the comment tag ends before the text that follows it.
    QTest::newRow("comment-prefix-15000") << "{% comment %}{{}}{# }}{% endcomment %} #}" + nested(15000, "x")
                                          << TemplateFiles() << "" << overBound;
    // Tags without a body nest nothing, however many a loop holds.
    QTest::newRow("l10n_filesize-1000") << "{% load grantlee_i18ntags %}{% for body in bodies %}"
                                                + QByteArray("{% l10n_filesize 2048 %}").repeated(1000) + "{% endfor %}"
                                        << TemplateFiles() << QString("2.05 kB").repeated(1000) << "";
    // An included file is parsed and rendered inside the tags around its include.
    QTest::newRow("included-over-bound") << QByteArray("{% include \"part.txt\" %}")
                                         << TemplateFiles({{"part.txt", nested(bound + 1, "x")}}) << ""
                                         << QString("the template part.txt nests its tags more than %1 levels deep").arg(bound);
    QTest::newRow("tags-chain-at-bound") << nested(600, "{% include \"part.txt\" %}")
                                    << TemplateFiles({{"part.txt", nested(bound - 600, "x")}}) << "x" << "";
    QTest::newRow("tags-chain-over-bound") << nested(600, "{% include \"part.txt\" %}")
                                      << TemplateFiles({{"part.txt", nested(bound - 599, "x")}}) << ""
                                      << QString("the template part.txt nests its tags %1 levels deep, %2 with the templates "
                                                 "that include or extend it, more than %3: template.txt -> part.txt")
                                             .arg(bound - 599).arg(bound + 1).arg(bound);
    QTest::newRow("extends-over-bound") << QByteArray("{% extends \"base.txt\" %}")
                                        << TemplateFiles({{"base.txt", nested(bound, "x")}}) << ""
                                        << QString("the template base.txt nests its tags %1 levels deep, %2 with").arg(bound).arg(bound + 1);
    // Files included one after the other do not add up; each include parses its file again.
    QTest::newRow("included-in-turn") << QByteArray("{% include \"part.txt\" %}").repeated(20)
                                      << TemplateFiles({{"part.txt", nested(bound, ".")}}) << QString(20, '.') << "";
    // The engine parses the body of a tag without an end before it fails: 15000 of them need
    // about 16 MiB of stack, twice a thread's usual 8 MiB and half the renderer's.
    QTest::newRow("unclosed-15000") << QByteArray("{% if bodies %}").repeated(15000) + "x" << TemplateFiles() << ""
                                    << "Unclosed tag in template template.txt. Expected one of: (elif else endif)";
    // What the comment tag holds is never parsed.
    QTest::newRow("tags-in-comment") << "{% comment %}" + QByteArray("{% if bodies %}").repeated(9000) + "{% endcomment %}x"
                                << TemplateFiles() << "x" << "";
}

// Includes and extends that nest too deep or come back to a template being rendered, and tags
// nested too deep within and across files, are refused with the template's name; the earlier
// published file stays.
void TestPublisher::templateNesting()
{
    QFETCH(QByteArray, templateText);
    QFETCH(TemplateFiles, files);
    QFETCH(QString, published);
    QFETCH(QString, reason);

    const auto exporter =
        exporterWithFiles(m_dir.path(), QString("nesting-%1").arg(QTest::currentDataTag()), templateText, files);
    ElementListModel document;
    document.setExporter(exporter.get());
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
    const QString result = publishedOrError(output, document);
    if (!published.isEmpty()) {
        QCOMPARE(result, published);
        return;
    }
    QVERIFY2(result.startsWith("error: Failed to write " + output + ": "), qPrintable(result.left(400)));
    QVERIFY2(result.contains(reason), qPrintable(result.left(400)));
    QCOMPARE(filesBelow(folder), FileMap({{"out.txt", "earlier\n"}}));
}

void TestPublisher::templateFileBound_data()
{
    QTest::addColumn<QString>("file");    // the file made large: the template or the one it includes
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");     // a hole of that size instead of written bytes
    QTest::addColumn<bool>("refused");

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
    const auto exporter = loadExporter(m_dir.path(), spec);
    writeFiles(exporter->folder(), {{"part.txt", "part"}});
    const QString large = exporter->folder() + "/" + file;
    {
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
        const qint64 expected = file == "template.txt" ? size : size + 2;
        QCOMPARE(QFileInfo(output).size(), expected);
        return;
    }
    try {
        publishProject(output, document);
        QFAIL("no error");
    } catch (const Error &error) {
        const QString reason = QString("Can't read %1: it is larger than %2 MiB")
                                   .arg(QDir::cleanPath(large))
                                   .arg(ExporterTemplateLoader::maximumFileSize / (1024 * 1024));
        QCOMPARE(error.text(), "Failed to write " + output + ": " + reason);
    }
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

// A template as large as the bound, made of end tags the engine stops at: the scan before the
// engine takes time in proportion to the text (the deadline is only there to tell a slow scan
// from one that is quadratic in the number of tags, which took minutes).
void TestPublisher::endTagsUpToTheSizeBound()
{
    const QByteArray endTag = "{% endif %}";
    ExporterFolder spec;
    spec.name = "end-tags";
    spec.templateText = "{% if bodies %}" + endTag.repeated(int(ExporterTemplateLoader::maximumFileSize / endTag.size()) - 2);
    QVERIFY(spec.templateText.size() <= ExporterTemplateLoader::maximumFileSize);
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());

    const QString output = m_dir.filePath("end-tags-out/out.txt");
    QElapsedTimer clock;
    clock.start();
    const QString result = publishedOrError(output, document);
    QVERIFY2(result.startsWith("error: Failed to write " + output + ": Invalid block tag"), qPrintable(result.left(400)));
    QVERIFY2(clock.elapsed() < 120000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::scriptedTagLibrary_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("published"); // empty: refused
    QTest::addColumn<QString>("reason");

    const QByteArray load = "{% load mytags %}";
    const QByteArray box = "{% box %}a{% done %}";
    QTest::newRow("used-in-turn") << load + box.repeated(4) << "[a][a][a][a]" << "";
    // The script engine has run the tag often enough to compile it to machine code, through
    // which no exception passes.
    QTest::newRow("syntax-error-after-three-uses") << load + box.repeated(3) + "{% box %}{% frobnicate %}{% done %}" << ""
                                                   << "Invalid block tag on line 0: 'frobnicate', expected 'done', line 0, template.txt";
    QTest::newRow("render-error-after-three-uses") << load + box.repeated(3) + "{% box %}{% include \"absent.txt\" %}{% done %}"
                                                   << "" << "absent.txt";
    // Scripted block tags nest through the script engine, which refuses past the bound.
    const int bound = ExporterTemplateLoader::maximumTagNesting;
    QTest::newRow("nested-at-bound") << load + QByteArray("{% box %}").repeated(bound) + "x" + QByteArray("{% done %}").repeated(bound)
                                     << QString("[").repeated(bound) + "x" + QString("]").repeated(bound) << "";
    // One level past the bound parses, but its innermost tag would render as nothing.
    const QString tooDeep = "the template template.txt nests its tags more than 1000 levels deep";
    QTest::newRow("nested-past-bound") << load + QByteArray("{% box %}").repeated(bound + 1) + "x"
                                                  + QByteArray("{% done %}").repeated(bound + 1)
                                       << "" << tooDeep;
    QTest::newRow("nested-past-bound-empty") << load + QByteArray("{% box %}").repeated(bound + 1)
                                                        + QByteArray("{% done %}").repeated(bound + 1)
                                             << "" << tooDeep;
    QTest::newRow("nested-1500") << load + QByteArray("{% box %}").repeated(1500) + "x" + QByteArray("{% done %}").repeated(1500)
                                 << "" << "RangeError: Maximum call stack size exceeded., line 0, template.txt";
    QTest::newRow("nested-in-ifs") << load + nested(bound, QByteArray("{% box %}").repeated(bound) + "x"
                                                               + QByteArray("{% done %}").repeated(bound))
                                   << QString("[").repeated(bound) + "x" + QString("]").repeated(bound) << "";
    // A render that throws renders nothing for an Error and the thrown value otherwise, called
    // often enough for the script engine to compile it as well.
    QTest::newRow("render-throws-error") << load + "a{% raise error %}b" << "ab" << "";
    QTest::newRow("render-throws-text") << load + "a{% raise text %}b" << "aoopsb" << "";
    QTest::newRow("render-always-throws-error") << load + "A{% logit %}B" << "AB" << "";
    // A factory that makes no node is a mistake in the template's library, told as the engine's.
    QTest::newRow("factory-makes-no-node") << load + "A{% bare %}B" << ""
                                           << "The factory of the tag 'bare' did not return a Node, line 0, template.txt";
    QTest::newRow("factory-makes-no-node-in-loop") << load + "{% for b in bodies %}{% box %}{% bare %}{% done %}{% endfor %}"
                                                   << "" << "The factory of the tag 'bare' did not return a Node, line 0, template.txt";
    QTest::newRow("render-throws-again") << load + QByteArray("{% box %}{% raise error %}{% raise text %}{% done %}").repeated(10)
                                         << QString("[oops]").repeated(10) << "";
    // A scripted tag without a body nests nothing.
    QTest::newRow("bodiless-1001") << load + QByteArray("{% echo a %}").repeated(1001) << QString("a").repeated(1001) << "";
}

// The exporter's folder may hold a scripted tag library; what goes wrong inside its tags ends
// the publish with the engine's error, and the publishes after it work.
void TestPublisher::scriptedTagLibrary()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, published);
    QFETCH(QString, reason);

    const auto exporter =
        exporterWithFiles(m_dir.path(), QString("scripted-%1").arg(QTest::currentDataTag()), templateText, TemplateFiles());
    QVERIFY(writeScriptedTagLibrary(exporter->folder()));
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF());

    const QString output = m_dir.filePath(QString("scripted-out-%1/out.txt").arg(QTest::currentDataTag()));
    const QString result = publishedOrError(output, document);
    if (!published.isEmpty()) {
        QCOMPARE(result, published);
        return;
    }
    // The error names the innermost place once, not the place of every tag around it.
    QVERIFY2(result.startsWith("error: Failed to write " + output + ": "), qPrintable(result.left(400)));
    QVERIFY2(result.endsWith(reason) && result.size() < 400, qPrintable(result.left(400)));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::libraryFolderHoldsOnlyFiles_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("entry"); // below grantlee/5.3 of the exporter's folder
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // %1: that folder; empty: published

    const QByteArray box = "{% load mytags %}{% box %}a{% done %}";
    const QString notRegular = "Can't read %1/%2: it is not a regular file";
    QTest::newRow("script-beside-library") << box << "notes.txt" << "file" << "";
    QTest::newRow("pipe-as-the-loaded-script") << box << "mytags.qs" << "pipe-as-mytags" << notRegular.arg("%1", "mytags.qs");
    QTest::newRow("pipe-as-an-unloaded-script") << box << "other.qs" << "pipe" << notRegular.arg("%1", "other.qs");
    // The engine looks for its default libraries in the exporter's folder first, whatever the
    // template loads.
    QTest::newRow("pipe-as-a-default-library") << QByteArray("plain") << "grantlee_defaulttags.qs" << "pipe"
                                               << notRegular.arg("%1", "grantlee_defaulttags.qs");
    QTest::newRow("link-to-pipe-outside") << box << "other.qs" << "link-to-pipe" << notRegular.arg("%1", "other.qs");
    QTest::newRow("broken-link") << box << "gone.so" << "broken-link" << "Can't read %1/gone.so: the file does not exist";
    QTest::newRow("script-past-size-bound") << QByteArray("plain") << "large.qs" << "large"
                                            << "Can't read %1/large.qs: it is larger than 4 MiB";
    QTest::newRow("folder-as-the-loaded-script") << box << "mytags.qs" << "folder-as-mytags" << notRegular.arg("%1", "mytags.qs");
    QTest::newRow("folder-beside-library") << box << "notes" << "folder" << notRegular.arg("%1", "notes");
    // The engine joins the name to the folder: "../../../outside" is the pipe beside the exporter.
    QTest::newRow("pipe-outside-by-name") << QByteArray("{% load ../../../outside %}plain") << "" << "pipe-outside"
                                          << "the template template.txt names the tag library ../../../outside by a path";
}

// A publish reads the tag libraries of its exporter's folder only where they are files it can
// read whole: a pipe there would stop it, whether or not the template loads that library.
void TestPublisher::libraryFolderHoldsOnlyFiles()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);

    const QString parent = m_dir.filePath(QString("libraries-%1").arg(QTest::currentDataTag()));
    const auto exporter = exporterWithFiles(parent, "mine", templateText, TemplateFiles());
    QVERIFY(writeScriptedTagLibrary(exporter->folder()));
    const QString folder = exporter->folder() + "/grantlee/5.3";
    std::optional<NamedPipe> pipe;
    if (kind == "pipe" || kind == "pipe-as-mytags") {
        if (kind == "pipe-as-mytags")
            QVERIFY(QFile::remove(folder + "/" + entry));
        pipe.emplace(folder + "/" + entry);
    } else if (kind == "link-to-pipe") {
        pipe.emplace(parent + "/outside.fifo");
        QVERIFY(QFile::link(pipe->path(), folder + "/" + entry));
    } else if (kind == "pipe-outside") {
        pipe.emplace(parent + "/outside.qs");
    } else if (kind == "broken-link") {
        QVERIFY(QFile::link(parent + "/nothing", folder + "/" + entry));
    } else if (kind == "folder" || kind == "folder-as-mytags") {
        if (kind == "folder-as-mytags")
            QVERIFY(QFile::remove(folder + "/" + entry));
        QVERIFY(QDir().mkpath(folder + "/" + entry));
    } else if (kind == "large") {
        writeFiles(folder, {{entry, QByteArray(4 * 1024 * 1024 + 1, '\n')}});
    } else {
        writeFiles(folder, {{entry, "notes"}});
    }
    if (pipe)
        QVERIFY(pipe->isMade());
    ElementListModel document;
    document.setExporter(exporter.get());

    const QString output = m_dir.filePath(QString("libraries-out-%1/out.txt").arg(QTest::currentDataTag()));
    const QString result = publishedOrError(output, document);
    if (pipe)
        QVERIFY(!pipe->readerWaited());
    if (refusal.isEmpty()) {
        QCOMPARE(result, "[a]");
        return;
    }
    QCOMPARE(result, "error: Failed to write " + output + ": " + QString(refusal).replace("%1", folder));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::statefulTagsAcrossIncludes_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<TemplateFiles>("files");
    QTest::addColumn<QString>("published"); // empty: what the engine's own loader publishes

    // Three bodies b0, b1, b2, each with a polygon, a circle and a polygon. Each include renders
    // with nodes of its own: the state of tags such as cycle and ifchanged starts afresh there,
    // and goes on within one render of the file.
    const QByteArray eachFixture = "{% for body in bodies %}{% for fixture in body.fixtures %}"
                                   "{% include \"inc.txt\" %}|{% endfor %}{% endfor %}";
    QTest::newRow("cycle-as-name") << eachFixture << TemplateFiles({{"inc.txt", "{% cycle \"X\" \"Y\" \"Z\" as c %}{{ c }}"}})
                                   << "";
    QTest::newRow("cycle-within-one-include")
        << QByteArray("{% for body in bodies %}{% include \"inc.txt\" %}|{% endfor %}")
        << TemplateFiles({{"inc.txt", "{% for fixture in body.fixtures %}{% cycle \"X\" \"Y\" %}{% endfor %}"}}) << "";
    QTest::newRow("ifchanged") << eachFixture
                               << TemplateFiles({{"inc.txt", "{% ifchanged body.name %}{{ body.name }}:{% endifchanged %}"
                                                             "{{ fixture.type }}"}})
                               << "";
    QTest::newRow("ifchanged-else") << eachFixture
                                    << TemplateFiles({{"inc.txt", "{% ifchanged %}{{ body.name }}{% else %}={% endifchanged %}"}})
                                    << "";
    QTest::newRow("ifchanged-within-one-include")
        << QByteArray("{% for body in bodies %}{% include \"inc.txt\" %}|{% endfor %}")
        << TemplateFiles({{"inc.txt", "{% for fixture in body.fixtures %}{% ifchanged fixture.type %}{{ fixture.type }}"
                                      "{% else %}={% endifchanged %}{% endfor %}"}})
        << "";
    QTest::newRow("regroup") << QByteArray("{% for body in bodies %}{% include \"inc.txt\" %}|{% endfor %}")
                             << TemplateFiles({{"inc.txt", "{% regroup body.fixtures by type as kinds %}"
                                                           "{% for kind in kinds %}{{ kind.grouper }}{{ kind.list|length }};{% endfor %}"}})
                             << "";
    QTest::newRow("firstof") << eachFixture << TemplateFiles({{"inc.txt", "{% firstof fixture.none body.none fixture.type %}"}})
                             << "";
    QTest::newRow("extends-chain") << QByteArray("{% extends \"middle.txt\" %}{% block fixture %}{% cycle \"X\" \"Y\" %}"
                                                 "{% ifchanged fixture.type %}{{ fixture.type }}{% endifchanged %}{% endblock %}")
                                   << TemplateFiles({{"middle.txt", "{% extends \"base.txt\" %}{% block body %}{{ body.name }}:"
                                                                    "{% for fixture in body.fixtures %}{% block fixture %}?"
                                                                    "{% endblock %}{% endfor %}{% endblock %}"},
                                                     {"base.txt", "{% for body in bodies %}{% block body %}{% endblock %}|{% endfor %}"}})
                                   << "";
    QTest::newRow("included-extends") << eachFixture
                                      << TemplateFiles({{"inc.txt", "{% extends \"frame.txt\" %}{% block a %}{% cycle \"X\" \"Y\" %}{% endblock %}"},
                                                        {"frame.txt", "[{% block a %}{% endblock %}]"}})
                                      << "";
    QTest::newRow("included-block-super") << eachFixture
                                          << TemplateFiles({{"inc.txt", "{% extends \"frame.txt\" %}{% block a %}{{ block.super }}+"
                                                                        "{{ fixture.type }}{% endblock %}"},
                                                            {"frame.txt", "[{% block a %}{{ body.name }}{% endblock %}]"}})
                                          << "";
    const TemplateFiles named({{"b0", "{% extends \"base.txt\" %}{% block a %}0{% endblock %}"},
                               {"b1", "{% extends \"base.txt\" %}{% block a %}1{% endblock %}"},
                               {"b2", "[{% block a %}B{% endblock %}]"},
                               {"base.txt", "[{% block a %}B{% endblock %}]"}});
    QTest::newRow("include-by-constant-name") << QByteArray("{% include \"b0\" %}{% include \"b1\" %}{% include \"b2\" %}").repeated(2)
                                              << named << "";

    QTest::newRow("cycle") << QByteArray("{% for body in bodies %}{% for fixture in body.fixtures %}"
                                         "{% include \"inc.txt\" %}\n{% endfor %}{% endfor %}")
                           << TemplateFiles({{"inc.txt", "{% cycle \"X\" \"Y\" %}"}}) << "";
    QTest::newRow("nested-includes") << QByteArray("{% for body in bodies %}{% for fixture in body.fixtures %}"
                                                   "{% include \"outer.txt\" %}|{% endfor %}{% endfor %}")
                                     << TemplateFiles({{"outer.txt", "{% include \"inc.txt\" %}{% include \"inc.txt\" %}"},
                                                       {"inc.txt", "{% cycle \"X\" \"Y\" \"Z\" %}"}})
                                     << "";
    // An include by a variable name leaves the blocks of the extending template it names behind
    // in the engine, where they stand in for those of the next one; here each publishes its own
    // blocks, as an include of that name as a constant does.
    const TemplateFiles kinds({{"polygon", "{% extends \"frame.txt\" %}{% block a %}polygon{% endblock %}"},
                               {"circle", "{% extends \"frame.txt\" %}{% block a %}circle{% endblock %}"},
                               {"frame.txt", "[{% block a %}frame{% endblock %}]"}});
    QTest::newRow("include-by-variable-with") << QByteArray("{% for body in bodies %}{% for fixture in body.fixtures %}"
                                                            "{% with fixture.type|lower as kind %}{% include kind %}"
                                                            "{% endwith %}|{% endfor %}{% endfor %}")
                                              << kinds << QString("[polygon]|[circle]|[polygon]|").repeated(3);
    QTest::newRow("include-by-variable-in-loop") << QByteArray("{% for body in bodies %}{% for fixture in body.fixtures %}"
                                                               "{% include fixture.type|lower %}|{% endfor %}{% endfor %}")
                                                 << kinds << QString("[polygon]|[circle]|[polygon]|").repeated(3);
    QTest::newRow("include-by-body-name") << QByteArray("{% for body in bodies %}{% include body.name %}{% endfor %}").repeated(2)
                                          << named << "[0][1][B][0][1][B]";
    QTest::newRow("include-by-variable-inside-block")
        << QByteArray("{% extends \"page.txt\" %}{% block body %}{% for body in bodies %}{% include body.name %}{% endfor %}"
                      "{% endblock %}")
        << TemplateFiles({{"b0", "{% extends \"base.txt\" %}{% block a %}0{% endblock %}"},
                          {"b1", "{% extends \"base.txt\" %}{% block a %}1{% endblock %}"},
                          {"b2", "[{% block a %}B{% endblock %}]"},
                          {"base.txt", "[{% block a %}B{% endblock %}]"},
                          {"page.txt", "<{% block body %}page{% endblock %}>"}})
        << "<[0][1][B]>";
}

// Each include and extends renders as with the template engine's own loader, byte for byte; a
// second publish starts afresh.
void TestPublisher::statefulTagsAcrossIncludes()
{
    QFETCH(QByteArray, templateText);
    QFETCH(TemplateFiles, files);
    QFETCH(QString, published);

    const auto exporter =
        exporterWithFiles(m_dir.path(), QString("stateful-%1").arg(QTest::currentDataTag()), templateText, files);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (int i = 0; i < 3; ++i) {
        Element *body = addBody(document, QString("b%1").arg(i), QSize(10, 10), QPointF(5, 5));
        addPolygon(body, QPolygonF({{1, 1}, {4, 1}, {4, 4}}));
        addCircle(body, QPointF(5, 5), 2);
        addPolygon(body, QPolygonF({{6, 6}, {9, 6}, {9, 9}}));
    }
    if (published.isEmpty()) {
        const ForkedChild::Result plain = publishedByThePlainEngine(*exporter, document);
        QCOMPARE(plain.exitCode, 0);
        published = plain.text;
    }

    const QString output = m_dir.filePath(QString("stateful-out-%1/out.txt").arg(QTest::currentDataTag()));
    publishProject(output, document);
    QCOMPARE(PlainFiles::contents(output), published.toUtf8());
    QVERIFY(QFile::remove(output));
    publishProject(output, document);
    QCOMPARE(PlainFiles::contents(output), published.toUtf8());
}

void TestPublisher::includeStaysInsideExporterFolder_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("published"); // empty: refused

    // Beside the exporter "mine" lie the folders "mine-old" and "other"; its own folder has
    // part.txt, sub/part.txt and a link to the neighbour's file.
    QTest::newRow("neighbour-with-same-start") << QByteArray("<{% include \"../mine-old/secret.txt\" %}>") << "";
    QTest::newRow("other-folder") << QByteArray("<{% include \"../other/secret.txt\" %}>") << "";
    QTest::newRow("extends-neighbour") << QByteArray("{% extends \"../mine-old/secret.txt\" %}") << "";
    QTest::newRow("link-to-neighbour") << QByteArray("<{% include \"link.txt\" %}>") << "";
    QTest::newRow("by-name-to-neighbour") << QByteArray("<{% for body in bodies %}{% include body.name %}{% endfor %}>") << "";
    QTest::newRow("own-file") << QByteArray("<{% include \"part.txt\" %}>") << "<part>";
    QTest::newRow("sub-folder") << QByteArray("<{% include \"sub/part.txt\" %}>") << "<sub part>";
    QTest::newRow("into-sub-and-back") << QByteArray("<{% include \"sub/../part.txt\" %}>") << "<part>";
    QTest::newRow("out-and-back-in") << QByteArray("<{% include \"../mine/sub/part.txt\" %}>") << "<sub part>";
    // The link "linkdir" leads to a folder outside, beside which lies a named pipe: the system
    // reaches the pipe through the link, not a file of the exporter's folder.
    QTest::newRow("link-and-parent-to-pipe") << QByteArray("<{% include \"linkdir/../hang.fifo\" %}>") << "";
    QTest::newRow("link-and-parent-to-file") << QByteArray("<{% include \"linkdir/../secret.txt\" %}>") << "";
}

// A template reads only files inside its exporter's folder, by path: a neighbouring folder whose
// name starts with the exporter's own is outside it.
void TestPublisher::includeStaysInsideExporterFolder()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, published);

    const QString parent = m_dir.filePath(QString("inside-%1").arg(QTest::currentDataTag()));
    const auto exporter = exporterWithFiles(parent, "mine", templateText, TemplateFiles());
    for (const char *neighbour : {"mine-old", "other"}) {
        QVERIFY(QDir().mkpath(parent + "/" + neighbour));
        writeFiles(parent + "/" + neighbour, {{"secret.txt", "secret"}});
    }
    QVERIFY(QDir().mkpath(exporter->folder() + "/sub"));
    writeFiles(exporter->folder(), {{"part.txt", "part"}, {"sub/part.txt", "sub part"}});
    QVERIFY(QFile::link(parent + "/mine-old/secret.txt", exporter->folder() + "/link.txt"));
    QVERIFY(QDir().mkpath(parent + "/outside/inner"));
    writeFiles(parent + "/outside", {{"secret.txt", "secret"}});
    NamedPipe pipe(parent + "/outside/hang.fifo");
    QVERIFY(pipe.isMade());
    QVERIFY(QFile::link(parent + "/outside/inner", exporter->folder() + "/linkdir"));
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "../mine-old/secret.txt", QSize(1, 1), QPointF());

    const QString output = m_dir.filePath(QString("inside-out-%1/out.txt").arg(QTest::currentDataTag()));
    const QString result = publishedOrError(output, document);
    QVERIFY(!pipe.readerWaited());
    if (!published.isEmpty()) {
        QCOMPARE(result, published);
        return;
    }
    QVERIFY2(result.startsWith("error: Failed to write " + output + ": "), qPrintable(result));
    QVERIFY2(result.contains("not found"), qPrintable(result));
    QVERIFY(!QFileInfo::exists(QFileInfo(output).path()));
}

void TestPublisher::outOfMemoryKeepsEarlierFiles_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<QByteArray>("templateText");

    // The filter asks for two gigabytes at once, more than the renderer may have.
    const QByteArray hungry = "{{ \"x\"|ljust:\"1000000000\" }}";
    QTest::newRow("single-file") << false << "A" + hungry + "B";
    QTest::newRow("multi-file") << true << "--- a.txt ---\nnew a\n--- b.txt ---\n" + hungry + "\n";
}

// The renderer running out of memory is one more failure, which names the template and the bound:
// the earlier files stay as they were and nothing is left beside them.
void TestPublisher::outOfMemoryKeepsEarlierFiles()
{
    QFETCH(bool, multiFile);
    QFETCH(QByteArray, templateText);
    if (!ForkedChild::addressSpaceCanBeLimited)
        QSKIP("a sanitized program cannot run with its address space limited");

    ExporterFolder spec;
    spec.name = QString("hungry-%1").arg(QTest::currentDataTag());
    spec.multiFile = multiFile;
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF());

    const QString folder = m_dir.filePath(QString("hungry-out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QStringList earlier = multiFile ? QStringList{"a.txt", "b.txt"} : QStringList{"out.txt"};
    for (const QString &name : earlier) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier\n");
    }
    const QString output = multiFile ? folder : folder + "/out.txt";
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const ScopedEnvironment bound("OSTREL_RENDER_MEMORY_MIB", "256");
    try {
        publishProject(output, document);
        QFAIL("published");
    } catch (const Error &error) {
        QCOMPARE(error.text(), "The template engine stopped while rendering template.txt: it ran out of memory (256 MiB)");
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    for (const QString &name : earlier)
        QCOMPARE(readText(folder + "/" + name), QString("earlier\n"));
}

void TestPublisher::multiFileNameClashChangesNothing_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("failing");
    QTest::newRow("file-then-folder") << QByteArray("--- z.txt ---\nnew z\n--- a.txt ---\nnew a\n--- a.txt/b ---\nnew b\n")
                                      << "a.txt/b";
    QTest::newRow("folder-then-file") << QByteArray("--- z.txt ---\nnew z\n--- a.txt/b ---\nnew b\n--- a.txt ---\nnew a\n")
                                      << "a.txt";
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
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"z.txt"}));
    QCOMPARE(readText(folder + "/z.txt"), QString("OLD"));
}

void TestPublisher::multiFileConflictAtCommit_data()
{
    QTest::addColumn<QString>("change"); // what happens between finish and commit
    QTest::addColumn<QString>("reason");
    QTest::newRow("target-becomes-folder") << "folder" << "Is a directory";
    QTest::newRow("staged-file-vanishes") << "vanish" << "No such file or directory";
}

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
    QFile::remove(folder + "/y.txt");

    {
        MultiFileOutput output(folder);
        output.write("--- x.txt ---\nnew x\n--- y.txt ---\nnew y\n--- z.txt ---\nnew z\n");
        QVERIFY(output.finish());
        if (change == "folder") {
            // Something else makes a folder, with content, where the new file goes.
            QVERIFY(QDir().mkpath(folder + "/y.txt/inside"));
        } else {
            // The rename of the second file fails after the first one is done.
            const QStringList staged = QDir(folder).entryList({"y.txt.~*"}, QDir::Files | QDir::Hidden);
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
    QStringList expected({"x.txt", "z.txt"});
    if (change == "folder")
        expected.insert(1, "y.txt");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), expected);
    QCOMPARE(readText(folder + "/x.txt"), QString("earlier x.txt"));
    QCOMPARE(readText(folder + "/z.txt"), QString("earlier z.txt"));
}

void TestPublisher::multiFileSweepsOnlyItsOwnLeftovers_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("published") << false;
    QTest::newRow("failed") << true;
}

void TestPublisher::multiFileSweepsOnlyItsOwnLeftovers()
{
    QFETCH(bool, fails);
    using SideFiles::Kind;
    const qint64 gone = endedProcess();
    const QString folder = m_dir.filePath(QString("sweep-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder + "/elsewhere"));
    const QString a = folder + "/a.txt";

    // Left by publishes that were killed: staged files and second names go at the next publish into
    // the folder, whatever file they were for, and so does a kept copy that is still its file. A
    // kept copy that differs from its file may be all that is left of it: it stays until its file
    // is written whole. A copy named to the user always stays.
    const QString keptSame = SideNameOf{gone, false, false, false, 3}(a, Kind::Kept);
    const QStringList staged({SideNameOf{gone}(a, Kind::Staged), SideNameOf{gone}(a, Kind::Check),
                              SideNameOf{gone}(folder + "/other.json", Kind::Staged)});
    const QString kept = SideNameOf{gone}(a, Kind::Kept);
    const QString named = SideNameOf{gone}(a, Kind::Copy);
    const QStringList stays({"a.txt", named, SideNameOf{::getppid()}(a, Kind::Staged),
                             SideNameOf{gone, true}(a, Kind::Staged), SideNameOf{gone, false, false, true}(a, Kind::Staged),
                             "a.txt.publish-" + QString::number(gone) + "-0", "release.publish-2024-05",
                             "notes.publish-99999-1", "draft.json.publish-99998-keep3", "elsewhere"});
    const QString link = SideNameOf{gone, false, false, false, 1}(a, Kind::Staged);
    for (const QString &name : staged + stays + QStringList{kept}) {
        if (name == "elsewhere")
            continue;
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes of " + name.toUtf8());
    }
    QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(folder + "/" + keptSame).constData()), 0);
    QVERIFY(QFile::link(folder + "/elsewhere", folder + "/" + link));

    const QString text = fails ? "--- a.txt ---\nnew a\n--- ../out.txt ---\nout\n" : "--- a.txt ---\nnew a\n";
    try {
        writeMultiFileOutput(folder, text);
        QVERIFY(!fails);
    } catch (const Error &error) {
        QVERIFY2(fails, qPrintable(error.text()));
    }

    QStringList expected = stays + QStringList{link};
    if (fails)
        expected.append(kept);
    expected.sort();
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(readText(a), fails ? "bytes of a.txt" : QString("new a"));
    for (const QString &name : stays) {
        if (name != "a.txt" && name != "elsewhere")
            QCOMPARE(readText(folder + "/" + name), "bytes of " + name);
    }
}

void TestPublisher::publishWritesThroughLinks_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<QString>("linkTarget"); // as the link holds it
    QTest::addColumn<bool>("targetExists");
    for (const bool multiFile : {false, true}) {
        const char *road = multiFile ? "multi-file" : "single-file";
        QTest::newRow(qPrintable(QString("%1, link to a file").arg(road))) << multiFile << "../kept/a.txt" << true;
        QTest::newRow(qPrintable(QString("%1, link to a file not made yet").arg(road)))
            << multiFile << "../kept/a.txt" << false;
        QTest::newRow(qPrintable(QString("%1, link to a link").arg(road))) << multiFile << "../kept/b.txt" << true;
        QTest::newRow(qPrintable(QString("%1, link into a folder that is not there").arg(road)))
            << multiFile << "../gone/a.txt" << false;
    }
}

// An output file that is a link, as users keep them in a repository of their assets: the link
// stays a link and the file it names gets the new content, on both roads.
void TestPublisher::publishWritesThroughLinks()
{
    QFETCH(bool, multiFile);
    QFETCH(QString, linkTarget);
    QFETCH(bool, targetExists);

    ExporterFolder spec;
    spec.name = QString("links-%1").arg(multiFile);
    spec.multiFile = multiFile;
    spec.templateText = multiFile ? "--- a.txt ---\nnew a\n" : "new a";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "a", QSize(1, 1), QPointF());

    const QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("out")) && QDir().mkpath(dir.filePath("kept")));
    const QString real = dir.filePath("kept/a.txt");
    if (targetExists) {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("old a") == 5);
    }
    QVERIFY(QFile::link("a.txt", dir.filePath("kept/b.txt")));
    const QString link = dir.filePath("out/a.txt");
    QVERIFY(QFile::link(linkTarget, link));

    const bool reachable = !linkTarget.startsWith("../gone/");
    try {
        publishProject(multiFile ? dir.filePath("out") : link, document);
        QVERIFY(reachable);
    } catch (const Error &error) {
        // No folder is made where a link points.
        QVERIFY2(!reachable, qPrintable(error.text()));
        QCOMPARE(error.text(), QString("Failed to write %1: No such file or directory").arg(link));
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    }

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), QFileInfo(dir.filePath("out/" + linkTarget)).absoluteFilePath());
    if (!reachable) {
        QCOMPARE(readText(real), targetExists ? QString("old a") : QString("<missing>"));
        return;
    }
    QCOMPARE(readText(real), QString("new a"));
    QVERIFY(QFileInfo(dir.filePath("kept/b.txt")).isSymLink());
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"a.txt"});
    QCOMPARE(QDir(dir.filePath("kept")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"a.txt", "b.txt"}));
}

void TestPublisher::multiFileLongNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("earlier"); // the file is there before and is replaced
    QTest::newRow("230-bytes") << QString(225, 'n') + ".json" << false;
    QTest::newRow("255-bytes") << QString(250, 'n') + ".json" << false;
    QTest::newRow("255-bytes-replaced") << QString(250, 'r') + ".json" << true;
    QTest::newRow("255-bytes-in-sub-folder") << "sub/" + QString(250, 's') + ".json" << false;
}

// Every file name the file system takes can be published, new or replacing an earlier file,
// and no side name is left.
void TestPublisher::multiFileLongNames()
{
    QFETCH(QString, name);
    QFETCH(bool, earlier);
    const QString folder = m_dir.filePath(QString("long-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    FileMap expected({{"short.txt", "short"}, {name, "long"}});
    if (earlier) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    writeMultiFileOutput(folder, "--- short.txt ---\nshort\n--- " + name + " ---\nlong\n");
    QCOMPARE(filesBelow(folder), expected);
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    QStringList expectedNames = expected.keys();
    if (name.contains('/'))
        expectedNames.append(QFileInfo(name).path());
    expectedNames.sort();
    QCOMPARE(names, expectedNames);
}

void TestPublisher::multiFileRefusedAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("file");   // the file that is refused, relative to the output folder
    QTest::addColumn<QString>("reason");
    // A missing folder on a read-only mount: the reason its creation failed.
    QTest::newRow("read-only-mount") << "read-only-mount" << "sub/b.txt" << "Read-only file system";
    QTest::newRow("read-only-mount-single-file") << "read-only-mount-single" << "sub/b.txt" << "Read-only file system";
    // Another user's file in a sticky folder that is not this user's: it could be written to, but
    // neither replaced nor kept under a second name this user could remove.
    QTest::newRow("sticky-folder") << "sticky" << "b.txt" << "Operation not permitted";
}

// A publish that cannot replace a file says why at once and leaves the folder as it was.
void TestPublisher::multiFileRefusedAtOnce()
{
    QFETCH(QString, how);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a file system or to make another user's file");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray encoded = QFile::encodeName(folder);
    const auto writeEarlier = [&] {
        QFile earlier(folder + "/b.txt");
        return earlier.open(QIODevice::WriteOnly) && earlier.write("earlier b") == 9;
    };
    const QString text = QString(how == "sticky" ? "--- a.txt ---\nnew a\n" : "") + "--- " + file + " ---\nnew b\n";
    const QString expected = "Failed to write " + folder + "/" + file + ": " + reason;
    QStringList before;
    if (how.startsWith("read-only-mount")) {
        SmallFileSystem small(folder);
        if (!small.isMounted())
            QSKIP("no tmpfs can be mounted here");
        QVERIFY(writeEarlier());
        QVERIFY(small.makeReadOnly());
        before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString error;
        try {
            if (how == "read-only-mount-single") {
                ExporterFolder spec;
                spec.name = "read-only-single";
                spec.templateText = "new b\n";
                const auto exporter = loadExporter(m_dir.path(), spec);
                ElementListModel document;
                document.setExporter(exporter.get());
                publishProject(folder + "/" + file, document);
            } else {
                writeMultiFileOutput(folder, text);
            }
        } catch (const Error &e) {
            error = e.text();
        }
        QCOMPARE(error, expected);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QCOMPARE(readText(folder + "/b.txt"), QString("earlier b"));
        return;
    }
    QVERIFY(writeEarlier());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));
    QCOMPARE(::chmod(encoded.constData(), 01777), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder + "/b.txt").constData(), 0666), 0);
    before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const int code = runUnprivileged([&]() {
        try {
            writeMultiFileOutput(folder, text);
        } catch (const Error &e) {
            if (e.text() == expected)
                return 0;
            qWarning("%s", qPrintable(e.text()));
        }
        return 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(readText(folder + "/b.txt"), QString("earlier b"));
}

namespace {

// Runs the job to its end on the event loop; false when it has not ended after a bound far past
// what a busy machine takes, so that a job that never ends fails its row instead of hanging.
[[nodiscard]] bool waitForEnd(const PublishJob &job)
{
    QElapsedTimer waited;
    waited.start();
    // Ended too: what a failed publish staged goes on a thread of its own after finished.
    while (!(job.isFinished() && job.hasEnded()) && !waited.hasExpired(120000))
        QTest::qWait(5);
    return job.isFinished() && job.hasEnded();
}

// The renderer of this process, once it is there.
} // namespace

void TestPublisher::rendererEndsAsOneFailure_data()
{
    QTest::addColumn<QByteArray>("fake");   // the script of a program in the renderer's place; empty: the renderer
    QTest::addColumn<int>("signal");        // sent to the renderer once it runs; 0: none
    QTest::addColumn<QByteArray>("bound");  // OSTREL_RENDER_MEMORY_MIB
    QTest::addColumn<QString>("error");

    const QString stopped = "The template engine stopped while rendering template.txt: ";
    QTest::newRow("killed-segv") << QByteArray() << SIGSEGV << QByteArray() << stopped + "it crashed (signal 11)";
    QTest::newRow("killed-kill") << QByteArray() << SIGKILL << QByteArray() << stopped + "it crashed (signal 9)";
    QTest::newRow("killed-abort") << QByteArray() << SIGABRT << QByteArray() << stopped + "it crashed (signal 6)";
    QTest::newRow("exit-code") << QByteArray("exit 3") << 0 << QByteArray() << stopped + "it ended with exit code 3";
    QTest::newRow("no-answer") << QByteArray("exit 0") << 0 << QByteArray() << stopped + "its answer could not be read";
    QTest::newRow("no-frame") << QByteArray("printf garbage") << 0 << QByteArray() << stopped + "its answer could not be read";
    // Loaded, then its answer ends with the process.
    QTest::newRow("answer-cut-short") << QByteArray("printf '\\005\\000\\000\\000\\000\\000\\000\\000\\000\\007\\020'") << 0
                                      << QByteArray() << stopped + "its answer could not be read";
    QTest::newRow("answer-without-end") << QByteArray("exec yes") << 0 << QByteArray("64")
                                        << stopped + "its answer could not be read";
    // A whole answer followed by a part of a frame's header is no whole answer.
    using RenderProtocol::Frame;
    const QByteArray answered = printedFrame(Frame::Loaded) + "; " + printedFrame(Frame::Part, "new\n") + "; "
                                + printedFrame(Frame::Rendered);
    QTest::newRow("one-stray-byte") << answered + "; printf '\\004'" << 0 << QByteArray()
                                    << stopped + "its answer could not be read";
    QTest::newRow("eight-stray-bytes") << answered + "; printf '\\004\\000\\000\\000\\000\\000\\000\\000'" << 0
                                       << QByteArray() << stopped + "its answer could not be read";
    // What the system's loader says is cut for a person, a character outside the basic plane
    // (U+1F600 across the 500th character) whole or not at all.
    QTest::newRow("loader-text-cut") << "printf '" + QByteArray(499, 'e') + QByteArray("\\360\\237\\230\\200").repeated(10)
                                                + "' >&2; exit 127"
                                     << 0 << QByteArray()
                                     << "The template engine could not be started to render template.txt: " + QString(499, 'e') + "...";
}

// However the renderer ends without an answer, the publish fails with one text that names the
// template and the cause, and writes nothing.
void TestPublisher::rendererEndsAsOneFailure()
{
    QFETCH(QByteArray, fake);
    QFETCH(int, signal);
    QFETCH(QByteArray, bound);
    QFETCH(QString, error);

    ExporterFolder spec;
    spec.name = QString("ends-%1").arg(QTest::currentDataTag());
    // Comments the engine's parser takes minutes over: the renderer is still at it when it is ended.
    spec.templateText = QByteArray("{# c #}").repeated(4 * 1024 * 1024 / 7);
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    const QString folder = m_dir.filePath(QString("ends-out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.txt";
    PlainFiles::make(output, "earlier\n");

    const FakeRenderer renderer(m_dir.path(), fake);
    std::optional<ScopedEnvironment> memory;
    if (!bound.isEmpty())
        memory.emplace("OSTREL_RENDER_MEMORY_MIB", bound);
    // A sanitized renderer would take a fault's signal sent from outside for its own fault and
    // end by exit.
    std::optional<ScopedEnvironment> sanitizer;
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
    sanitizer.emplace("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":handle_segv=0");
#endif
    PublishJob job(output, document);
    QSignalSpy finished(&job, &PublishJob::finished);
    job.start();
    if (signal != 0) {
        const QList<pid_t> renderers = RendererProcesses::waitForStartedBy(::getpid(), 60000);
        QCOMPARE(renderers.size(), 1);
        QVERIFY(::kill(renderers.first(), signal) == 0);
    }
    QVERIFY2(waitForEnd(job), "the publish did not end within 120 s");
    QCOMPARE(failureText(job), error);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(readText(output), QString("earlier\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"out.txt"}));
    QVERIFY(RendererProcesses::startedBy(::getpid()).isEmpty());
}

// Cancelled while the engine parses a template for long, the publish ends the renderer at once,
// writes nothing and says nothing more.
void TestPublisher::cancelEndsTheRenderer()
{
    ExporterFolder spec;
    spec.name = "cancelled";
    spec.templateText = QByteArray("{# c #}").repeated(4 * 1024 * 1024 / 7);
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    const QString output = m_dir.filePath("cancelled-out/out.txt");
    PlainFiles::make(output, "earlier\n");

    PublishJob job(output, document);
    QSignalSpy finished(&job, &PublishJob::finished);
    QSignalSpy progress(&job, &PublishJob::progress);
    job.start();
    QCOMPARE(RendererProcesses::waitForStartedBy(::getpid(), 60000).size(), 1);
    QVERIFY(!job.isFinished());
    job.cancel();
    QVERIFY(job.isFinished());
    QVERIFY(!job.failure());
    // Killed at once and reaped by the event loop, without a wait in cancel.
    QTRY_VERIFY_WITH_TIMEOUT(RendererProcesses::startedBy(::getpid()).isEmpty(), 1000);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    // The body was read; the written files were never reported.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(readText(output), QString("earlier\n"));
    QCOMPARE(QDir(QFileInfo(output).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"out.txt"}));
}

void TestPublisher::answerAcrossParts_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<int>("bodies");
    QTest::newRow("single file of many parts") << false << 900;
    QTest::newRow("files and markers across parts") << true << 900;
    QTest::newRow("one small file") << true << 1;
}

// The renderer hands its answer over in parts as it renders: every byte arrives once and in
// order, wherever a part ends (inside a marker line, a line break or a character).
void TestPublisher::answerAcrossParts()
{
    QFETCH(bool, multiFile);
    QFETCH(int, bodies);

    ExporterFolder spec;
    spec.name = QString("parts-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    spec.multiFile = multiFile;
    spec.templateText = multiFile ? "{% for body in bodies %}\n--- {{ forloop.counter }}.txt ---\nn={{ body.name }}\n\n{% endfor %}\n"
                                  : "{% for body in bodies %}{{ body.name }}|{% endfor %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    // Names of lengths that move every part's end through every place of a line; a character of
    // three bytes in each, so that some part ends inside one.
    QStringList names;
    for (int i = 0; i < bodies; ++i) {
        names << QString("%1 \u20ac ").arg(i) + QString(400 + (i * 617) % 1300, QChar('a' + i % 26));
        addBody(document, names.last(), QSize(1, 1), QPointF());
    }
    const QString output = m_dir.filePath(spec.name + "-out") + (multiFile ? "" : "/out.txt");
    publishProject(output, document);
    if (!multiFile) {
        QCOMPARE(PlainFiles::contents(output), (names.join('|') + '|').toUtf8());
        return;
    }
    FileMap expected;
    for (int i = 0; i < bodies; ++i)
        expected.insert(QString("%1.txt").arg(i + 1), "n=" + names.at(i) + '\n');
    QCOMPARE(filesBelow(output), expected);
}

void TestPublisher::partsOfAFailedRenderWriteNothing_data()
{
    using RenderProtocol::Frame;
    QTest::addColumn<QByteArray>("fake");
    QTest::addColumn<QString>("error");  // after "Failed to write <output>: ", or the whole text
    QTest::addColumn<QString>("output"); // inside the folder; empty: the folder, of a multi-file publish

    const QByteArray parts = printedFrame(Frame::Loaded) + "; " + printedFrame(Frame::Part, "--- a.txt ---\nnew a\n--- b.t")
                             + "; " + printedFrame(Frame::Part, "xt ---\nnew b\n--- c.txt ---\nnew c\n");
    // A single file over the earlier one, and one in a folder the publish makes.
    for (const QString &output : {QString(), QString("b.txt"), QString("made/out.txt")}) {
        const QString way = output.isEmpty() ? QString() : ", single file " + output;
        const auto row = [&way](const char *name) -> QTestData & { return QTest::newRow(qPrintable(name + way)); };
        row("template error") << parts + "; " + printedFrame(Frame::Failed, "why") << "why" << output;
        row("out of memory") << parts + "; " + printedFrame(Frame::OutOfMemory)
                             << "The template engine stopped while rendering template.txt: it ran out of memory" << output;
        row("ended without an answer") << parts << "The template engine stopped while rendering template.txt: its answer could not be read"
                                       << output;
        row("parts before the load")
            << printedFrame(Frame::Part, "--- a.txt ---\nnew a\n") + "; " + printedFrame(Frame::Loaded) + "; "
                   + printedFrame(Frame::Rendered)
            << "The template engine stopped while rendering template.txt: its answer could not be read" << output;
        row("parts after the answer")
            << parts + "; " + printedFrame(Frame::Rendered) + "; " + printedFrame(Frame::Part, "--- d.txt ---\nnew d\n")
            << "The template engine stopped while rendering template.txt: its answer could not be read" << output;
    }
}

// A publish stages its files as the parts arrive; a render that does not end in success leaves
// the earlier files and the folder as they were once the job has ended, not when the job goes.
void TestPublisher::partsOfAFailedRenderWriteNothing()
{
    QFETCH(QByteArray, fake);
    QFETCH(QString, error);
    QFETCH(QString, output);

    ExporterFolder spec;
    spec.name = QString("failed-parts-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', '-').replace('/', '-');
    spec.multiFile = output.isEmpty();
    spec.templateText = "unused";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    const QString folder = m_dir.filePath(spec.name + "-out");
    QVERIFY(QDir().mkpath(folder));
    PlainFiles::make(folder + "/b.txt", "earlier b\n");

    const FakeRenderer renderer(m_dir.path(), fake);
    const QString target = output.isEmpty() ? folder : folder + "/" + output;
    PublishJob job(target, document);
    job.start();
    QVERIFY2(waitForEnd(job), "the publish did not end");
    const QString text = failureText(job);
    if (error.startsWith("The template engine"))
        QVERIFY2(text.startsWith(error), qPrintable(text));
    else
        QCOMPARE(text, "Failed to write " + target + ": " + error);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"b.txt"}));
    QCOMPARE(readText(folder + "/b.txt"), QString("earlier b\n"));
}

void TestPublisher::errorTextNamesOnePlace_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unclosed-on-lines")
        << QByteArray("{% if bodies %}\n").repeated(2000)
        << "Unclosed tag in template template.txt. Expected one of: (elif else endif), line 1999, template.txt";
    QTest::newRow("long-filter-name") << "{{ bodies|" + QByteArray(5000, 'f') + " }}" << "";
}

// The engine names the place of every tag around an error; the text keeps the innermost and
// stays short enough for a message box.
void TestPublisher::errorTextNamesOnePlace()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, reason);

    ExporterFolder spec;
    spec.name = QString("places-%1").arg(QTest::currentDataTag());
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    const QString output = m_dir.filePath(QString("places-out-%1/out.txt").arg(QTest::currentDataTag()));
    const QString text = publishedOrError(output, document);
    QVERIFY2(text.startsWith("error: Failed to write " + output + ": "), qPrintable(text.left(300)));
    QVERIFY2(text.size() < 2000, qPrintable(text.left(300)));
    QVERIFY2(text.count(", line ") <= 1, qPrintable(text.left(300)));
    if (!reason.isEmpty())
        QCOMPARE(text, "error: Failed to write " + output + ": " + reason);
}

QTEST_MAIN(TestPublisher)
#include "tst_publisher.moc"
