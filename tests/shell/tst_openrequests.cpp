#include "gfileassociationhandlerlinux.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>

#include <atomic>
#include <thread>

#include <sys/resource.h>

namespace {

// Stands in for the application object: records what it is asked to open and how often it was
// told that a request is held.
struct Receiver
{
    QStringList opened;
    int held = 0;

    void attach(GFileAssociationHandlerLinux &handler)
    {
        handler.setRequestReceiver([this](const QString &path) { opened.append(path); }, [this] { ++held; });
    }
};

} // namespace

// The running program's side of a second start: the request socket in the test's own runtime
// folder, and the client that main calls.
class TestOpenRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void socketIsPrivate();
    void commands_data();
    void commands();
    void secondClient();
    void handOverFromASecondStart();
    void handOverWithoutRunningProgram();
    void staleSocketIsReplaced();
    void runningInstanceIsNotDisplaced();
    void overlongCommandClosesTheConnection();
    void heldWhileTheProgramCannotOpen();
    void heldRequestFallsBackWhenTheProgramEnds();
    void noHandOverAfterServingStopped();
    void idleConnectionsNeitherExhaustNorStopTheServer();
    void peerThatReadsNoAnswersIsCutOff();
    void waitingStartSaysWhatItWaitsFor();

private:
    // Sends the commands over a connection of its own and waits for one answer per command.
    bool send(QLocalSocket &socket, const QStringList &commands);

    QTemporaryDir m_files;
    QString m_document;
    std::unique_ptr<GFileAssociationHandlerLinux> m_handler;
    std::unique_ptr<Receiver> m_receiver;
};

void TestOpenRequests::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_document = m_files.filePath(QStringLiteral("project \"one\".okr"));
    QFile file(m_document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("folder.okr"))));
}

void TestOpenRequests::init()
{
    m_handler = std::make_unique<GFileAssociationHandlerLinux>(QStringLiteral("OpenTest"));
    m_receiver = std::make_unique<Receiver>();
    m_receiver->attach(*m_handler);
    QVERIFY(m_handler->isServing());
}

void TestOpenRequests::cleanup()
{
    m_handler.reset();
    m_receiver.reset();
}

bool TestOpenRequests::send(QLocalSocket &socket, const QStringList &commands)
{
    if (socket.state() != QLocalSocket::ConnectedState) {
        socket.connectToServer(GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest")));
        if (!socket.waitForConnected(1000))
            return false;
    }
    for (const QString &command : commands)
        socket.write(command.toUtf8() + '\0');
    socket.flush();
    QByteArray answers;
    const QByteArray expected = QByteArray("ack") + '\0';
    QDeadlineTimer deadline(5000);
    while (answers.count(expected) < commands.size() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        answers += socket.readAll();
    }
    return answers == expected.repeated(commands.size());
}

void TestOpenRequests::socketIsPrivate()
{
    const QString path = GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest"));
    QCOMPARE(QFileInfo(path).path(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("opentest-open-requests"));
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(!(QFileInfo(path).permissions() & others));
    QVERIFY(!(QFileInfo(QFileInfo(path).path()).permissions() & others));
}

void TestOpenRequests::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("opens");
    const QString document = m_files.filePath(QStringLiteral("project \"one\".okr"));
    QTest::newRow("open") << QStringLiteral("[open(\"%1\")]").arg(document) << true;
    QTest::newRow("open in capitals") << QStringLiteral("[OPEN(\"%1\")]").arg(document) << true;
    QTest::newRow("unquoted argument") << QStringLiteral("[open(%1)]").arg(document) << false;
    QTest::newRow("new") << QStringLiteral("[new(\"%1\")]").arg(document) << false;
    QTest::newRow("print") << QStringLiteral("[print(\"%1\")]").arg(document) << false;
    // Opening them shows why they fail, as a first start does.
    QTest::newRow("missing file") << QStringLiteral("[open(\"%1\")]").arg(m_files.filePath(QStringLiteral("gone.okr")))
                                  << true;
    QTest::newRow("folder") << QStringLiteral("[open(\"%1\")]").arg(m_files.filePath(QStringLiteral("folder.okr")))
                            << true;
    QTest::newRow("no command") << QStringLiteral("open %1").arg(document) << false;
    QTest::newRow("empty") << QString() << false;
}

void TestOpenRequests::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, opens);
    QLocalSocket socket;
    QVERIFY(send(socket, {command}));
    // A request that surely opens, behind it: the queued calls arrive in order.
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), opens ? 2 : 1);
    QCOMPARE(m_receiver->opened.last(), m_document);
}

