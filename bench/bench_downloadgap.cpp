#include "glogserver.h"
#include "heapsettings.h"
#include "httpaccessmanager.h"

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

// How long a large download holds the window's thread: each iteration is a new process that
// downloads a file of 100 MB from a web server of another process on 127.0.0.1 through the online
// services' network manager, reading each piece as it comes, and reports the longest gap a 5 ms
// timer on its thread saw (the time the thread waited for a processor left out, so a loaded
// machine does not count), the time the download took, and the process's peak resident memory.

namespace {

constexpr qint64 fileBytes = 100 * 1024 * 1024;

// Nanoseconds this thread has waited on a run queue so far; 0 where the system does not say.
qint64 runQueueDelayNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong();
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

int download(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    qint64 lastNs = clock.nsecsElapsed();
    qint64 lastQueuedNs = runQueueDelayNs();
    qint64 longest = 0;
    const auto look = [&]() {
        const qint64 now = clock.nsecsElapsed();
        const qint64 queued = runQueueDelayNs();
        longest = qMax(longest, (now - lastNs) - (queued - lastQueuedNs));
        lastNs = now;
        lastQueuedNs = queued;
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, look);
    timer.start(5);
    auto *network = new HttpAccessManager;
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/file").arg(port))));
    qint64 received = 0;
    char buffer[64 * 1024];
    QObject::connect(reply, &QNetworkReply::readyRead, [&]() {
        qint64 count = 0;
        while ((count = reply->read(buffer, sizeof buffer)) > 0)
            received += count;
    });
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    look();
    received += reply->readAll().size();
    std::printf("%lld %lld %lld %d\n", longest, clock.nsecsElapsed(), peakResidentKiB(),
                received == fileBytes && reply->error() == QNetworkReply::NoError ? 1 : 0);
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
    QFile file(server.dir.filePath(QStringLiteral("file")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray piece(1024 * 1024, 'd');
    for (qint64 written = 0; written < fileBytes; written += piece.size())
        file.write(piece);
    file.close();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    server.port = probe.serverPort();
    probe.close();
    server.process.setStandardOutputFile(QProcess::nullDevice());
    server.process.setStandardErrorFile(QProcess::nullDevice());
    server.process.start("python3", {"-m", "http.server", "--bind", "127.0.0.1", "--directory", server.dir.path(),
                                     QString::number(server.port)});
    // The interpreter may take seconds to start on a loaded machine.
    for (int i = 0; i < 1500; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port);
        if (socket.waitForConnected(50))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void BM_DownloadGap(benchmark::State &state)
{
    Server server;
    if (!startServer(server)) {
        state.SkipWithError("no web server");
        return;
    }
    double gaps = 0;
    double longestGap = 0;
    double peak = 0;
    for (auto _ : state) {
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--download"), QString::number(server.port)});
        if (!client.waitForFinished(120000) || client.exitCode() != 0) {
            state.SkipWithError("the client failed");
            break;
        }
        const QList<QByteArray> figures = client.readAllStandardOutput().trimmed().split(' ');
        if (figures.value(3) != "1") {
            state.SkipWithError("the download failed");
            break;
        }
        state.SetIterationTime(figures.value(1).toDouble() / 1e9);
        gaps += figures.value(0).toDouble();
        longestGap = qMax(longestGap, figures.value(0).toDouble());
        peak = qMax(peak, figures.value(2).toDouble());
    }
    server.process.terminate();
    server.process.waitForFinished(5000);
    const double runs = double(qMax<qint64>(1, state.iterations()));
    state.counters["gap_ms"] = benchmark::Counter(gaps / 1e6 / runs);
    state.counters["worst_gap_ms"] = benchmark::Counter(longestGap / 1e6);
    state.counters["peak_rss_mib"] = benchmark::Counter(peak / 1024);
}

} // namespace

BENCHMARK(BM_DownloadGap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    // As the program logs.
    GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
    if (argc == 3 && std::strcmp(argv[1], "--download") == 0)
        return download(argc, argv, quint16(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
