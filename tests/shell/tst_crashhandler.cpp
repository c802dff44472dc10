#include "crashdumpfolder.h"
#include "forkedchild.h"
#include "gcrashlogcollector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Crashes a child program on purpose and looks at what the crash handler left behind.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void crashWritesOneDumpAndRestarts_data();
    void crashWritesOneDumpAndRestarts();
    void sharedFolderIsMadePrivate();
    void linkedFolderGetsNoDump();
    void dumpCutOffLeavesNothing_data();
    void dumpCutOffLeavesNothing();

private:
    // Runs the child until it has crashed; returns its process id. A size limit above zero
    // caps the files the child writes (RLIMIT_FSIZE, with SIGXFSZ ignored unless the signal is
    // to keep its default, which ends the process).
    qint64 crashChild(const QByteArray &how, rlim_t sizeLimit = 0, bool defaultSizeSignal = false);
    QString folder() const { return m_cache->path() + QStringLiteral("/crashchild-crashlogs"); }
    QString marker() const { return m_cache->filePath(QStringLiteral("restarted")); }

    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestCrashHandler::init()
{
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
}

qint64 TestCrashHandler::crashChild(const QByteArray &how, rlim_t sizeLimit, bool defaultSizeSignal)
{
    QProcess child;
    if (sizeLimit > 0) {
        child.setChildProcessModifier([sizeLimit, defaultSizeSignal]() {
            ::signal(SIGXFSZ, defaultSizeSignal ? SIG_DFL : SIG_IGN);
            const struct rlimit limit = {sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_cache->path());
    environment.insert(QStringLiteral("CRASHCHILD_MARKER"), marker());
    environment.insert(QStringLiteral("CRASHCHILD_HOW"), QString::fromLatin1(how));
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
    // The sanitizer's fault handlers would be the earlier handlers that the crash handler hands
    // a fault on to, and they end the process by exit, not by the signal.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0"));
#endif
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(CRASHCHILD_BINARY), {});
    if (!child.waitForStarted())
        return -1;
    const qint64 pid = child.processId();
    if (!child.waitForFinished(10000) || child.exitStatus() != QProcess::CrashExit)
        return -1;
    return pid;
}

void TestCrashHandler::crashWritesOneDumpAndRestarts_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("signal");
    QTest::newRow("null dereference") << QByteArray("null") << int(SIGSEGV);
    QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT);
    QTest::newRow("floating point") << QByteArray("fpe") << int(SIGFPE);
    QTest::newRow("bus error") << QByteArray("bus") << int(SIGBUS);
}

void TestCrashHandler::crashWritesOneDumpAndRestarts()
{
    QFETCH(QByteArray, how);
    QFETCH(int, signal);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const qint64 pid = crashChild(how);
    QVERIFY(pid > 0);

    // The restart runs on after the crashed process ended.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker()).size() > 0, 10000);
    QFile restarted(marker());
    QVERIFY(restarted.open(QIODevice::ReadOnly));
    // Restarted under its own name, which is what process lists and window classes show.
    const QList<QByteArray> arguments = restarted.readAll().split('\n');
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(arguments[0])).canonicalFilePath(),
             QFileInfo(QStringLiteral(CRASHCHILD_BINARY)).canonicalFilePath());
    // Any argument but "--gui" would start the console mode instead of the report.
    QCOMPARE(arguments[1], QByteArray("--gui"));
    QCOMPARE(arguments[2], QByteArray("--report-crash"));

    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(folder()).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0700));

    const QFileInfoList dumps = QDir(folder()).entryInfoList(QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp$"))
                    .match(dumps.first().fileName()).hasMatch());
    QCOMPARE(::stat(QFile::encodeName(dumps.first().filePath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));

    QFile file(dumps.first().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray dump = file.readAll();
    QVERIFY(dump.size() >= 64);
    const auto *bytes = reinterpret_cast<const uchar *>(dump.constData());
    QCOMPARE(dump.left(4), QByteArray("ODMP"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 4), quint32(1));
    QCOMPARE(qFromLittleEndian<qint32>(bytes + 8), qint32(signal));
    QCOMPARE(qFromLittleEndian<quint64>(bytes + 32), quint64(pid));
    const qint64 crashTime = qint64(qFromLittleEndian<quint64>(bytes + 40));
    QVERIFY(qAbs(crashTime - QDateTime::currentSecsSinceEpoch()) < 60);
    const quint32 versionLength = qFromLittleEndian<quint32>(bytes + 56);
    QCOMPARE(dump.mid(60, versionLength), QByteArray("9.8.7"));
    const quint32 frames = qFromLittleEndian<quint32>(bytes + 60 + versionLength);
    QVERIFY(frames > 0 && frames <= 64);
    QCOMPARE(quint32(dump.size()), 64 + versionLength + 8 * frames);
    if (signal == SIGSEGV)
        QCOMPARE(qFromLittleEndian<quint64>(bytes + 16), quint64(0));

    // The collector of the next start finds it and hands it on encoded.
    QCoreApplication::setApplicationName(QStringLiteral("CrashChild"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    const QStringList encoded = GCrashLogCollector().crashDumpsSince(before);
    QCOMPARE(encoded.size(), 1);
    QCOMPARE(qUncompress(QByteArray::fromBase64(encoded.first().toLatin1())), dump);
}

void TestCrashHandler::sharedFolderIsMadePrivate()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                    | QFileDevice::WriteOther));
    QVERIFY(crashChild("null") > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker()).size() > 0, 10000);
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(folder()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 1);
}

void TestCrashHandler::linkedFolderGetsNoDump()
{
    // A link where the folder belongs could lead dumps anywhere: no dump, and so no restart.
    const QString elsewhere = m_cache->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, folder()));
    QVERIFY(crashChild("null") > 0);
    QVERIFY(QDir(elsewhere).entryList(QDir::Files).isEmpty());
}

void TestCrashHandler::dumpCutOffLeavesNothing_data()
{
    QTest::addColumn<bool>("defaultSizeSignal");
    QTest::newRow("size-signal-ignored") << false;
    // As a shell starts programs: past the limit the system sends a signal that ends the process.
    QTest::newRow("size-signal-default") << true;
}

void TestCrashHandler::dumpCutOffLeavesNothing()
{
    QFETCH(bool, defaultSizeSignal);
    // The dump is longer than the limit: what reached the disk is no dump, so nothing is kept
    // for a report and nothing restarts to send one.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(crashChild("null", 40, defaultSizeSignal) > 0);
    QTest::qWait(300);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(marker()));
    QCoreApplication::setApplicationName(QStringLiteral("CrashChild"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    QVERIFY(GCrashLogCollector().crashDumpsSince(before).isEmpty());
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
