/*
 * Checks how projects are read from and written to the binary project file. Many tests put bytes
 * together with Builder, write them into a temporary folder and let ProjectFileReader load them;
 * others fill an ElementListModel, save it with ProjectFileWriter and read it back. A load either
 * gives a model, whose values, images, undo stack and modified flag can be compared, or throws an
 * Error, whose text is compared. initTestCase registers the exporters the files refer to, so it
 * has to come before the loads, and init gives every test function and data row a new folder.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "testsupportbodies.h"
#include "testsupportbytes.h"
#include "namedpipe.h"
#include "processmemory.h"
#include "statefolder.h"
#include "unprivileged.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <limits>
#include <memory>
#include <QUndoStack>

using bytes::Builder;

namespace {

// Bytes of one fixture of version 4: the kind P, a table holding the single value density 1.5, and
// a polygon section of version 1. With tagged false the FIXT and POLY tags are left out and each
// section begins directly with its version, a form the reader has to accept as well.
Builder fixtureV4Polygon(bool tagged, const QList<QPointF> &points)
{
    Builder b;
    if (tagged)
        b.tag("FIXT");
    b.i32(4).chr('P').u32(1).str("density").vFloat(1.5);
    if (tagged)
        b.tag("POLY");
    b.i32(1).polygon(points);
    return b;
}

} // namespace

class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void headerErrors_data();
    void headerErrors();
    void cutProjectIsDamaged_data();
    void cutProjectIsDamaged();
    void missingFile_data();
    void missingFile();
    void hugeOrEndlessFileIsRefused_data();
    void hugeOrEndlessFileIsRefused();
    void largeProjectReadsWhole();
    void fileVersions_data();
    void fileVersions();
    void bodyVersions_data();
    void bodyVersions();
    void bodyV4ResolvesLegacyImage();
    void fixtureVersions_data();
    void fixtureVersions();
    void circleFixture();
    void equalFixtureValuesStayIndependent_data();
    void equalFixtureValuesStayIndependent();
    void progressAfterEachBody();
    void sectionErrors_data();
    void sectionErrors();
    void valueCompatibility();
    void nullKeyAfterInvalidValueInCurrentFile();
    void dataEndingEarlyIsRefused_data();
    void dataEndingEarlyIsRefused();
    void repeatedKeyKeepsLater();
    void pathResolution();
    void unknownExporter();
    void aliasIsWrittenAsName();

    void emptyDocumentBytes();
    void rewriteKeepsCurrentImage_data();
    void rewriteKeepsCurrentImage();
    void roundTrip();
    void failedWriteKeepsOldFileAndFlag();
    void writableProjectInReadOnlyFolder();
    void fixturePayload();
    void hostileCounts_data();
    void hostileCounts();
    void negativeRadius_data();
    void negativeRadius();
    void robustness();

private:
    QString writeProject(const QByteArray &data, const QString &name = "project.okr");
    std::unique_ptr<ElementListModel> load(const QByteArray &data);
    static Builder header(int version);

    // Made anew by init, which deletes the folder of the test before. Qt Test calls a _data
    // function before init runs for its rows, so rows cannot contain this path; they use
    // placeholders that the test fills in.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Separate from m_dir because the registered exporters serve the whole run, while m_dir is
    // replaced for each test.
    QTemporaryDir m_exporterDir;
    // The exporter that files name as testexporter. It is a plain pointer to the object handed to
    // the registry, and tests compare it with the exporter of a loaded model.
    Exporter *m_exporter = nullptr;
};

// Registers two exporters. The first one also answers to the alias oldname and declares the
// parameters bullet for bodies and density for fixtures, which tests below set.
void TestProjectFile::initTestCase()
{
    bodies::ExporterSpec spec;
    spec.aliases = "oldname";
    spec.extraXml = "<body><parameter><name>bullet</name><type>bool</type><default>false</default></parameter></body>"
                    "<fixture><parameter><name>density</name><type>float</type><default>1</default></parameter>"
                    "</fixture>";
    // The unique_ptr has to let go here: it is a temporary and would otherwise delete the exporter
    // at the end of this statement, while m_exporter and the registry still point to it.
    m_exporter = bodies::makeExporter(m_exporterDir, spec).release();
    QVERIFY(m_exporter);
    ExporterRegistry::instance().insert(m_exporter->name(), m_exporter);
    // Without aliases an exporter answers the empty name, which a document without exporter
    // stores; such a document must still read back without one.
    bodies::ExporterSpec plain;
    plain.name = "plain";
    Exporter *plainExporter = bodies::makeExporter(m_exporterDir, plain).release();
    QVERIFY(plainExporter);
    ExporterRegistry::instance().insert(plainExporter->name(), plainExporter);
}

void TestProjectFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Creates the folders above the file too, so a name such as p/q/project.okr works. The file object
// is destroyed on return, which writes out the data before the caller opens the path. If the file
// cannot be opened, the path returned is null.
QString TestProjectFile::writeProject(const QByteArray &data, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(data);
    return path;
}

// Stores the bytes as project.okr in the current test's folder and reads them. An Error from the
// reader passes through to the caller. A second call in the same test overwrites the file of the
// first.
std::unique_ptr<ElementListModel> TestProjectFile::load(const QByteArray &data)
{
    ProjectFileReader reader;
    return reader.load(writeProject(data));
}

// The first eight bytes of a project: the four letters VRAN and the version as a 32-bit number.
// Callers append what that version expects next.
Builder TestProjectFile::header(int version)
{
    Builder b;
    b.tag("VRAN").i32(version);
    return b;
}

// The rows separate three answers. Wrong or too few first letters, and version 0, mean an unknown
// format; version 6 and version -1 mean a file too new for this program; a right start that breaks
// off means a damaged file.
void TestProjectFile::headerErrors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message"); // %1 the file name

    const QString unknown = "Unknown file format in %1";
    const QString tooOld = "Your Ostrel is to old to open\nthis file. Please update!";
    const QString damaged = "Failed to open file %1: the project file is damaged or cut short.";
    // Files of another kind, and files too short to tell.
    QTest::newRow("no-magic") << Builder().tag("VRAM").i32(5).u32(0).data() << unknown;
    QTest::newRow("empty") << QByteArray() << unknown;
    QTest::newRow("part of the magic") << QByteArray("VRA") << unknown;
    QTest::newRow("version-0") << header(0).data() << unknown;
    QTest::newRow("version-6") << header(6).data() << tooOld;
    QTest::newRow("version-minus-1") << header(-1).data() << tooOld;
    // A project of ours that ends before its header does.
    QTest::newRow("magic only") << QByteArray("VRAN") << damaged;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    QTest::newRow("half a version") << QByteArray("VRAN\0\0", 6) << damaged;
    // Eight bytes of header and two more, which is too short for the length of the exporter name
    // that comes next.
    QTest::newRow("10 bytes") << header(5).data() + QByteArray(2, '\0') << damaged;
    // The name claims 40 bytes but only the five of box2d follow.
    QTest::newRow("exporter name past the end") << header(5).u32(40).raw("box2d").data() << damaged;
}

void TestProjectFile::headerErrors()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    const QString path = writeProject(data);
    try {
        ProjectFileReader reader;
        reader.load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        // The message about a newer version has no place for a file name, so arg is called only
        // when %1 is present.
        QCOMPARE(error.text(), message.contains("%1") ? message.arg(path) : message);
    }
}

// A saved project cut anywhere after its header, as a full disk or a stopped copy leaves it, is
// called what it is, never a file of another kind or a smaller project.
void TestProjectFile::cutProjectIsDamaged_data()
{
    QTest::addColumn<double>("kept"); // the share of the file that is left
    // A positive number is a share of the file; the -1.0 in the last row stands for cutting off a
    // single byte, whatever the size of the file.
    QTest::newRow("half") << 0.5;
    QTest::newRow("a tenth") << 0.1;
    QTest::newRow("all but the last byte") << -1.0;
}

// Saves three bodies with an image and a triangle each, writes a shortened copy to a second file
// and expects the damaged message with the path of that copy.
void TestProjectFile::cutProjectIsDamaged()
{
    QFETCH(double, kept);
    const QString image = m_dir->filePath("a.png");
    QVERIFY(bodies::writeImage(image, 10, 10));
    ElementListModel model;
    model.setExporter(m_exporter);
    for (int b = 0; b < 3; ++b) {
        auto *body = new Element(&model, QString("body %1").arg(b), image);
        auto *polygon = new FixturePolygon(body);
        polygon->setPoints(QPolygonF({QPointF(0, 0), QPointF(9, 1), QPointF(4, 8 + b)}));
        body->addFixture(polygon);
        model.appendRow(body);
    }
    const QString saved = m_dir->filePath("saved.okr");
    QVERIFY(ProjectFileWriter().write(saved, &model));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // Makes sure that the smallest cut still contains the header: a tenth of more than 100 bytes
    // is at least 10, and tag and version take 8. A shorter rest could be reported as another kind
    // of file.
    QVERIFY(whole.size() > 100);
    const qsizetype length = kept < 0 ? whole.size() - 1 : qsizetype(whole.size() * kept);

    const QString path = writeProject(whole.left(length), "cut.okr");
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QString("Failed to open file %1: the project file is damaged or cut short.").arg(path));
    }
}

void TestProjectFile::missingFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("absent") << "absent" << "the file does not exist";
    QTest::newRow("folder") << "folder" << "it is not a regular file";
    // Opening a pipe would wait for a writer, and the whole program with it.
    QTest::newRow("named pipe") << "pipe" << "it is not a regular file";
}

// Covers paths that exist in the wrong form or not at all. The reader must tell them apart before
// it opens anything, and the reason belongs in the text of the error, while its file() stays
// empty.
void TestProjectFile::missingFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(kind + ".okr");
    // Declared outside the if block so that the pipe object lives until the load has been tried.
    std::unique_ptr<NamedPipe> pipe;
    if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    if (kind == "pipe") {
        pipe = std::make_unique<NamedPipe>(path);
        QVERIFY(pipe->isMade());
    }
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        // Passing both arguments in one call replaces %1 and %2 together, so a percent sign in the
        // path is not taken for a placeholder.
        QCOMPARE(error.text(), QString("Failed to open file %1: %2").arg(path, reason));
        QVERIFY(error.file().isEmpty());
    }
}

void TestProjectFile::hugeOrEndlessFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("head");  // the first bytes; empty: a link to a file without end
    QTest::addColumn<qint64>("size");      // the file's size, a hole after the first bytes
    QTest::addColumn<QString>("message");  // %1 the file name

    const QString unknown = "Unknown file format in %1";
    const QString tooLarge = "Failed to open file %1: it is larger than "
                             + QString::number(ProjectFileReader::maximumFileSize / (1024 * 1024)) + " MiB";
    // The first factor is 64 bits wide, which makes the whole product so; 3221225472 would
    // overflow a 32-bit int.
    const qint64 gigabytes3 = qint64(3) * 1024 * 1024 * 1024;
    // Read whole, each of these took minutes and gigabytes, or never ended.
    QTest::newRow("no project, 3 GB") << QByteArray(8, '\0') << gigabytes3 << unknown;
    QTest::newRow("image, 3 GB") << QByteArray("\x89PNG\r\n\x1a\n", 8) << gigabytes3 << unknown;
    QTest::newRow("project header, 3 GB") << header(5).data() << gigabytes3 << tooLarge;
    // The limit itself is allowed by the wording of the message, so the smallest size to refuse is
    // one byte more.
    QTest::newRow("project header, one byte too large") << header(5).data() << ProjectFileReader::maximumFileSize + 1
                                                        << tooLarge;
    // The size in this row is not used, because an empty head selects the link.
    QTest::newRow("endless") << QByteArray() << qint64(0) << unknown;
}

// The first bytes decide whether a file is a project, and its size whether it is read at all:
// a file of another kind or of any size far beyond a real project is refused at once, without
// being read.
void TestProjectFile::hugeOrEndlessFileIsRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QString, message);

    const QString path = m_dir->filePath(QString("huge-%1.okr").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (head.isEmpty()) {
        // The link leads to a file of the proc file system, whose reported size says nothing about
        // how much can be read from it. The reader has to decide by the first bytes.
        QVERIFY(QFile::link("/proc/self/pagemap", path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), qint64(head.size()));
        // Extends the file with a hole, so 3 GB take hardly any disk space on file systems that
        // support sparse files.
        QVERIFY(file.resize(size));
    }
    // The peak of a process does not go down, so the difference taken after the load shows how far
    // the load pushed it up. The limit of 64 * 1024 KiB is 64 MiB, far below the 3 GB of the
    // larger rows.
    const qint64 peakBefore = peakMemoryKiB();
    QElapsedTimer clock;
    clock.start();
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), message.arg(path));
    }
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(peakMemoryKiB() - peakBefore < 64 * 1024, qPrintable(QString::number(peakMemoryKiB() - peakBefore)));
}

// A project larger than the pieces the reader reads in is read whole, every vertex in place.
void TestProjectFile::largeProjectReadsWhole()
{
    ElementListModel document;
    auto *body = new Element(&document);
    body->setNameDirect("outline");
    document.appendRow(body);
    QPolygonF points;
    for (int i = 0; i < 300000; ++i)
        points.append(QPointF(i, i % 7));
    auto *polygon = new FixturePolygon(body);
    polygon->setPoints(points);
    body->addFixture(polygon);
    const QString path = m_dir->filePath("large.okr");
    QVERIFY(ProjectFileWriter().write(path, &document));
    QVERIFY(QFileInfo(path).size() > 4 * 1024 * 1024);

    const std::unique_ptr<ElementListModel> loaded = ProjectFileReader().load(path);
    QCOMPARE(loaded->rowCount(), 1);
    QCOMPARE(static_cast<FixturePolygon *>(loaded->elementAt(0)->fixtures().value(0))->points(), points);
}

// Shows the order of the parts in each version. Versions 1 and 2 start with the bodies, and
// version 2 adds the bit names after them. Version 3 puts exporter, a second string, values and
// bit names before the bodies. Versions 4 and 5 have no separate list of bit names.
void TestProjectFile::fileVersions_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("hasExporter");
    QTest::addColumn<QStringList>("bitNames");

    Builder body;
    body.tag("BODY").i32(3).str("hero").str("/img/hero.png").point(1, 2).size(10, 20).i32(0);
    const QStringList bits({"wall", "floor"});

    QTest::newRow("v1") << header(1).i32(1).raw(body).data() << false << QStringList();
    QTest::newRow("v2") << header(2).i32(1).raw(body).strList(bits).data() << false << bits;
    // The bit names occur twice here: as a value in the table, with the entry lost, and as the
    // separate list behind it. The list must win, so lost may not appear in the result.
    QTest::newRow("v3") << header(3)
                               .str("testexporter").str("ignored")
                               .u32(2).str("exportFileName").vString("out/data.json")
                               .str("filter_bitfield").vStringList({"lost"})
                               .strList(bits).i32(1).raw(body).data()
                        << true << bits;
    QTest::newRow("v4") << header(4)
                               .str("testexporter").str("").u32(1).str("exportFileName").vString("out/data.json")
                               .i32(1).raw(body).data()
                        << true << QStringList();
    QTest::newRow("v5") << header(5)
                               .str("testexporter").str("").u32(1).str("exportFileName").vString("out/data.json")
                               .i32(1).raw(body).data()
                        << true << QStringList();
}

// The stored export name is relative and must come back joined to the folder of the project file.
// Files of versions 1 and 2 name no exporter, and their model must not even contain the key.
// Loading may leave neither undo steps nor a modified flag.
void TestProjectFile::fileVersions()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, hasExporter);
    QFETCH(QStringList, bitNames);
    auto model = load(data);
    QCOMPARE(model->rowCount(), 1);
    Element *body = model->elementAt(0);
    QCOMPARE(body->name(), QString("hero"));
    QCOMPARE(body->imageFileNames(), QStringList() << "/img/hero.png");
    QCOMPARE(body->size(), QSize(10, 20));
    QCOMPARE(body->anchorPointAbs(), QPointF(1, 2));
    QCOMPARE(model->exporter(), hasExporter ? m_exporter : nullptr);
    QCOMPARE(model->stringListValue("filter_bitfield"), bitNames);
    if (hasExporter)
        QCOMPARE(model->exportFileName(), m_dir->filePath("out/data.json"));
    else
        QVERIFY(!model->values().contains("exportFileName"));
    QCOMPARE(model->undoStack()->count(), 0);
    QVERIFY(!model->isModified());
}

// Builds body sections of versions 2, 3 and 5, each with and without the BODY tag. Versions 2 and
// 3 store fixed fields and keep a relative image path as it is; version 5 stores a table of
// values, and its image paths are resolved against the project's folder.
void TestProjectFile::bodyVersions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("images");

    for (bool tagged : {true, false}) {
        const char *suffix = tagged ? "tagged" : "untagged";
        Builder v2;
        if (tagged)
            v2.tag("BODY");
        // The second point, (99, 99), has to be read past so that the fixture count behind it is
        // found, but it must show up neither as anchor point nor as size: the expected size is an
        // invalid QSize.
        v2.i32(2).str("hero").str("rel/hero.png").point(1, 2).point(99, 99).i32(0);
        QTest::addRow("v2-%s", suffix) << v2.data() << QSize() << QStringList({"rel/hero.png"});

        Builder v3;
        if (tagged)
            v3.tag("BODY");
        v3.i32(3).str("hero").str("rel/hero.png").point(1, 2).size(7, 8).i32(0);
        QTest::addRow("v3-%s", suffix) << v3.data() << QSize(7, 8) << QStringList({"rel/hero.png"});

        Builder v5;
        if (tagged)
            v5.tag("BODY");
        v5.i32(5).u32(4).str("name").vString("hero").str("anchorPointAbs").vPoint(1, 2)
            .str("size").vSize(7, 8).str("imageFileNames").vStringList({"rel/hero.png", "../b.png"}).i32(0);
        // The placeholders stand for the project's folder and the folder above it, which are not
        // known yet when the rows are made.
        QTest::addRow("v5-%s", suffix) << v5.data() << QSize(7, 8)
                                       << QStringList({"<dir>/rel/hero.png", "<up>/b.png"});
    }
}

void TestProjectFile::bodyVersions()
{
    QFETCH(QByteArray, body);
    QFETCH(QSize, size);
    QFETCH(QStringList, images);
    // The file has version 1 while the body has version 2, 3 or 5: a section is read by its own
    // version number, not by that of the file.
    auto model = load(header(1).i32(1).raw(body));
    QCOMPARE(model->rowCount(), 1);
    Element *element = model->elementAt(0);
    QCOMPARE(element->name(), QString("hero"));
    QCOMPARE(element->anchorPointAbs(), QPointF(1, 2));
    QCOMPARE(element->size(), size);
    QStringList expected;
    // The loop variable is a copy on purpose, since replace changes the string in place.
    for (QString image : images)
        expected << image.replace("<dir>", m_dir->path()).replace("<up>", QFileInfo(m_dir->path()).path());
    QCOMPARE(element->imageFileNames(), expected);
}

// Version 4 stores one image under the key imageFileName. Reading has to turn it into a list of
// one, make it current, load it and drop the old key, without leaving an undo step or a modified
// flag.
void TestProjectFile::bodyV4ResolvesLegacyImage()
{
    // After the replacement this is a.png directly in the project's folder, a decoy of 1 by 1. The
    // right image in img is 12 by 6, so the size checked below tells which one was loaded.
    QVERIFY(bodies::writeImage(m_dir->filePath("img/a.png").replace("img/a.png", "a.png"), 1, 1));
    QDir(m_dir->path()).mkdir("img");
    QVERIFY(bodies::writeImage(m_dir->filePath("img/a.png"), 12, 6));
    auto model = load(header(1).i32(1).tag("BODY").i32(4)
                          .u32(2).str("name").vString("a").str("imageFileName").vString("img/a.png").i32(0));
    Element *body = model->elementAt(0);
    QCOMPARE(body->imageFileNames(), QStringList() << m_dir->filePath("img/a.png"));
    QVERIFY(!body->values().contains("imageFileName"));
    QCOMPARE(body->currentImageName(), m_dir->filePath("img/a.png"));
    QVERIFY(body->isImageLoaded());
    QCOMPARE(body->size(), QSize(12, 6));
    QCOMPARE(model->undoStack()->count(), 0);
    QVERIFY(!model->isModified());
}

// Versions 1 to 3 store fixed fields that must become named values, version 4 stores the table
// itself. Version 2 adds density, restitution, friction and the sensor flag in that order, and
// version 3 adds cbValue behind them.
void TestProjectFile::fixtureVersions_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QVariantHash>("values");
    const QList<QPointF> points({QPointF(0, 0), QPointF(3, 0), QPointF(0, 4)});
    for (bool tagged : {true, false}) {
        const char *suffix = tagged ? "tagged" : "untagged";
        // Appends the polygon section that follows the fixture's own fields. It changes the
        // builder it is given and follows the tagged setting of the current round.
        auto poly = [&](Builder &b) -> Builder & {
            if (tagged)
                b.tag("POLY");
            return b.i32(1).polygon(points);
        };
        Builder v1;
        if (tagged)
            v1.tag("FIXT");
        // The group index is stored in 16 bits but is signed: 0xFFFF must come back as -1, while
        // the same bits in the category and mask fields stay 65535.
        v1.i32(1).chr('P').u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
        poly(v1);
        QVariantHash legacy({{"type", "POLYGON"}, {"filter_categoryBits", 65535}, {"filter_maskBits", 65535},
                             {"filter_groupIndex", -1}});
        QTest::addRow("v1-%s", suffix) << v1.data() << legacy;

        Builder v2;
        if (tagged)
            v2.tag("FIXT");
        // 0x8000 is the lowest signed 16-bit number, -32768. The three fractions are exact in
        // float too, so turning the stored doubles into floats does not disturb the comparison.
        v2.i32(2).chr('P').u16(1).u16(2).u16(0x8000).dbl(0.5).dbl(0.25).dbl(0.75).boolean(true);
        poly(v2);
        QVariantHash v2Values({{"type", "POLYGON"}, {"filter_categoryBits", 1}, {"filter_maskBits", 2},
                               {"filter_groupIndex", -32768}, {"density", 0.5f}, {"restitution", 0.25f},
                               {"friction", 0.75f}, {"isSensor", true}});
        QTest::addRow("v2-%s", suffix) << v2.data() << v2Values;

        Builder v3;
        if (tagged)
            v3.tag("FIXT");
        v3.i32(3).chr('P').u16(1).u16(2).u16(3).dbl(0.5).dbl(0.25).dbl(0.75).boolean(false).i32(-7);
        poly(v3);
        QVariantHash v3Values({{"type", "POLYGON"}, {"filter_categoryBits", 1}, {"filter_maskBits", 2},
                               {"filter_groupIndex", 3}, {"density", 0.5f}, {"restitution", 0.25f},
                               {"friction", 0.75f}, {"isSensor", false}, {"cbValue", -7}});
        QTest::addRow("v3-%s", suffix) << v3.data() << v3Values;

        // Version 4 installs the stored values as they are: "type" comes only from the file.
        QTest::addRow("v4-%s", suffix) << fixtureV4Polygon(tagged, points).data()
                                       << QVariantHash({{"density", 1.5f}});
    }
}

// Stores the same fixture twice and looks at the second one. If the reader took too many or too
// few bytes for the first, the second would start at the wrong place and its kind, points or
// values would not match.
void TestProjectFile::fixtureVersions()
{
    QFETCH(QByteArray, fixture);
    QFETCH(QVariantHash, values);
    auto model = load(header(1).i32(1).tag("BODY").i32(5).u32(0).i32(2).raw(fixture).raw(fixture));
    Element *body = model->elementAt(0);
    QCOMPARE(body->fixtures().size(), 2);
    auto *polygon = dynamic_cast<FixturePolygon *>(body->fixtures().at(1));
    QVERIFY(polygon);
    QCOMPARE(polygon->points(), QPolygonF({QPointF(0, 0), QPointF(3, 0), QPointF(0, 4)}));
    QCOMPARE(polygon->values(), values);
    QCOMPARE(model->undoStack()->count(), 0);
}

// Here the FIXT tag is present both times and only the CIRC tag comes and goes, so the reader has
// to recognise the inner section with and without it.
void TestProjectFile::circleFixture()
{
    for (bool tagged : {true, false}) {
        Builder circle;
        circle.tag("FIXT").i32(4).chr('C').u32(1).str("type").vString("CIRCLE");
        if (tagged)
            circle.tag("CIRC");
        circle.i32(1).point(5, 6).dbl(2.5);
        auto model = load(header(1).i32(1).tag("BODY").i32(5).u32(0).i32(1).raw(circle));
        auto *fixture = dynamic_cast<FixtureCircle *>(model->elementAt(0)->fixtures().value(0));
        QVERIFY(fixture);
        QCOMPARE(fixture->circle(), GCircle(QPointF(5, 6), 2.5));
        QCOMPARE(fixture->value("type").toString(), QString("CIRCLE"));
    }
}

// Both starts end with a body count of 1, so the test can append the same body to either.
void TestProjectFile::equalFixtureValuesStayIndependent_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("v1") << header(1).i32(1).data();
    QTest::newRow("v5") << header(5).str("testexporter").str("").u32(0).i32(1).data();
}

// Three of the four fixtures have the same bytes, two of them next to each other and one behind a
// different fixture. A change to one of them must not show in the others, however the reader comes
// by their values.
void TestProjectFile::equalFixtureValuesStayIndependent()
{
    QFETCH(QByteArray, start);
    const QList<QPointF> points({QPointF(0, 0), QPointF(3, 0), QPointF(0, 4)});
    const Builder same = fixtureV4Polygon(true, points);
    Builder other;
    other.tag("FIXT").i32(4).chr('P').u32(1).str("density").vFloat(2.5).tag("POLY").i32(1).polygon(points);
    Builder file;
    file.raw(start).tag("BODY").i32(5).u32(0).i32(4).raw(same).raw(same).raw(other).raw(same);
    auto model = load(file.data());
    const QList<Fixture *> fixtures = model->elementAt(0)->fixtures();
    QCOMPARE(fixtures.size(), 4);
    const QVariantHash stored({{"density", 1.5f}});
    QCOMPARE(fixtures.at(2)->values(), QVariantHash({{"density", 2.5f}}));
    for (int i : {0, 1, 3})
        QCOMPARE(fixtures.at(i)->values(), stored);

    fixtures.at(1)->setValue("density", 3.0f);
    // setValue makes an undo step and setValueDirect must not. The single undo below therefore has
    // to take back the density of fixture 1, although the friction of fixture 3 was set later.
    fixtures.at(3)->setValueDirect("friction", 0.5f);
    QCOMPARE(fixtures.at(1)->value("density"), QVariant(3.0f));
    QCOMPARE(fixtures.at(0)->values(), stored);
    QCOMPARE(fixtures.at(3)->values(), QVariantHash({{"density", 1.5f}, {"friction", 0.5f}}));
    model->undoStack()->undo();
    QCOMPARE(fixtures.at(1)->values(), stored);
    QCOMPARE(fixtures.at(0)->values(), stored);
}

// The callback gets the number of bodies read so far and the total. Three bodies must give exactly
// (1, 3), (2, 3), (3, 3): no call before the first body and none after the last.
void TestProjectFile::progressAfterEachBody()
{
    const Builder body = Builder().tag("BODY").i32(5).u32(0).i32(0);
    QList<QPair<int, int>> steps;
    ProjectFileReader reader;
    reader.setProgress([&steps](int done, int total) { steps.append({done, total}); });
    auto model = reader.load(writeProject(header(1).i32(3).raw(body).raw(body).raw(body)));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// Each section has its own range of versions, and a number outside it is reported together with
// the name of the section. These messages name no file, unlike those about damaged data.
void TestProjectFile::sectionErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("body-6") << Builder().tag("BODY").i32(6).data() << "Can't read file: Body section version is 6";
    QTest::newRow("body-1") << Builder().i32(1).data() << "Can't read file: Body section version is 1";
    QTest::newRow("body-0") << Builder().i32(0).data() << "Can't read file: Body section version is 0";
    // A body without values that announces one fixture. The builder's methods change the object
    // they are called on, so each row below works on a copy.
    const Builder body = Builder().tag("BODY").i32(5).u32(0).i32(1);
    QTest::newRow("fixture-5") << Builder(body).tag("FIXT").i32(5).chr('P').data()
                               << "Can't read file: Fixture section version is 5";
    QTest::newRow("fixture-0") << Builder(body).i32(0).data() << "Can't read file: Fixture section version is 0";
    QTest::newRow("polygon-2") << Builder(body).tag("FIXT").i32(4).chr('P').u32(0).tag("POLY").i32(2).u32(0).data()
                               << "Can't read file: Polygon section version is 2";
    QTest::newRow("circle-2") << Builder(body).tag("FIXT").i32(4).chr('C').u32(0).tag("CIRC").i32(2).data()
                              << "Can't read file: Circle section version is 2";
    // The kind is reported as its character code: X is 88 and C, in the next row, is 67.
    QTest::newRow("kind-X") << Builder(body).tag("FIXT").i32(4).chr('X').u32(0).i32(1).u32(0).data()
                            << "Can't read file: Unknown fixture kind 88";
    // C is a valid kind in a fixture of version 4, but version 1 accepts no circles, so the same
    // letter is refused here.
    QTest::newRow("kind-C-v1") << Builder(body).tag("FIXT").i32(1).chr('C').u16(0).u16(0).u16(0).data()
                               << "Can't read file: Unknown fixture kind 67";
}

// The faulty section is the first body of a file of version 1, so nothing before it can fail.
void TestProjectFile::sectionErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    try {
        load(header(1).i32(1).raw(body));
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), message);
    }
}

// In files before version 5 an invalid value may be followed by a placeholder, the length
// 0xFFFFFFFF of a null string, or by nothing. Both forms occur here, and the key after each must
// still be found. The placeholder is not counted among the four values.
void TestProjectFile::valueCompatibility()
{
    auto model = load(header(4).str("testexporter").str("")
                          .u32(4)
                          .str("old").vQt4Float(1.5)
                          .str("nothing").vInvalid().u32(0xFFFFFFFFu)
                          .str("nothing2").vInvalid()
                          .str("exportFileName").vString("x.json")
                          .i32(0));
    const QVariantHash values = model->values();
    // The old form of a float must arrive as a real float, not as some other type that merely
    // converts to 1.5.
    QCOMPARE(values.value("old").typeId(), int(QMetaType::Float));
    QCOMPARE(values.value("old").toFloat(), 1.5f);
    QVERIFY(values.contains("nothing"));
    QVERIFY(!values.value("nothing").isValid());
    QVERIFY(values.contains("nothing2"));
    QCOMPARE(model->exportFileName(), m_dir->filePath("x.json"));
}

// The null key has the same bytes as the placeholder of older files. If it were skipped here, the
// text unnamed would be taken for the next key and the export name would be lost.
void TestProjectFile::nullKeyAfterInvalidValueInCurrentFile()
{
    // A current file holds no placeholders: a parameter without a name stored after an invalid
    // value is an entry of its own. Older versions keep the placeholder rule (valueCompatibility).
    auto model = load(header(5).str("testexporter").str("")
                          .u32(3)
                          .str("nothing").vInvalid()
                          .str(QString()).vString("unnamed")
                          .str("exportFileName").vString("x.json")
                          .i32(0));
    const QVariantHash values = model->values();
    QCOMPARE(values.size(), 3);
    QVERIFY(!values.value("nothing").isValid());
    QCOMPARE(values.value(QString()).toString(), QString("unnamed"));
    QCOMPARE(model->exportFileName(), m_dir->filePath("x.json"));
}

// Each of these read as a smaller project (no bodies, a body without fixtures, a polygon without
// vertices, a body without values) before the reader looked at the end of the data.
void TestProjectFile::dataEndingEarlyIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    const Builder v5 = header(5).str("testexporter").str("").u32(0);
    const Builder body = Builder().tag("BODY").i32(5).u32(0);
    QTest::newRow("body count") << v5.data();
    QTest::newRow("fixture count") << Builder(v5).i32(1).raw(body).data();
    QTest::newRow("vertex count") << Builder(v5).i32(1).raw(body).i32(1).tag("FIXT").i32(4).chr('P').u32(0)
                                         .tag("POLY").i32(1).data();
    // The table announces three values but holds one complete pair and a second key without its
    // value.
    QTest::newRow("hash") << header(1).i32(1).tag("BODY").i32(5).u32(3).str("name").vString("hero").str("size").data();
    QTest::newRow("section version") << header(1).i32(1).tag("BODY").data();
    QTest::newRow("fixture kind") << Builder(v5).i32(1).raw(body).i32(1).tag("FIXT").i32(4).data();
    // One of three numbers is there: a circle needs x, y and the radius.
    QTest::newRow("circle") << Builder(v5).i32(1).raw(body).i32(1).tag("FIXT").i32(4).chr('C').u32(0)
                                   .tag("CIRC").i32(1).dbl(3).data();
    QTest::newRow("bit names") << header(2).i32(0).data();
}

// The text is the same for each row, so it does not depend on which part is missing.
void TestProjectFile::dataEndingEarlyIsRefused()
{
    QFETCH(QByteArray, data);
    const QString path = writeProject(data);
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QString("Failed to open file %1: the project file is damaged or cut short.").arg(path));
    }
}

void TestProjectFile::repeatedKeyKeepsLater()
{
    auto model = load(header(1).i32(1).tag("BODY").i32(5)
                          .u32(2).str("name").vString("first").str("name").vString("second").i32(0));
    QCOMPARE(model->elementAt(0)->name(), QString("second"));
}

// The project lies in p/q, so ../img/a.png must become p/img/a.png, both in the list of images and
// in the current image. The image does not exist, and the names have to be kept all the same.
void TestProjectFile::pathResolution()
{
    Builder data = header(5);
    data.str("testexporter").str("").u32(0).i32(1)
        .tag("BODY").i32(5).u32(2)
        .str("imageFileNames").vStringList({"../img/a.png"})
        .str("currentImageName").vString("../img/a.png").i32(0);
    const QString path = writeProject(data, "p/q/project.okr");
    auto model = ProjectFileReader().load(path);
    const QString p = m_dir->filePath("p");
    QCOMPARE(model->elementAt(0)->imageFileNames(), QStringList() << p + "/img/a.png");
    QCOMPARE(model->elementAt(0)->currentImageName(), p + "/img/a.png");
    // No export name stored: none, not the project's folder.
    QCOMPARE(model->exportFileName(), QString());
}

// Catches the derived class, so a plain Error would leave the function and fail the test even if
// its text were right.
void TestProjectFile::unknownExporter()
{
    try {
        load(header(5).str("nosuch").str("").u32(0).i32(0));
        QFAIL("no error");
    } catch (const ErrorDoesNotExist &error) {
        QCOMPARE(error.text(), QString("File was created using unknown exporter nosuch. Please install this exporter."));
    }
}

// A file may name the exporter by an alias, but saving writes its real name. The search at the end
// includes the length in front of the string, as Builder writes it.
void TestProjectFile::aliasIsWrittenAsName()
{
    auto model = load(header(5).str("oldname").str("").u32(0).i32(0));
    QCOMPARE(model->exporter(), m_exporter);
    const QString path = m_dir->filePath("again.okr");
    QVERIFY(ProjectFileWriter().write(path, model.get()));
    auto again = ProjectFileReader().load(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(Builder().str("testexporter").data()));
}

// Fixes the exact bytes of an empty project: version 5, two null strings for the exporter part,
// one value, exportFileName, as a null string, and a body count of 0. A change to the written
// format shows up here first. Saving must also clear the modified flag.
void TestProjectFile::emptyDocumentBytes()
{
    ElementListModel model;
    model.setModified(true);
    const QString path = m_dir->filePath("empty.okr");
    QVERIFY(ProjectFileWriter().write(path, &model));
    QVERIFY(!model.isModified());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        header(5).str(QString()).str(QString()).u32(1).str("exportFileName").vString(QString()).i32(0);
    // Compared as hex so that a failure prints readable text instead of raw bytes.
    QCOMPARE(file.readAll().toHex(), expected.toHex());
    auto read = ProjectFileReader().load(path);
    QCOMPARE(read->rowCount(), 0);
    // No export name was chosen: it reads back as none, not as the project's folder.
    QCOMPARE(read->exportFileName(), QString());
    QCOMPARE(read->exporter(), nullptr);
}

void TestProjectFile::rewriteKeepsCurrentImage_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("imageExists");
    QTest::newRow("v3 body") << "v3" << true;
    QTest::newRow("v3 body, image missing") << "v3" << false;
    QTest::newRow("v2 body") << "v2" << true;
    QTest::newRow("all images removed") << "removed" << true;
}

// Older bodies store an image but no current one, so reading has to choose it, and the choice has
// to survive saving. A body whose images were all removed must stay without one.
void TestProjectFile::rewriteKeepsCurrentImage()
{
    QFETCH(QString, source);
    QFETCH(bool, imageExists);
    const QString image = m_dir->filePath("art/hero.png");
    if (imageExists) {
        QVERIFY(QDir().mkpath(m_dir->filePath("art")));
        QVERIFY(bodies::writeImage(image, 12, 6));
    }

    std::unique_ptr<ElementListModel> model;
    if (source == "removed") {
        model = std::make_unique<ElementListModel>();
        auto *body = new Element(model.get(), "hero", image);
        // The image file stays on disk; only the body's entry for it goes. A reader that picked an
        // image by itself would be noticed.
        body->removeImageFileDirect(image);
        model->appendRow(body);
    } else {
        Builder body;
        body.tag("BODY");
        if (source == "v2")
            body.i32(2).str("hero").str(image).point(1, 2).point(0, 0).i32(0);
        else
            body.i32(3).str("hero").str(image).point(1, 2).size(7, 8).i32(0);
        model = load(header(2).i32(1).raw(body).strList({}));
    }
    const QString expected = source == "removed" ? QString() : image;
    // An image that can be loaded sets the size to its own, 12 by 6. If it is missing, the 7 by 8
    // stored in the version 3 body remains. A version 2 body stores no size, so the check below
    // leaves that case out.
    const QSize size = imageExists && source != "removed" ? QSize(12, 6) : QSize(7, 8);

    // Read: the listed image is current and loaded, without anything to undo.
    QCOMPARE(model->elementAt(0)->currentImageName(), expected);
    QCOMPARE(model->undoStack()->count(), 0);

    // The second pass saves the model that the first one read, so a value lost only after one
    // round through the file is found too. The body pointer is fetched again because the old model
    // is deleted by the assignment.
    for (int pass = 0; pass < 2; ++pass) {
        const QString path = m_dir->filePath(QString("again%1.okr").arg(pass));
        QVERIFY(ProjectFileWriter().write(path, model.get()));
        model = ProjectFileReader().load(path);
        Element *body = model->elementAt(0);
        QCOMPARE(body->currentImageName(), expected);
        QCOMPARE(body->imageFileNames(), expected.isEmpty() ? QStringList() : QStringList({image}));
        QCOMPARE(body->isImageLoaded(), imageExists && source != "removed");
        if (source != "removed" && (source != "v2" || imageExists))
            QCOMPARE(body->size(), size);
    }
}

// Saves a model with two bodies, two images, a polygon and a circle and compares the loaded copy
// value by value. In memory the paths are absolute, in the file they are relative to its folder,
// and the copy must have the absolute ones again.
void TestProjectFile::roundTrip()
{
    QDir(m_dir->path()).mkpath("art");
    const QString a = m_dir->filePath("art/a.png");
    const QString b = m_dir->filePath("art/b.png");
    QVERIFY(bodies::writeImage(a, 10, 10));
    QVERIFY(bodies::writeImage(b, 20, 30));

    ElementListModel model;
    model.setExporter(m_exporter);
    // The export file does not exist and need not: only its path is stored.
    model.setValueDirect("exportFileName", m_dir->filePath("out/data.plist"));
    model.setValueDirect("filter_bitfield", QStringList({"x", "y"}));
    auto *first = new Element(&model, "first", a);
    first->addImageFileDirect(b);
    first->setValueDirect("bullet", true);
    auto *polygon = new FixturePolygon(first);
    polygon->setPoints(QPolygonF({QPointF(0.5, 1), QPointF(9, 1), QPointF(4, 8.25)}));
    polygon->setValueDirect("density", 3.0f);
    first->addFixture(polygon);
    auto *circle = new FixtureCircle(first);
    circle->setCircle(GCircle(QPointF(2, 3), 4));
    first->addFixture(circle);
    model.appendRow(first);
    auto *second = new Element(&model, "second", b);
    model.appendRow(second);
    // Set by hand so that the check after writing shows that a successful save clears the flag.
    model.setModified(true);

    const QString path = m_dir->filePath("sub/round.okr");
    QDir().mkpath(m_dir->filePath("sub"));
    QVERIFY(ProjectFileWriter().write(path, &model));
    QVERIFY(!model.isModified());

    auto read = ProjectFileReader().load(path);
    QCOMPARE(read->exporter(), m_exporter);
    QCOMPARE(read->values(), model.values());
    QCOMPARE(read->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        Element *original = model.elementAt(row);
        Element *copy = read->elementAt(row);
        QCOMPARE(copy->values(), original->values());
        QCOMPARE(copy->fixtures().size(), original->fixtures().size());
        for (int i = 0; i < copy->fixtures().size(); ++i)
            QCOMPARE(copy->fixtures().at(i)->values(), original->fixtures().at(i)->values());
    }
    Element *copy = read->elementAt(0);
    QCOMPARE(copy->imageFileNames(), QStringList({a, b}));
    // The body was made with image a and b was added later, so a has to remain the current one.
    QCOMPARE(copy->currentImageName(), a);
    QVERIFY(copy->isImageLoaded());
    QCOMPARE(dynamic_cast<FixturePolygon *>(copy->fixtures().at(0))->points(), polygon->points());
    QCOMPARE(dynamic_cast<FixtureCircle *>(copy->fixtures().at(1))->circle(), circle->circle());

    // The paths are stored relative to the file's folder.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The project is in sub and the image in art, hence the two dots. Searching for the string
    // with its length in front rules out a match with the tail of a longer absolute path.
    QVERIFY(stored.contains(Builder().str("../art/a.png").data()));
    QVERIFY(stored.contains(Builder().str("../out/data.plist").data()));
}

// When a save fails, write returns false, the model stays modified so that the user's changes
// still count as unsaved, and whatever was at the path stays there.
void TestProjectFile::failedWriteKeepsOldFileAndFlag()
{
    ElementListModel model;
    model.setModified(true);
    // A folder where the file should be: it cannot be replaced.
    const QString folder = m_dir->filePath("taken.okr");
    QVERIFY(QDir().mkpath(folder + "/inner"));
    QVERIFY(!ProjectFileWriter().write(folder, &model));
    QVERIFY(model.isModified());
    QVERIFY(QFileInfo(folder + "/inner").isDir());

    // A path below a regular file: no folder can be made there, so the write has to fail at
    // another point than in the case above.
    const QString blocked = m_dir->filePath("file/under-a-file.okr");
    writeProject("x", "file");
    QVERIFY(!ProjectFileWriter().write(blocked, &model));
    QVERIFY(model.isModified());
}

// A project file that may be written, in a folder where nothing can be created, must still be
// saved. The test writes over the old content and reads the result back.
void TestProjectFile::writableProjectInReadOnlyFolder()
{
    const QString folder = m_dir->filePath("locked");
    const QString path = writeProject("old", "locked/project.okr");
    ElementListModel model;
    model.appendRow(new Element(&model));
    model.elementAt(0)->setNameDirect("hero");
    int result = 0;
    {
        TestStateFolder state(m_dir->path());
        ReadOnlyFolder locked(m_dir->path(), folder, path);
        // The number tells which part went wrong: 1 if the existing project could not be written,
        // 2 if a new one could be made in the locked folder, 0 if both went as expected.
        result = runUnprivileged([&] {
            if (!ProjectFileWriter().write(path, &model))
                return 1;
            // A new project cannot be made in that folder.
            return ProjectFileWriter().write(folder + "/new.okr", &model) ? 2 : 0;
        });
        // The earlier content was kept in the state folder while the file was written, and went.
        QVERIFY2(state.copies().isEmpty(), qPrintable(state.copies().join(", ")));
    }
    // Checked after the block, when the two guard objects are gone and the file can be read back
    // in the ordinary way.
    QCOMPARE(result, 0);
    auto read = ProjectFileReader().load(path);
    QCOMPARE(read->rowCount(), 1);
    QCOMPARE(read->elementAt(0)->name(), QString("hero"));
    QVERIFY(!QFile::exists(folder + "/new.okr"));
}

// Covers the bytes of a single fixture outside a project file, as written by writeToData and read
// by readFixtureFromData. Reading adds the fixture to the target body without an undo step; bytes
// that make no fixture give false and add nothing.
void TestProjectFile::fixturePayload()
{
    ElementListModel model;
    auto *source = new Element(&model);
    model.appendRow(source);
    // Neither fixture is added to the body, so the test owns both.
    std::unique_ptr<FixturePolygon> polygonOwner(new FixturePolygon(source));
    FixturePolygon *polygon = polygonOwner.get();
    QPolygonF many;
    for (int i = 0; i < 20; ++i)
        many << QPointF(i, i * 2);
    polygon->setPoints(many);
    polygon->setValueDirect("density", 2.0f);
    std::unique_ptr<FixtureCircle> circleOwner(new FixtureCircle(source));
    FixtureCircle *circle = circleOwner.get();
    circle->setCircle(GCircle(QPointF(1, 1), 9));

    QByteArray payload;
    ProjectFileWriter().writeToData(payload, polygon);
    // Four bytes of tag and four of version.
    QCOMPARE(payload.left(8), Builder().tag("FIXT").i32(4).data());
    const int longer = int(payload.size());
    // Writes the shorter circle into the array that already holds the polygon of 20 points. The
    // size stays the same, so the end of the polygon is still there behind the circle, and the
    // reader below has to stop after the circle and ignore it.
    ProjectFileWriter().writeToData(payload, circle);
    QCOMPARE(payload.size(), longer);

    auto *target = new Element(&model);
    model.appendRow(target);
    QVERIFY(ProjectFileReader().readFixtureFromData(target, payload));
    QCOMPARE(target->fixtures().size(), 1);
    auto *pasted = dynamic_cast<FixtureCircle *>(target->fixtures().first());
    QVERIFY(pasted);
    QCOMPARE(pasted->circle(), circle->circle());
    QCOMPARE(pasted->element(), target);
    QCOMPARE(model.undoStack()->count(), 0);

    QVERIFY(!ProjectFileReader().readFixtureFromData(target, "garbage bytes"));
    // The first 20 bytes begin a valid fixture and then break off, which must be refused just like
    // bytes that never were one.
    QVERIFY(!ProjectFileReader().readFixtureFromData(target, payload.left(20)));
    QCOMPARE(target->fixtures().size(), 1);
}

// Counts and lengths that the data cannot fulfil, up to the largest a 32-bit number can hold. The
// reader may neither reserve memory for them nor loop that many times; it has to report a damaged
// file.
void TestProjectFile::hostileCounts_data()
{
    QTest::addColumn<QByteArray>("data");
    const Builder body = Builder().tag("BODY").i32(5).u32(0);
    QTest::newRow("bodies") << header(1).i32(0x7FFFFFFF).data();
    QTest::newRow("body-cut-off") << header(1).i32(1).data();
    QTest::newRow("fixtures") << header(1).i32(1).raw(body).i32(0x7FFFFFFF).data();
    QTest::newRow("vertices") << header(1).i32(1).raw(body).i32(1).tag("FIXT").i32(4).chr('P').u32(0)
                                     .tag("POLY").i32(1).u32(0xFFFFFFF0u).data();
    QTest::newRow("string") << header(5).u32(0x7FFFFFF0u).data();
    QTest::newRow("bit-names") << header(2).i32(0).u32(0xFFFFFFF0u).data();
    // A negative count, of whatever kind, stands for no data at all; read as none, a damaged file
    // would pass for an empty project.
    const Builder v5 = header(5).str("testexporter").str("");
    QTest::newRow("bodies -1") << header(1).i32(-1).data();
    // Behind the count of -1 there is a complete body. It must not be skipped silently, which
    // would turn a damaged project into an empty one.
    QTest::newRow("bodies -1 before a body") << Builder(v5).u32(0).i32(-1).raw(body).i32(0).data();
    QTest::newRow("fixtures -1") << header(1).i32(1).raw(body).i32(-1).data();
    QTest::newRow("fixtures -1 before a fixture") << header(1).i32(1).raw(body).i32(-1)
                                                          .raw(fixtureV4Polygon(true, {{0, 0}, {1, 0}, {0, 1}})).data();
    QTest::newRow("vertices -1") << header(1).i32(1).raw(body).i32(1).tag("FIXT").i32(4).chr('P').u32(0)
                                        .tag("POLY").i32(1).i32(-1).data();
    QTest::newRow("bit names -1") << header(2).i32(0).i32(-1).data();
    QTest::newRow("global values -1") << Builder(v5).i32(-1).i32(0).data();
    QTest::newRow("body values -1") << header(1).i32(1).tag("BODY").i32(5).i32(-1).i32(0).data();
    QTest::newRow("fixture values -1") << header(1).i32(1).raw(body).i32(1).tag("FIXT").i32(4).chr('P').i32(-1)
                                              .tag("POLY").i32(1).u32(0).data();
    QTest::newRow("images -1") << header(1).i32(1).tag("BODY").i32(5).u32(1).str("imageFileNames").vHeader(11)
                                      .i32(-1).i32(0).data();
    // The count is positive and not even large, but 1000 strings cannot fit into the four bytes
    // that are left.
    QTest::newRow("images beyond the data") << header(1).i32(1).tag("BODY").i32(5).u32(1).str("imageFileNames")
                                                   .vHeader(11).u32(1000).i32(0).data();
    QTest::newRow("nested values -1") << Builder(v5).u32(1).str("nested").vHeader(9).i32(-1).i32(0).data();
}

// Each row must end in the damaged message, so an allocation failure, which is not an Error, would
// leave the function and fail the test.
void TestProjectFile::hostileCounts()
{
    QFETCH(QByteArray, data);
    const QString path = writeProject(data);
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QString("Failed to open file %1: the project file is damaged or cut short.").arg(path));
    }
}

void TestProjectFile::negativeRadius_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("refused");
    QTest::newRow("-1") << -1.0 << true;
    // The smallest step below zero that a double can express. A test against some tolerance would
    // let it through.
    QTest::newRow("smallest below zero") << -std::numeric_limits<double>::denorm_min() << true;
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << true;
    QTest::newRow("zero") << 0.0 << false;
    // Negative zero compares equal to zero, so it is not less than zero and has to be accepted.
    QTest::newRow("negative zero") << -0.0 << false;
    QTest::newRow("2.5") << 2.5 << false;
}

// A circle of negative radius cannot be drawn or published: the project is refused as it is read,
// naming the body and the fixture, like a coordinate that is no finite number.
void TestProjectFile::negativeRadius()
{
    QFETCH(double, radius);
    QFETCH(bool, refused);

    // The body has two fixtures and the circle is the second, so the message must say fixture 2:
    // it counts from one.
    const QByteArray data = header(1).i32(1).tag("BODY").i32(5).u32(1).str("name").vString("crate").i32(2)
                                .raw(fixtureV4Polygon(true, {{0, 0}, {4, 0}, {0, 4}}))
                                .tag("FIXT").i32(4).chr('C').u32(0).tag("CIRC").i32(1).point(5, 6).dbl(radius).data();
    const QString path = writeProject(data);
    if (!refused) {
        const auto document = ProjectFileReader().load(path);
        const auto *circle = dynamic_cast<FixtureCircle *>(document->elementAt(0)->fixtures().at(1));
        QVERIFY(circle);
        QCOMPARE(circle->radius(), radius);
        return;
    }
    try {
        ProjectFileReader().load(path);
        QFAIL("no error");
    } catch (const Error &error) {
        // Minus infinity is negative and also not finite. The reader has to report it as not
        // finite, so that check must come before the one for the sign.
        const QString expected = radius == -std::numeric_limits<double>::infinity()
                ? "Failed to open file %1: body \"crate\", fixture 2: a coordinate is not a finite number."
                : "Failed to open file %1: body \"crate\", fixture 2: the circle radius is negative.";
        QCOMPARE(error.text(), QString(expected).arg(path));
    }
}

// Every prefix of a valid file and thousands of random corruptions must read or fail with an
// Error; a crash, a hang or an escaping allocation failure ends the test.
void TestProjectFile::robustness()
{
    ElementListModel model;
    model.setExporter(m_exporter);
    model.setValueDirect("filter_bitfield", QStringList({"a", "b"}));
    // A list that holds a number, a map and a list of strings, so that cuts and changes also hit
    // values inside other values.
    model.setValueDirect("nested", QVariantList({1, QVariantMap({{"k", 2.5}}), QStringList({"s"})}));
    for (int b = 0; b < 3; ++b) {
        auto *body = new Element(&model);
        body->setValueDirect("name", QString("body%1").arg(b));
        body->setValueDirect("imageFileNames", QStringList({m_dir->filePath("none.png")}));
        body->setValueDirect("size", QSize(10, 10));
        auto *polygon = new FixturePolygon(body);
        polygon->setPoints(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}));
        body->addFixture(polygon);
        auto *circle = new FixtureCircle(body);
        body->addFixture(circle);
        model.appendRow(body);
    }
    const QString validPath = m_dir->filePath("valid.okr");
    QVERIFY(ProjectFileWriter().write(validPath, &model));
    QFile file(validPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray valid = file.readAll();
    QCOMPARE(ProjectFileReader().load(validPath)->rowCount(), 3);

    int failures = 0;
    // Counts the refusals and swallows nothing but Error. A load that succeeds is fine too, since
    // a changed coordinate or letter can still make a valid project.
    const auto attempt = [&](const QByteArray &data) {
        try {
            load(data);
        } catch (const Error &) {
            ++failures;
        }
    };
    // Runs from the empty file up to one byte less than the whole, so the data breaks off once at
    // each position.
    for (int length = 0; length < valid.size(); ++length)
        attempt(valid.left(length));
    QVERIFY(failures > 0);

    // The seed is fixed, so each run makes the same changes and a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray data = valid;
        // One to four changes, since bounded(4) gives 0 to 3. They may hit the same byte.
        const int changes = 1 + int(random.bounded(4));
        for (int c = 0; c < changes; ++c) {
            const int at = int(random.bounded(int(data.size())));
            switch (random.bounded(3)) {
            case 0:
                data[at] = char(random.bounded(256));
                break;
            case 1:
                // A byte of 0xFF tends to make a count or length huge or negative, which a random
                // byte does less often.
                data[at] = char(0xFF);
                break;
            default:
                // Flips one bit, which leaves the value close to a valid one, for example a
                // neighbouring version or a slightly wrong length.
                data[at] = char(data[at] ^ (1 << random.bounded(8)));
                break;
            }
        }
        attempt(data);
    }
}

QTEST_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
