#include "commandline.h"
#include "plainfiles.h"
#include "projectfilewriter.h"
#include "publisher.h"
#include "publishjob.h"
#include "quitsignals.h"
#include "stallingwrites.h"
#include "testsupportpublish.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace publish;

namespace {

constexpr int bodies = 24;
constexpr int rowBoundMs = 60000;

// The console's --process in a child of this program, over a folder whose writes or flushes
// stop answering: it says "held" once a call into the folder waits, and the folder answers
// again once a line arrives on its standard input (or it ends).
int consoleChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    const QStringList arguments = QCoreApplication::arguments();
    const QString project = arguments.at(2);
    const QByteArray folder = QFile::encodeName(arguments.at(3));
    const QString calls = arguments.at(4);
    StallingWrites::stallBelow(folder, calls == QLatin1String("flushes") ? StallingWrites::Calls::Flushes
                                       : calls == QLatin1String("looks") ? StallingWrites::Calls::Looks
                                                                         : StallingWrites::Calls::Writes);
    std::thread volume([] {
        while (StallingWrites::waiting() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        char line[16];
        [[maybe_unused]] const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
        StallingWrites::release();
    });
    volume.detach();
    // Says when the first quit signal was taken, so that a second one is sent only after it.
    std::thread taken([] {
        while (QuitSignals::received() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fputs("signalled\n", stdout);
        std::fflush(stdout);
    });
    taken.detach();
    return runProcessCommand(project);
}

} // namespace

// SIGTERM, SIGINT and SIGHUP to a --process end it as a failure does: what it staged goes, every
// published file is whole (all earlier, or all new once the commit had begun), standard error
// says "ERROR: " and why, and the process ends by the signal once the files are done; a second
// signal ends it at once.
class TestConsoleSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalWhileTheVolumeStalls_data();
    void signalWhileTheVolumeStalls();
    void secondSignalEndsAtOnce();
    void exporterFolderAnswersLate();

private:
    struct Fixture
    {
        QString folder;
        QString project;
        QMap<QString, QByteArray> earlier;
        QMap<QString, QByteArray> published;
    };
    bool makeFixture(Fixture &fixture);
    QProcessEnvironment environment() const;
    // Starts the child and waits until a call into the folder is held.
    bool startHeld(QProcess &child, const Fixture &fixture, const QString &calls, const QString &stalled = QString());

    QTemporaryDir m_dir;
    std::unique_ptr<Exporter> m_exporter;
};

void TestConsoleSignals::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ExporterFolder spec;
    spec.name = QStringLiteral("signals-multi");
    spec.multiFile = true;
    spec.templateText = "{% for b in bodies %}\n--- part{{ forloop.counter }}.txt ---\nname {{ b.name }}\n{% endfor %}\n";
    m_exporter = loadExporter(m_dir.filePath(QStringLiteral("exporters")), spec);
    QVERIFY(m_exporter);
    QSettings settings(m_dir.filePath(QStringLiteral("config/" OSTREL_ORGANIZATION_NAME "/Ostrel.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("customExporterPath"), m_dir.filePath(QStringLiteral("exporters")));
}

bool TestConsoleSignals::makeFixture(Fixture &fixture)
{
    static int made = 0;
    const QString base = m_dir.filePath(QStringLiteral("row%1").arg(++made));
    if (!QDir().mkpath(base + QStringLiteral("/out")) || !QDir().mkpath(base + QStringLiteral("/reference")))
        return false;
    fixture.folder = QFileInfo(base + QStringLiteral("/out")).canonicalFilePath();
    ElementListModel document;
    document.setExporter(m_exporter.get());
    for (int b = 0; b < bodies; ++b)
        addBody(document, QStringLiteral("b%1").arg(b), QSize(4, 4), QPointF(2, 2));
    publishProject(base + QStringLiteral("/reference"), document);
    fixture.published = PlainFiles::below(base + QStringLiteral("/reference"));
    if (!PlainFiles::writeEach(fixture.folder, fixture.published.keys(), "earlier\n"))
        return false;
    fixture.earlier = PlainFiles::below(fixture.folder);
    document.setExportFileName(fixture.folder);
    fixture.project = base + QStringLiteral("/level.okr");
    return ProjectFileWriter().write(fixture.project, &document) && fixture.published.size() == bodies;
}

QProcessEnvironment TestConsoleSignals::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("TOV_LOG_FILE"));
    return environment;
}

