#include "gopenrequestserver.h"
#include "processmemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Stands in for the application object: records what it is asked to open and how often it was
// told that a request is held.
struct Receiver
{
    QStringList opened;
    int held = 0;

    void attach(GOpenRequestServer &server)
    {
        server.setRequestReceiver([this](const QString &path) { opened.append(path); }, [this] { ++held; });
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
    void heldRequestsAreBounded_data();
    void heldRequestsAreBounded();
    void floodOfHeldRequestsIsCutOff();
    void handOverCutsPeerThatAnswersWithoutEnd_data();
    void handOverCutsPeerThatAnswersWithoutEnd();

private:
    // Sends the commands over a connection of its own and waits for one answer per command.
    bool send(QLocalSocket &socket, const QStringList &commands);

    QTemporaryDir m_files;
    QString m_document;
    std::unique_ptr<GOpenRequestServer> m_server;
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
    m_server = std::make_unique<GOpenRequestServer>(QStringLiteral("OpenTest"));
    m_receiver = std::make_unique<Receiver>();
    m_receiver->attach(*m_server);
    QVERIFY(m_server->isServing());
}

void TestOpenRequests::cleanup()
{
    m_server.reset();
    m_receiver.reset();
}

bool TestOpenRequests::send(QLocalSocket &socket, const QStringList &commands)
{
    if (socket.state() != QLocalSocket::ConnectedState) {
        socket.connectToServer(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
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
    const QString path = GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest"));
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
    m_server.reset();
    // What a crashed program leaves behind: a socket file nobody listens on.
    const QString path = GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest"));
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    m_server = std::make_unique<GOpenRequestServer>(QStringLiteral("OpenTest"));
    m_receiver->attach(*m_server);
    QVERIFY(m_server->isServing());
    QLocalSocket socket;
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::runningInstanceIsNotDisplaced()
{
    GOpenRequestServer second(QStringLiteral("OpenTest"));
    QVERIFY(!second.isServing());
    QLocalSocket socket;
    QVERIFY(send(socket, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::overlongCommandClosesTheConnection()
{
    QLocalSocket socket;
    socket.connectToServer(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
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
    m_server->setRequestGate([&opensNow] { return opensNow; });
    SecondStart second(m_document);
    QTRY_COMPARE(m_server->waitingRequestCount(), 1);
    QCoreApplication::processEvents();
    QVERIFY(m_receiver->opened.isEmpty());
    QCOMPARE(second.result.load(), -1);
    // The program is told, so that it can show the user what holds the file.
    QTRY_COMPARE(m_receiver->held, 1);

    opensNow = true;
    m_server->takeWaitingRequests();
    QCOMPARE(m_receiver->opened, QStringList{m_document});
    QCOMPARE(m_server->waitingRequestCount(), 0);
    QTRY_COMPARE(second.result.load(), 1);
}

void TestOpenRequests::heldRequestFallsBackWhenTheProgramEnds()
{
    // The launch stops at an error, or Exit wins over the dialog: the second start opens its file.
    m_server->setRequestGate([] { return false; });
    SecondStart second(m_document);
    QTRY_COMPARE(m_server->waitingRequestCount(), 1);
    m_server.reset();
    QTRY_COMPARE(second.result.load(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
}

void TestOpenRequests::noHandOverAfterServingStopped()
{
    m_server->stopServing();
    QVERIFY(!m_server->isServing());
    SecondStart second(m_document);
    QTRY_COMPARE(second.result.load(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
    // A new program of its own can serve now.
    GOpenRequestServer next(QStringLiteral("OpenTest"));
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
    m_server->setIdleTimeout(200);
    const int idleClients = 120;
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    {
        // Both ends of every connection live in this process: served without a cap, the clients
        // would use up the descriptors and the server would stop listening.
        DescriptorLimit limit(idleClients + GOpenRequestServer::maxConnections + 20);
        for (int i = 0; i < idleClients; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(m_server->connectionCount() > 0);
        QVERIFY(m_server->connectionCount() <= GOpenRequestServer::maxConnections);
        QVERIFY(m_server->isServing());
        // Connections that never speak are closed after the idle time.
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }
    idle.clear();
    QVERIFY(m_server->isServing());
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
    greedy.connectToServer(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
    QVERIFY(greedy.waitForConnected(1000));
    // A million empty requests, each answered.
    greedy.write(QByteArray(1024 * 1024, '\0'));
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QLocalSocket next;
    QVERIFY(send(next, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), 1);
}

void TestOpenRequests::waitingStartSaysWhatItWaitsFor()
{
    // The program itself, started a second time beside an editor that holds its request and
    // never answers again; the test ends the start rather than waiting with it.
    m_server.reset();
    m_server = std::make_unique<GOpenRequestServer>(QStringLiteral(OSTREL_APPLICATION_NAME));
    QVERIFY(m_server->isServing());
    m_receiver->attach(*m_server);
    m_server->setRequestGate([] { return false; });

    QProcess second;
    second.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--gui"), m_document});
    QVERIFY(second.waitForStarted(5000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains("waiting"), 10000);
    QVERIFY2(said.contains(m_document.toUtf8()), said.constData());
    QVERIFY2(said.contains("already running"), said.constData());
    QCOMPARE(m_server->waitingRequestCount(), 1);
    QCOMPARE(m_receiver->held, 1);
    // Still waiting: it neither gave up nor started an editor of its own.
    QTest::qWait(200);
    QCOMPARE(second.state(), QProcess::Running);
    second.kill();
    QVERIFY(second.waitForFinished(5000));
    // The held request goes with its start.
    QTRY_COMPARE(m_server->waitingRequestCount(), 0);
    QVERIFY(m_receiver->opened.isEmpty());
}

void TestOpenRequests::heldRequestsAreBounded_data()
{
    QTest::addColumn<int>("requests");   // per connection, sent one connection after the other
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<QList<bool>>("cut"); // per connection: whether it is cut off
    QTest::addColumn<int>("held");        // held in the end

    const int share = GOpenRequestServer::maxHeldRequestsPerConnection;
    const int all = GOpenRequestServer::maxHeldRequests;
    QTest::newRow("within") << 10 << 40 << QList<bool>{false, false} << 20;
    QTest::newRow("over its share") << share + 1 << 40 << QList<bool>{true} << 0;
    QTest::newRow("its whole share") << share << 40 << QList<bool>{false} << share;
    // The connections that came first keep what they hold.
    QList<bool> overAll(all / share, false);
    overAll.append(true);
    QTest::newRow("over the total") << share << 40 << overAll << all;
    // 60,000 characters a path: 34 fit into the bytes of all held paths.
    QTest::newRow("over the path bytes") << 20 << 60000 << QList<bool>{false, true} << 20;
}

// While the program cannot open files it holds requests only up to a bound per connection and in
// all; a peer that sends more is cut off and what it held is dropped, and once the program opens
// files again everything held is handed over and freed.
void TestOpenRequests::heldRequestsAreBounded()
{
    QFETCH(int, requests);
    QFETCH(int, pathLength);
    QFETCH(QList<bool>, cut);
    QFETCH(int, held);

    bool opensNow = false;
    m_server->setRequestGate([&opensNow] { return opensNow; });
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    int heldSoFar = 0;
    for (qsizetype c = 0; c < cut.size(); ++c) {
        peers.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket &peer = *peers.back();
        peer.connectToServer(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
        QVERIFY(peer.waitForConnected(1000));
        QByteArray commands;
        for (int r = 0; r < requests; ++r) {
            const QString path = QStringLiteral("/%1/%2.okr").arg(c).arg(r, 6, 10, QLatin1Char('0'));
            commands += QStringLiteral("[open(\"%1\")]").arg(path.leftJustified(pathLength, QLatin1Char('x'))).toUtf8() + '\0';
        }
        peer.write(commands);
        peer.flush();
        if (cut.at(c)) {
            QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(m_server->waitingRequestCount(), heldSoFar);
        } else {
            heldSoFar += requests;
            QTRY_COMPARE(m_server->waitingRequestCount(), heldSoFar);
            QCOMPARE(peer.state(), QLocalSocket::ConnectedState);
        }
        QVERIFY(m_server->waitingPathBytes() <= GOpenRequestServer::maxHeldPathBytes);
    }
    QCOMPARE(m_server->waitingRequestCount(), held);
    QVERIFY(m_receiver->opened.isEmpty());

    opensNow = true;
    m_server->takeWaitingRequests();
    QCOMPARE(m_receiver->opened.size(), held);
    QCOMPARE(m_server->waitingRequestCount(), 0);
    QCOMPARE(m_server->waitingPathBytes(), 0);
    QLocalSocket next;
    QVERIFY(send(next, {QStringLiteral("[open(\"%1\")]").arg(m_document)}));
    QTRY_COMPARE(m_receiver->opened.size(), held + 1);
}

// A million open requests over one connection while a dialog is up are cut off after the
// connection's share: the program's memory stays where it was, and it serves the next start.
void TestOpenRequests::floodOfHeldRequestsIsCutOff()
{
    m_server->setRequestGate([] { return false; });
    const QByteArray path = QFile::encodeName(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    // Sent from a thread of its own, a block at a time, so that the sender holds no more than one.
    const qint64 total = 40 * 1024 * 1024;
    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};
    const qint64 before = residentKiB();
    QElapsedTimer clock;
    clock.start();
    std::thread flood([&] {
        QByteArray block;
        for (int i = 0; block.size() < 64 * 1024; ++i)
            block += QStringLiteral("[open(\"/tmp/flood/%1.okr\")]").arg(i, 7, 10, QLatin1Char('0')).toUtf8() + '\0';
        while (sent < total) {
            const ssize_t written = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            sent += written;
        }
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    flood.join();
    ::close(fd);
    QVERIFY2(sent < total / 8, qPrintable(QString::number(sent.load())));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(m_server->waitingRequestCount(), 0);
    const qint64 grown = residentKiB() - before;
    QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(grown)));

    // The next start is held as usual.
    SecondStart second(m_document);
    QTRY_COMPARE(m_server->waitingRequestCount(), 1);
    m_server.reset();
    QTRY_COMPARE(second.result.load(), 0);
}

void TestOpenRequests::handOverCutsPeerThatAnswersWithoutEnd_data()
{
    QTest::addColumn<QByteArray>("first"); // what the peer answers before the endless text
    QTest::newRow("endless text") << QByteArray();
    // Told to wait, the start waits without a time-out: only the bound ends it.
    QTest::newRow("endless text after wait") << QByteArray("wait", 5);
}

// A peer on the request socket that answers with text that never ends is cut off at once; the
// second start then opens its files itself, having kept no more than one answer.
void TestOpenRequests::handOverCutsPeerThatAnswersWithoutEnd()
{
    QFETCH(QByteArray, first);

    m_server.reset();
    // Declared first, so that the peer goes first at the end and a start still waiting ends.
    std::optional<SecondStart> second;
    QLocalServer peer;
    QVERIFY(peer.listen(GOpenRequestServer::requestSocketPath(QStringLiteral("OpenTest"))));
    std::vector<QLocalSocket *> accepted;
    connect(&peer, &QLocalServer::newConnection, &peer, [&] {
        while (QLocalSocket *socket = peer.nextPendingConnection()) {
            accepted.push_back(socket);
            socket->write(first + QByteArray(1024 * 1024, 'x'));
        }
    });
    QElapsedTimer clock;
    clock.start();
    second.emplace(m_document);
    QTRY_COMPARE_WITH_TIMEOUT(second->result.load(), 0, 2000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(accepted.size(), size_t(1));
    // It closed the connection although the peer still had text for it.
    QTRY_COMPARE(accepted.front()->state(), QLocalSocket::UnconnectedState);
    QVERIFY(accepted.front()->bytesToWrite() > 0 || accepted.front()->state() == QLocalSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestOpenRequests)
#include "tst_openrequests.moc"
