/*
 * Checks process-wide logging behaviour by starting this same executable again as a child and
 * judging its exit status, its output and its log file. The last function picks the role: with a
 * single "--child=" argument it plays one scenario and returns its code, otherwise it runs the Qt
 * tests. Each test starts a child through run(), which hands over the log file path in an
 * environment variable, and compares the collected result with what the scenario should leave
 * behind.
 */
#include "glogstream.h"
#include "logmessagehandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

// What ends or outlives the process is run in a child: this executable started again with
// "--child=<scenario>".
namespace {

// Sets the soft and the hard limit to zero, so the scenarios that end in a crash leave no core
// file behind.
void noCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Returns 0 when a scenario reaches its end and 99 for an unknown name, so a misspelt scenario
// cannot pass for a normal run in the exit code checks.
int runChild(const char *scenario)
{
    noCoreDumps();
    if (!std::strcmp(scenario, "file")) {
        G_WARN("Child") << "to the file";
        G_INFO("void Child::step(int)") << "second" << 2;
        return 0;
    }
    if (!std::strcmp(scenario, "fatal")) {
        G_WARN("Child") << "before the end";
        G_FATAL("Child") << "fatal end";
        // Printed only if the fatal line returned. The parent looks for this word to tell the two
        // outcomes apart.
        std::fputs("survived\n", stdout);
        return 0;
    }
    if (!std::strcmp(scenario, "fatal-ignored")) {
        GLogServer::instance()->addIgnoredMessage(QStringLiteral("fatal end"));
        G_FATAL("Child") << "fatal end";
        std::fputs("survived\n", stdout);
        return 0;
    }
    if (!std::strcmp(scenario, "qt")) {
        // Debug is left out, so "hidden debug" must be dropped. Fatal is left out too, yet "qt
        // fatal" is still expected to be written and to end the process.
        GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
        GLogServer::instance()->addIgnoredMessage(QStringLiteral("Failed to load libssl/libcrypto."));
        qInstallMessageHandler(logMessageHandler);
        qWarning("Failed to load libssl/libcrypto.");
        qDebug("hidden debug");
        qWarning("plain warning");
        qInfo("some info");
        qFatal("qt fatal");
        std::fputs("survived\n", stdout);
        return 0;
    }
    if (!std::strcmp(scenario, "after-exit")) {
        // Made before the server, so it is destroyed after it at exit.
        static GLogStream late;
        // Keeping a copy of the stream holds the line back: it is still pending when this function
        // returns and is released only at exit.
        late = GLogStream::create("Child", GLogServer::Warn) << "late line";
        G_WARN("Child") << "early line";
        return 0;
    }
    return 99;
}

} // namespace

class TestLogProcess : public QObject
{
    Q_OBJECT

private slots:
    void logFileIsEmptiedAndWritten();
    void fatalEndsProcessAfterWriting();
    void ignoredFatalDoesNotEnd();
    void qtMessagesThroughHandler();
    void streamAfterServerGoneWritesNothing();
    void unopenableLogFileIsSilent();

private:
    struct Run
    {
        QProcess::ExitStatus status;
        int code;
        QString out;
        QString err;
    };
    Run run(const QString &scenario, const QString &logFile = QString());

    QTemporaryDir m_dir;
};

