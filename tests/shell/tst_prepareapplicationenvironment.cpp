/*
 * Checks the process-wide state that prepareApplicationEnvironment leaves behind, from environment
 * variables and style to logging and resources. main calls it before QApplication is built and
 * reads back the message handler it installed; only then does Qt Test start and put its own in
 * place. The test slots mostly just read global state, while the logging test swaps the kept
 * handler in for a few messages and looks at the file they reach.
 */
#include "glogstream.h"
#include "logmessagehandler.h"
#include "prepareapplicationenvironment.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

// Qt Test puts its own message handler in place, so the one set up is kept here.
static QtMessageHandler handlerAfterSetUp = nullptr;

// Runs with the process set up as main sets it up: before the application object exists.
class TestPrepareApplicationEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void environmentVariables();
    void styleAndPolicies();
    void logServerConfigured();
    void qtMessagesReachTheLog();
    void frameworkResourcesRegistered();
};

void TestPrepareApplicationEnvironment::environmentVariables()
{
    QCOMPARE(qgetenv("QT_BEARER_POLL_TIMEOUT"), QByteArray("864000000"));
    QCOMPARE(qgetenv("QML_BAD_GUI_RENDER_LOOP"), QByteArray("yes"));
    QCOMPARE(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
}

void TestPrepareApplicationEnvironment::styleAndPolicies()
{
    QVERIFY(QApplication::style());
    QCOMPARE(QApplication::style()->name(), QString("fusion"));
    QCOMPARE(QGuiApplication::highDpiScaleFactorRoundingPolicy(), Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_UseDesktopOpenGL));
    QCOMPARE(QImageReader::allocationLimit(), 1024);
}

void TestPrepareApplicationEnvironment::logServerConfigured()
{
    QCOMPARE(GLogServer::globalLevelMask(), 38);
    QVERIFY(GLogServer::instance());
    QCOMPARE(GLogServer::instance()->facilityWidth(), 32);
    // A null stream means the level is switched off: nothing sent at Debug or Func level gets as
    // far as formatting.
    QVERIFY(GLogStream::create("Environment", GLogServer::Debug).isNull());
    QVERIFY(GLogStream::create("Environment", GLogServer::Func).isNull());
    QVERIFY(handlerAfterSetUp == logMessageHandler);
}

void TestPrepareApplicationEnvironment::qtMessagesReachTheLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    GLogServer::instance()->setLogFile(path);
    // The handler under test is active only for the four messages below. No check stands between
    // the two installs, because a failing one would return early and leave Qt Test without its own
    // handler.
    const QtMessageHandler testHandler = qInstallMessageHandler(handlerAfterSetUp);
    qWarning("Failed to load libssl/libcrypto.");
    qWarning("libpng warning: iCCP: known incorrect sRGB profile");
    qDebug("debug stays out");
    qWarning("kept warning");
    qInstallMessageHandler(testHandler);
    GLogServer::instance()->setLogFile(QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // Four messages go in and one line comes out: the libssl and libpng warnings are filtered by
    // their text, the debug message by its level.
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
    QVERIFY2(log.startsWith(QLatin1String("WARN | ")), qPrintable(log));
    QVERIFY(log.endsWith(QLatin1String(" | kept warning \n")));
}

void TestPrepareApplicationEnvironment::frameworkResourcesRegistered()
{
    QVERIFY(QFile::exists(QStringLiteral(":/tov_icons/messagebox/critical.svg")));
}

int main(int argc, char *argv[])
{
    prepareApplicationEnvironment();
    // qInstallMessageHandler returns the handler it replaces, so installing null and then putting
    // the result back is how the current one is read.
    handlerAfterSetUp = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(handlerAfterSetUp);
    QApplication app(argc, argv);
    TestPrepareApplicationEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prepareapplicationenvironment.moc"
