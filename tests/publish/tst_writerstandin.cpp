#include "writepieces.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "fixturecircle.h"
#include "plainfiles.h"
#include "publisher.h"
#include "publishjob.h"
#include "renderprocess.h"
#include "testsupportpublish.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Where the built-in writer stands in for the template engine, it stands in exactly: the
// exporter's folder as the engine's loader sees it decides (a template that leads out of its
// folder is the engine's to refuse), and the bytes reach the write road in pieces as the engine's
// answer does, however much one body holds.
class TestWriterStandIn : public QObject
{
    Q_OBJECT

private slots:
    void templateLinks_data();
    void templateLinks();
    void largeBodyInPieces_data();
    void largeBodyInPieces();
};

namespace {

const char *const folders[] = {"box2d-json", "chipmunk-json", "generic-json", "generic-xml"};

QString shippedFolder(const QString &name)
{
    return QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + name;
}

// A copy of a shipped exporter's folder, its files as shipped.
bool copyFolder(const QString &shipped, const QString &copy)
{
    if (!QDir().mkpath(copy))
        return false;
    for (const QString &name : QDir(shippedFolder(shipped)).entryList(QDir::Files)) {
        if (!QFile::copy(shippedFolder(shipped) + QLatin1Char('/') + name, copy + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

QString publishFailure(const QString &output, const ElementListModel &document)
{
    try {
        publishProject(output, document);
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

QString outputOf(const QTemporaryDir &dir, const QString &name, const Exporter &exporter)
{
    return dir.filePath(name) + (exporter.multiFileMode() ? QString() : exporter.fileSuffix());
}

// The published files below output (one file, or a multi-file folder), by name.
QMap<QString, QByteArray> filesOf(const QString &output)
{
    if (QFileInfo(output).isDir())
        return PlainFiles::below(output);
    QMap<QString, QByteArray> files;
    QFile file(output);
    if (file.open(QIODevice::ReadOnly))
        files.insert(QStringLiteral("."), file.readAll());
    return files;
}

} // namespace

void TestWriterStandIn::templateLinks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    for (const char *folder : folders) {
        QTest::addRow("%s: a link out of the folder to the shipped template", folder) << folder << false;
        QTest::addRow("%s: a link to a copy inside the folder", folder) << folder << true;
    }
}

// A user's copy of a shipped exporter whose template is a link. One out of the folder is not
// found by the engine's loader: the publish fails as the engine fails it and writes nothing. One
// inside the folder leads to the shipped bytes: the writer publishes them, with no renderer to
// start.
void TestWriterStandIn::templateLinks()
{
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    QVERIFY(copyFolder(folder, copy));
    const auto shipped = Exporter::load(shippedFolder(folder));
    const QString templateFile = copy + QLatin1Char('/') + shipped->templateName();
    QVERIFY(QFile::remove(templateFile));
    if (inside) {
        QVERIFY(QFile::copy(shippedFolder(folder) + QLatin1Char('/') + shipped->templateName(),
                            copy + QStringLiteral("/kept")));
        QVERIFY(QFile::link(QStringLiteral("kept"), templateFile));
    } else {
        QVERIFY(QFile::link(shippedFolder(folder) + QLatin1Char('/') + shipped->templateName(), templateFile));
    }
    const auto copied = Exporter::load(copy);
    ElementListModel document;
    document.setExporter(copied.get());
    Element *body = publish::addBody(document, QStringLiteral("crate"), QSize(20, 20), QPointF(10, 10));
    publish::addCircle(body, QPointF(3, 4), 2);
    const QString output = outputOf(dir, QStringLiteral("out"), *copied);

    if (inside) {
        ElementListModel asShipped;
        asShipped.setExporter(shipped.get());
        Element *same = publish::addBody(asShipped, QStringLiteral("crate"), QSize(20, 20), QPointF(10, 10));
        publish::addCircle(same, QPointF(3, 4), 2);
        const QString reference = outputOf(dir, QStringLiteral("reference"), *shipped);
        QCOMPARE(publishFailure(reference, asShipped), QString());
        RenderProcess::setProgramForTests(dir.filePath(QStringLiteral("no-renderer")));
        const auto restore = qScopeGuard([] { RenderProcess::setProgramForTests(QString()); });
        QCOMPARE(publishFailure(output, document), QString());
        QCOMPARE(filesOf(output), filesOf(reference));
        return;
    }
    const QString failure = publishFailure(output, document);
    QVERIFY2(failure.contains(QLatin1String("Template not found")), qPrintable(failure));
    QVERIFY2(!QFileInfo::exists(output), "a refused publish writes nothing");
}

void TestWriterStandIn::largeBodyInPieces_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("byEngine");
    for (const char *folder : folders)
        QTest::addRow("%s by the writer", folder) << folder << false;
    QTest::addRow("box2d-json by the engine") << "box2d-json" << true;
    QTest::addRow("chipmunk-json by the engine") << "chipmunk-json" << true;
}

// One body of thousands of circles, more than 2 MB published: each file reaches the write road
// in pieces of at most 256 KiB, as the engine's answer does, and the writer's bytes are the
// engine's.
void TestWriterStandIn::largeBodyInPieces()
{
    QFETCH(QString, folder);
    QFETCH(bool, byEngine);
    QTemporaryDir dir;
    const auto exporter = Exporter::load(shippedFolder(folder));
    ElementListModel document;
    document.setExporter(exporter.get());
    Element *body = publish::addBody(document, QStringLiteral("heap"), QSize(4000, 4000), QPointF(2000, 2000));
    for (int i = 0; i < 12000; ++i)
        publish::addCircle(body, QPointF(i % 4000 + 0.25, i / 4 + 0.125), 1.5 + i % 7);

    const auto writers = qScopeGuard([] { PublishJob::setBuiltInWritersForTests(true); });
    PublishJob::setBuiltInWritersForTests(false);
    const QString reference = outputOf(dir, QStringLiteral("reference"), *exporter);
    QCOMPARE(publishFailure(reference, document), QString());
    PublishJob::setBuiltInWritersForTests(!byEngine);
    const QString outputFolder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(outputFolder));
    const QString output = outputOf(dir, QStringLiteral("out/level"), *exporter);
    WritePieces::watchBelow(QFile::encodeName(QFileInfo(outputFolder).canonicalFilePath()));
    const QString failure = publishFailure(output, document);
    WritePieces::stop();
    QCOMPARE(failure, QString());

    const QMap<QString, QByteArray> published = filesOf(output);
    QCOMPARE(published, filesOf(reference));
    qint64 largestFile = 0;
    for (const QByteArray &bytes : published)
        largestFile = std::max(largestFile, qint64(bytes.size()));
    QVERIFY2(largestFile > 2 * 1024 * 1024, qPrintable(QString::number(largestFile)));
    QVERIFY2(WritePieces::total() >= largestFile, qPrintable(QString::number(WritePieces::total())));
    QVERIFY2(WritePieces::largest() <= 256 * 1024,
             qPrintable(QStringLiteral("a piece of %1 bytes").arg(WritePieces::largest())));
}

QTEST_GUILESS_MAIN(TestWriterStandIn)
#include "tst_writerstandin.moc"