bool TestConsoleSignals::startHeld(QProcess &child, const Fixture &fixture, const QString &calls, const QString &stalled)
{
    child.setProcessEnvironment(environment());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--console-child"), fixture.project, stalled.isEmpty() ? fixture.folder : stalled, calls});
    if (!child.waitForStarted(rowBoundMs))
        return false;
    // "Processing" and "writing:" come first.
    QByteArray said;
    while (!said.contains("held\n")) {
        if (!child.waitForReadyRead(rowBoundMs))
            return false;
        said += child.readAllStandardOutput();
    }
    return true;
}

void TestConsoleSignals::signalWhileTheVolumeStalls_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("signal");
    // While the answer is staged the reading thread waits in a write into the folder.
    QTest::newRow("SIGTERM while staging") << "writes" << int(SIGTERM);
    QTest::newRow("SIGINT while staging") << "writes" << int(SIGINT);
    QTest::newRow("SIGHUP while staging") << "writes" << int(SIGHUP);
    // In the commit the write's thread waits in a flush.
    QTest::newRow("SIGTERM during the commit") << "flushes" << int(SIGTERM);
    QTest::newRow("SIGINT during the commit") << "flushes" << int(SIGINT);
}

void TestConsoleSignals::signalWhileTheVolumeStalls()
{
    QFETCH(QString, calls);
    QFETCH(int, signal);
    const bool commit = calls == QLatin1String("flushes");
    Fixture fixture;
    QVERIFY(makeFixture(fixture));
    QProcess child;
    QVERIFY2(startHeld(child, fixture, calls), qPrintable(child.readAllStandardError()));

    QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
    // Released before the signal is taken, the publish could reach its commit first.
    QByteArray taken;
    while (!taken.contains("signalled\n")) {
        QVERIFY2(child.waitForReadyRead(rowBoundMs), "the signal was not taken");
        taken += child.readAllStandardOutput();
    }
    // The volume answers again: the staged files go, or the commit ends, and then the process.
    child.write("answer\n");
    QVERIFY2(child.waitForFinished(rowBoundMs), "the process did not end");

    // Nothing staged is left, and every file is whole.
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(PlainFiles::below(fixture.folder) == (commit ? fixture.published : fixture.earlier), qPrintable(errors));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signal);
    const QString name = signal == SIGTERM ? QStringLiteral("SIGTERM") : signal == SIGINT ? QStringLiteral("SIGINT")
                                                                                          : QStringLiteral("SIGHUP");
    const QString said = commit ? QStringLiteral("ERROR: Stopped by %1 once the published files were written.\n").arg(name)
                                : QStringLiteral("ERROR: Stopped by %1: nothing was published.\n").arg(name);
    QVERIFY2(errors.endsWith(said), qPrintable(errors));
}

void TestConsoleSignals::secondSignalEndsAtOnce()
{
    Fixture fixture;
    QVERIFY(makeFixture(fixture));
    QProcess child;
    QVERIFY2(startHeld(child, fixture, QStringLiteral("writes")), qPrintable(child.readAllStandardError()));

    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    // Pending together, the lower-numbered SIGINT would be taken first.
    QByteArray said;
    while (!said.contains("signalled\n")) {
        QVERIFY2(child.waitForReadyRead(rowBoundMs), "the first signal was not taken");
        said += child.readAllStandardOutput();
    }
    QCOMPARE(::kill(pid_t(child.processId()), SIGINT), 0);
    // The volume still holds the write: only the second signal can have ended the process.
    QVERIFY2(child.waitForFinished(rowBoundMs), "the second signal did not end the process");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), int(SIGINT));
    // The targets were never replaced.
    for (auto file = fixture.earlier.cbegin(); file != fixture.earlier.cend(); ++file)
        QCOMPARE(PlainFiles::contents(fixture.folder + QLatin1Char('/') + file.key()), file.value());
}

// Without a window to tell, --process waits for the exporter's folder as long as it takes, also
// past the bound after which a window's publish names the folder.
void TestConsoleSignals::exporterFolderAnswersLate()
{
    Fixture fixture;
    QVERIFY(makeFixture(fixture));
    QProcess child;
    // Only the publish's own look asks for the exporter's grantlee folder; the registry's reading
    // at the start does not.
    const QString looked = QFileInfo(m_dir.filePath(QStringLiteral("exporters"))).canonicalFilePath()
                           + QStringLiteral("/signals-multi/grantlee");
    QVERIFY2(startHeld(child, fixture, QStringLiteral("looks"), looked), qPrintable(child.readAllStandardError()));
    QTest::qWait(PublishJob::folderAnswerBound + 500);
    child.write("answer\n");
    QVERIFY2(child.waitForFinished(rowBoundMs), "the process did not end");
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
    QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--console-child") == 0)
        return consoleChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestConsoleSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consolesignals.moc"