void TestOpenRequests::secondClient()
{
    QLocalSocket first;
    QLocalSocket second;
    QVERIFY(send(first, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QVERIFY(send(second, {QStringLiteral("[open(\"%1\")]").arg(m_document), QStringLiteral("[new(\"x\")]")}));
    QVERIFY(send(first, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 3);
}

void TestOpenRequests::handOverFromASecondStart()
{
    // The second start runs before any event loop of its own and blocks; this process serves it.
    const QByteArray relative = QDir::current().relativeFilePath(m_document).toLocal8Bit();
    QByteArray program("ostrel"), gui("--gui"), tracing("--tracing"), document(relative);
    char *argv[] = {program.data(), gui.data(), document.data(), tracing.data(), nullptr};
    std::atomic<int> result{-1};
    std::thread secondStart([&] { result = handOpenRequestsToRunningInstance(QStringLiteral("OpenTest"), 4, argv); });
    QTRY_VERIFY(result != -1);
    secondStart.join();
    QCOMPARE(result.load(), 1);
    QTRY_COMPARE(m_receiver->opened, QStringList{m_document});
}

void TestOpenRequests::handOverWithoutRunningProgram()
{
    QByteArray program("ostrel"), document(m_document.toLocal8Bit());
    char *argv[] = {program.data(), document.data(), nullptr};
    QVERIFY(!handOpenRequestsToRunningInstance(QStringLiteral("NothingRuns"), 2, argv));
    // Without a file there is nothing to hand over, even with a program running.
    QByteArray gui("--gui");
    char *noFiles[] = {program.data(), gui.data(), nullptr};
    QVERIFY(!handOpenRequestsToRunningInstance(QStringLiteral("OpenTest"), 2, noFiles));
}

void TestOpenRequests::staleSocketIsReplaced()
{
    m_handler.reset();
    // What a crashed program leaves behind: a socket file nobody listens on.
    const QString path = GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest"));
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    m_handler = std::make_unique<GFileAssociationHandlerLinux>(QStringLiteral("OpenTest"));
    m_receiver->attach(*m_handler);
    QVERIFY(m_handler->isServing());
    QLocalSocket socket;
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::runningInstanceIsNotDisplaced()
{
    GFileAssociationHandlerLinux second(QStringLiteral("OpenTest"));
    QVERIFY(!second.isServing());
    QLocalSocket socket;
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::overlongCommandClosesTheConnection()
{
    QLocalSocket socket;
    socket.connectToServer(GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest")));
    QVERIFY(socket.waitForConnected(1000));
    socket.write(QByteArray(100 * 1024, 'x'));
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QLocalSocket next;
    QVERIFY(send(next, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

namespace {

// A second start of the program, run beside this event loop as main runs it: blocked until answered.
struct SecondStart
{
    explicit SecondStart(const QString &file)
        : program("ostrel"), gui("--gui"), document(file.toLocal8Bit())
    {
        thread = std::thread([this] {
            char *argv[] = {program.data(), gui.data(), document.data(), nullptr};
            result = handOpenRequestsToRunningInstance(QStringLiteral("OpenTest"), 3, argv);
        });
    }
    ~SecondStart() { thread.join(); }

    QByteArray program, gui, document;
    std::atomic<int> result{-1};
    std::thread thread;
};

} // namespace

void TestOpenRequests::heldWhileTheProgramCannotOpen()
{
    // The program is still starting, or a dialog is up: nothing is opened, nothing acknowledged.
    bool opensNow = false;
    m_handler->setRequestGate([&opensNow] { return opensNow; });
    SecondStart second(m_document);
    QTRY_COMPARE(m_handler->waitingRequestCount(), 1);
    QCoreApplication::processEvents();
    QVERIFY(m_receiver->opened.isEmpty());
    QCOMPARE(second.result.load(), -1);
    // The program is told, so that it can show the user what holds the file.
    QTRY_COMPARE(m_receiver->held, 1);

    opensNow = true;
    m_handler->takeWaitingRequests();
    QCOMPARE(m_receiver->opened, QStringList{m_document});
    QCOMPARE(m_handler->waitingRequestCount(), 0);
    QTRY_COMPARE(second.result.load(), 1);
}

void TestOpenRequests::heldRequestFallsBackWhenTheProgramEnds()
{
    // The launch stops at an error, or Exit wins over the dialog: the second start opens its file.
    m_handler->setRequestGate([] { return false; });
    SecondStart second(m_document);
    QTRY_COMPARE(m_handler->waitingRequestCount(), 1);
    m_handler.reset();
    QTRY_COMPARE(second.result.load(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
}

void TestOpenRequests::noHandOverAfterServingStopped()
{
    m_handler->stopServing();
    QVERIFY(!m_handler->isServing());
    SecondStart second(m_document);
    QTRY_COMPARE(second.result.load(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
    // A new program of its own can serve now.
    GFileAssociationHandlerLinux next(QStringLiteral("OpenTest"));
    QVERIFY(next.isServing());
}

namespace {

// Lowers the process's descriptor limit to what it uses now plus a margin, for one test.
struct DescriptorLimit
{
    explicit DescriptorLimit(int margin)
    {
        ::getrlimit(RLIMIT_NOFILE, &previous);
        struct rlimit lowered = previous;
        lowered.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count() + margin);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &previous); }

    struct rlimit previous = {};
};

} // namespace

void TestOpenRequests::idleConnectionsNeitherExhaustNorStopTheServer()
{
    m_handler->setIdleTimeout(200);
    const int idleClients = 120;
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    {
        // Both ends of every connection live in this process: served without a cap, the clients
        // would use up the descriptors and the server would stop listening.
        DescriptorLimit limit(idleClients + GFileAssociationHandlerLinux::maxConnections + 20);
        for (int i = 0; i < idleClients; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest")));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(m_handler->connectionCount() > 0);
        QVERIFY(m_handler->connectionCount() <= GFileAssociationHandlerLinux::maxConnections);
        QVERIFY(m_handler->isServing());
        // Connections that never speak are closed after the idle time.
        QTRY_COMPARE(m_handler->connectionCount(), 0);
    }
    idle.clear();
    QVERIFY(m_handler->isServing());
    QLocalSocket socket;
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened, QStringList{m_document});
    // A connection that spoke stays while its second start reads the answers.
    QTest::qWait(50);
    QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
}

void TestOpenRequests::peerThatReadsNoAnswersIsCutOff()
{
    QLocalSocket greedy;
    // Takes no more from the connection than this: the answers pile up on the server's side.
    greedy.setReadBufferSize(16);
    greedy.connectToServer(GFileAssociationHandlerLinux::requestSocketPath(QStringLiteral("OpenTest")));
    QVERIFY(greedy.waitForConnected(1000));
    // A million empty requests, each answered.
    greedy.write(QByteArray(1024 * 1024, '\0'));
    QTRY_COMPARE(m_handler->connectionCount(), 0);
    QLocalSocket next;
    QVERIFY(send(next, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::waitingStartSaysWhatItWaitsFor()
{
    // The program itself, started a second time beside an editor that holds its request and
    // never answers again; the test ends the start rather than waiting with it.
    m_handler.reset();
    m_handler = std::make_unique<GFileAssociationHandlerLinux>(QStringLiteral(OSTREL_APPLICATION_NAME));
    QVERIFY(m_handler->isServing());
    m_receiver->attach(*m_handler);
    m_handler->setRequestGate([] { return false; });

    QProcess second;
    second.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--gui"), m_document});
    QVERIFY(second.waitForStarted(5000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains("waiting"), 10000);
    QVERIFY2(said.contains(m_document.toUtf8()), said.constData());
    QVERIFY2(said.contains("already running"), said.constData());
    QCOMPARE(m_handler->waitingRequestCount(), 1);
    QCOMPARE(m_receiver->held, 1);
    // Still waiting: it neither gave up nor started an editor of its own.
    QTest::qWait(200);
    QCOMPARE(second.state(), QProcess::Running);
    second.kill();
    QVERIFY(second.waitForFinished(5000));
    // The held request goes with its start.
    QTRY_COMPARE(m_handler->waitingRequestCount(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
}

QTEST_GUILESS_MAIN(TestOpenRequests)
#include "tst_openrequests.moc"
