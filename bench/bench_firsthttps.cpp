#include "glogserver.h"
#include "heapsettings.h"
#include "httpaccessmanager.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

// How long the first https request of a run holds the window's thread: each iteration is a new
// process that sends one request through the online services' network manager, on its event
// loop, and measures the longest stretch the loop spent busy (between waking and going back to
// wait) until the reply finished, and all such stretches together. The time the thread waited
// for a processor is left out, so a loaded machine does not count. The server is a TLS server of
// another process whose certificate the client does not trust: the client does all the work of a
// first request (the TLS library, the system's certificate store, the handshake) and then refuses
// the peer, the same in every network layer. timer_gap_ms: the longest gap a 5 ms timer saw in
// the same run, which also counts the turns the dispatcher does not report as busy. request_ms:
// from asking to the reply's end, the network thread's work included.
//
// BM_TwentyHttpsRequests: twenty such requests one after another in one process, and the longest
// gap a 5 ms timer on the thread sees during each (run-queue time left out): the first request's,
// the longest of the other nineteen, how many of them held the thread over 50 ms, and the
// gaps of all twenty together.

namespace {

// Nanoseconds this thread has waited on a run queue so far; 0 where the system does not say.
qint64 runQueueDelayNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong();
}

// The longest gap a 5 ms timer on this thread sees from restart() on, the time the thread waited
// for a processor left out: a turn of the event loop that held the thread, whatever dispatched it.
class TimerGaps
{
public:
    TimerGaps()
    {
        m_clock.start();
        restart();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            m_longest = longestNs();
            m_lastNs = m_clock.nsecsElapsed();
            m_lastQueuedNs = runQueueDelayNs();
        });
        m_timer.start();
    }
    void restart()
    {
        m_lastNs = m_clock.nsecsElapsed();
        m_lastQueuedNs = runQueueDelayNs();
        m_longest = 0;
    }
    // The gap still open counts too.
    qint64 longestNs() const
    {
        return qMax(m_longest, (m_clock.nsecsElapsed() - m_lastNs) - (runQueueDelayNs() - m_lastQueuedNs));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastQueuedNs = 0;
    qint64 m_longest = 0;
};

int firstRequest(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
    const TimerGaps gaps;
    QElapsedTimer clock;
    qint64 busySince = -1;
    qint64 queuedSince = 0;
    qint64 longest = 0;
    qint64 total = 0;
    const auto wake = [&]() {
        busySince = clock.nsecsElapsed();
        queuedSince = runQueueDelayNs();
    };
    const auto sleep = [&]() {
        if (busySince < 0)
            return;
        const qint64 stretch = (clock.nsecsElapsed() - busySince) - (runQueueDelayNs() - queuedSince);
        longest = qMax(longest, stretch);
        total += stretch;
        busySince = -1;
    };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, wake);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, sleep);
    clock.start();
    wake();
    const qint64 askedNs = clock.nsecsElapsed();
    auto *network = new HttpAccessManager;
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 requestNs = clock.nsecsElapsed() - askedNs;
    sleep();
    std::printf("%lld %lld %d %lld %lld\n", longest, total, int(reply->error()), gaps.longestNs(), requestNs);
    std::fprintf(stderr, "%s\n", qPrintable(reply->errorString()));
    return 0;
}

int twentyRequests(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
    TimerGaps timer;
    auto *network = new HttpAccessManager;
    QList<qint64> gaps;
    for (int request = 0; request < 20; ++request) {
        timer.restart();
        QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
        QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
        app.exec();
        gaps.append(timer.longestNs());
        reply->deleteLater();
    }
    for (const qint64 gap : std::as_const(gaps))
        std::printf("%lld ", gap);
    std::printf("\n");
    return 0;
}

struct Server
{
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

bool startServer(Server &server)
{
    const QString key = server.dir.filePath("key.pem");
    const QString certificate = server.dir.filePath("certificate.pem");
    if (QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                      "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", certificate})
        != 0)
        return false;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    server.port = probe.serverPort();
    probe.close();
    server.process.setStandardOutputFile(QProcess::nullDevice());
    server.process.setStandardErrorFile(QProcess::nullDevice());
    server.process.start("openssl", {"s_server", "-quiet", "-cert", certificate, "-key", key, "-accept",
                                     QStringLiteral("127.0.0.1:%1").arg(server.port), "-www"});
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port);
        if (socket.waitForConnected(50))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void BM_FirstHttpsRequest(benchmark::State &state)
{
    Server server;
    if (!startServer(server)) {
        state.SkipWithError("no TLS server");
        return;
    }
    qint64 totalBusy = 0;
    double longestGap = 0;
    double requestTime = 0;
    for (auto _ : state) {
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--first-request"), QString::number(server.port)});
        if (!client.waitForFinished(60000) || client.exitCode() != 0) {
            state.SkipWithError("the client failed");
            break;
        }
        const QList<QByteArray> figures = client.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(figures.value(0).toDouble() / 1e9);
        totalBusy += figures.value(1).toLongLong();
        longestGap += figures.value(3).toDouble();
        requestTime += figures.value(4).toDouble();
    }
    server.process.terminate();
    server.process.waitForFinished(5000);
    const double runs = double(qMax<qint64>(1, state.iterations()));
    state.counters["busy_ms"] = benchmark::Counter(double(totalBusy) / 1e6 / runs);
    state.counters["timer_gap_ms"] = benchmark::Counter(longestGap / 1e6 / runs);
    state.counters["request_ms"] = benchmark::Counter(requestTime / 1e6 / runs);
}
BENCHMARK(BM_FirstHttpsRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TwentyHttpsRequests(benchmark::State &state)
{
    Server server;
    if (!startServer(server)) {
        state.SkipWithError("no TLS server");
        return;
    }
    double first = 0;
    double overFifty = 0;
    double all = 0;
    qint64 worst = 0;
    for (auto _ : state) {
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--twenty-requests"), QString::number(server.port)});
        if (!client.waitForFinished(120000) || client.exitCode() != 0) {
            state.SkipWithError("the client failed");
            break;
        }
        const QList<QByteArray> figures = client.readAllStandardOutput().simplified().split(' ');
        qint64 longest = 0;
        for (int request = 0; request < figures.size(); ++request) {
            const qint64 gap = figures.at(request).toLongLong();
            all += double(gap);
            if (request == 0) {
                first += double(gap);
                continue;
            }
            longest = qMax(longest, gap);
            if (gap > 50 * 1000 * 1000)
                ++overFifty;
        }
        worst = qMax(worst, longest);
        state.SetIterationTime(double(longest) / 1e9);
    }
    server.process.terminate();
    server.process.waitForFinished(5000);
    const double runs = double(qMax<qint64>(1, state.iterations()));
    state.counters["first_ms"] = benchmark::Counter(first / 1e6 / runs);
    state.counters["worst_after_first_ms"] = benchmark::Counter(double(worst) / 1e6);
    state.counters["over_50ms"] = benchmark::Counter(overFifty / runs);
    state.counters["all_gaps_ms"] = benchmark::Counter(all / 1e6 / runs);
}
BENCHMARK(BM_TwentyHttpsRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    // As the program logs.
    GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
    if (argc == 3 && std::strcmp(argv[1], "--first-request") == 0)
        return firstRequest(argc, argv, quint16(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "--twenty-requests") == 0)
        return twentyRequests(argc, argv, quint16(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
