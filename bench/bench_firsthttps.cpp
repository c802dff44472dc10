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
// the peer, the same in every network layer.

namespace {

// Nanoseconds this thread has waited on a run queue so far; 0 where the system does not say.
qint64 runQueueDelayNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong();
}

int firstRequest(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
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
    auto *network = new HttpAccessManager;
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    sleep();
    std::printf("%lld %lld %d\n", longest, total, int(reply->error()));
    std::fprintf(stderr, "%s\n", qPrintable(reply->errorString()));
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
    }
    server.process.terminate();
    server.process.waitForFinished(5000);
    state.counters["busy_ms"] = benchmark::Counter(double(totalBusy) / 1e6 / double(qMax<qint64>(1, state.iterations())));
}
BENCHMARK(BM_FirstHttpsRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    if (argc == 3 && std::strcmp(argv[1], "--first-request") == 0)
        return firstRequest(argc, argv, quint16(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
