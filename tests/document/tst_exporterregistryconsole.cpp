/*
 * Checks the registry's behaviour when no error reporter is set and the process has no graphical
 * application object. The single test redirects standard error into a file, scans one good and one
 * bad definition, puts the stream back, then compares the captured text and the registry's keys.
 */
#include "exporterfixture.h"
#include "exporterregistry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

// Console publishing has no graphical application object: a rejected definition is reported on
// standard error and loading goes on.
class TestExporterRegistryConsole : public QObject
{
    Q_OBJECT

private slots:
    void rejectedDefinitionGoesToStandardError();
};

void TestExporterRegistryConsole::rejectedDefinitionGoesToStandardError()
{
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    QTemporaryDir dir;
    const QString folder = dir.filePath("exporters");
    ExporterFixture::writeFolder(folder + "/good", ExporterFixture::definition("good"));
    // The direction up is valid, so checking gets as far as the origin, which is absent and
    // appears as an empty value in the message.
    ExporterFixture::writeFolder(folder + "/bad.v1", "<exporter><yAxisDirection>up</yAxisDirection></exporter>");

    const QString capturePath = dir.filePath("stderr.txt");
    std::fflush(stderr);
    // The duplicate descriptor keeps the real standard error reachable while freopen points the
    // stream at the file.
    const int saved = dup(fileno(stderr));
    QVERIFY(std::freopen(qPrintable(capturePath), "w", stderr));
    ExporterRegistry::scanFolder(folder);
    // Flushed before the descriptor is switched back, or buffered text would miss the file.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);

    QFile capture(capturePath);
    QVERIFY(capture.open(QIODevice::ReadOnly));
    const QString expected = "Failed to load exporter 'bad':\norigin: . Supported origin types are: "
                             "anchorpoint, fixed. EngineFile: "
                             + QDir(folder).absoluteFilePath("bad.v1") + "/exporter.xml\n";
    QCOMPARE(QString::fromLocal8Bit(capture.readAll()), expected);
    QCOMPARE(ExporterRegistry::instance().keys(), QStringList({"good"}));
}

QTEST_GUILESS_MAIN(TestExporterRegistryConsole)
#include "tst_exporterregistryconsole.moc"