TestLogProcess::Run TestLogProcess::run(const QString &scenario, const QString &logFile)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a log file the variable is still set, but empty, which also hides any value
    // inherited from the caller's environment.
    env.insert(QStringLiteral("TOV_LOG_FILE"), logFile);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child=") + scenario});
    if (!process.waitForFinished(30000))
        process.kill();
    return {process.exitStatus(), process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Returns a visible marker for a file that cannot be opened, so a failure message does not look
// like an empty log.
static QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void TestLogProcess::logFileIsEmptiedAndWritten()
{
    const QString path = m_dir.filePath(QStringLiteral("old.log"));
    {
        // The inner scope closes the file, and so flushes it, before the child starts.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left from an earlier run\n");
    }
    const Run result = run(QStringLiteral("file"), path);
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);

    const QString log = readFile(path);
    QVERIFY2(!log.contains(QLatin1String("earlier run")), qPrintable(log));
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QLatin1String("WARN | ")));
    // "Child" has 5 characters, so 27 blanks fill the 32 characters of the facility column. The
    // blank at the end comes from the stream, which adds one after each value.
    QVERIFY(lines.at(0).endsWith(QStringLiteral("| Child%1 | to the file ").arg(QString(27, QLatin1Char(' ')))));
    QVERIFY(lines.at(1).startsWith(QLatin1String("INFO | ")));
    QVERIFY(lines.at(1).contains(QLatin1String("| Child::step ")));
    QVERIFY(lines.at(1).endsWith(QLatin1String(" | second 2 ")));
    // Standard error carries the same lines.
    QCOMPARE(result.err, log);
}

void TestLogProcess::fatalEndsProcessAfterWriting()
{
    const QString path = m_dir.filePath(QStringLiteral("fatal.log"));
    const Run result = run(QStringLiteral("fatal"), path);
    // QProcess reports CrashExit for a child ended by a signal. An ordinary exit with any code
    // would be NormalExit.
    QCOMPARE(result.status, QProcess::CrashExit);
    QVERIFY(!result.out.contains(QLatin1String("survived")));
    const QString log = readFile(path);
    QVERIFY2(log.contains(QLatin1String("| before the end \n")), qPrintable(log));
    QVERIFY(log.contains(QLatin1String("FATAL | ")));
    // The fatal line must be in the file before the process ends, and nothing may follow it.
    QVERIFY(log.endsWith(QLatin1String("| fatal end \n")));
    QVERIFY(result.err.contains(QLatin1String("| fatal end \n")));
}

void TestLogProcess::ignoredFatalDoesNotEnd()
{
    const Run result = run(QStringLiteral("fatal-ignored"));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, QString("survived\n"));
    QCOMPARE(result.err, QString());
}

void TestLogProcess::qtMessagesThroughHandler()
{
    const Run result = run(QStringLiteral("qt"));
    QCOMPARE(result.status, QProcess::CrashExit);
    QVERIFY(!result.out.contains(QLatin1String("survived")));
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Of the five messages sent, one is ignored by its text and one is masked by its level, which
    // leaves three.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("WARN | ")), qPrintable(result.err));
    QVERIFY(lines.at(0).endsWith(QLatin1String(" | plain warning ")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("INFO | ")));
    QVERIFY(lines.at(1).endsWith(QLatin1String(" | some info ")));
    QVERIFY(lines.at(2).startsWith(QLatin1String("FATAL | ")));
    QVERIFY(lines.at(2).endsWith(QLatin1String(" | qt fatal ")));
}

void TestLogProcess::streamAfterServerGoneWritesNothing()
{
    const Run result = run(QStringLiteral("after-exit"));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);
    // Proves that the server wrote in this child at all. Without it, a child that logs nothing
    // would also satisfy the next check.
    QVERIFY(result.err.contains(QLatin1String("| early line \n")));
    QVERIFY2(!result.err.contains(QLatin1String("late line")), qPrintable(result.err));
}

void TestLogProcess::unopenableLogFileIsSilent()
{
    const Run result = run(QStringLiteral("file"), m_dir.filePath(QStringLiteral("no/such/folder/x.log")));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.code, 0);
    // Exactly the two lines of the scenario: a path in a missing folder adds no complaint of its
    // own to standard error.
    QCOMPARE(result.err.count(QLatin1Char('\n')), 2);
}

int main(int argc, char *argv[])
{
    static const char prefix[] = "--child=";
    // Decided before a QCoreApplication exists, so the scenarios run without one. The sizeof
    // counts the closing zero, hence the minus one: 8 characters are compared and skipped.
    if (argc == 2 && !std::strncmp(argv[1], prefix, sizeof prefix - 1))
        return runChild(argv[1] + sizeof prefix - 1);

    QCoreApplication app(argc, argv);
    TestLogProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logprocess.moc"
