#include "gfileassociationhandlerlinux.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Stands in for the application object: records what it is asked to open.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public slots:
    void openFile(const QString &filename) { opened.append(filename); }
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
    m_handler->setRequestReceiver(m_receiver.get());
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
    m_handler->setRequestReceiver(m_receiver.get());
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

QTEST_GUILESS_MAIN(TestOpenRequests)
#include "tst_openrequests.moc"
