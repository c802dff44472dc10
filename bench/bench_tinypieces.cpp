/*
 * One executable plays every role, chosen in main by its first argument: the server, either of two
 * download clients, or the benchmark run itself. The benchmark run starts its own executable again
 * as the server, reads the port from the first line it prints, then starts one client for each
 * iteration. A client prints its figures on one line separated by spaces, and the benchmarks pick
 * them by position, so both sides must change together. The iteration time is the one the client
 * measured, which leaves out starting the process.
 */
#include "boundedreplybody.h"
#include "glogserver.h"
#include "heapsettings.h"
#include "httpaccessmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// What a body in chunks of one byte costs the process that reads it: each iteration is a new
// process that downloads such a body through the online services' network manager from a server
// of another process on 127.0.0.1, reading each piece as it comes, and reports the processor time
// the whole process spent (user and system, every thread) per byte of body, from the request to
// the end of the reply.
//
// BM_HostileTinyPieces: a server that sends chunks of one byte for ever, read through the bounds
// of the update check (64 MiB, 5 s): how much of the body arrived, and whether the size bound
// (rather than the deadline) ended it.

namespace {

constexpr qint64 bodyBytes = 16 * 1024 * 1024;
constexpr qint64 hostileLimit = 64 * 1024 * 1024;
constexpr int hostileDeadlineMs = 5000;

qint64 processorNs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    // Widened to 64 bits before multiplying; 2 s and 500 us become 2000500000 ns.
    const auto ns = [](const timeval &time) { return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Sends all bytes, however many calls that takes, as one send may accept only a part. Returns
// false once the connection fails, which is how the endless body stops when its reader leaves.
bool sendAll(int socket, const char *data, size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, sending to a client that has closed would raise SIGPIPE and end
        // the server.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// The server, one connection at a time: "/pieces/<n>" is a body of n chunks of one byte,
// "/endless" one that never ends.
int serve()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname reads it back into
    // address.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("%d\n", int(ntohs(address.sin_port)));
    // Standard output is a pipe here and would be buffered; without the flush the parent would
    // wait for the port in vain.
    std::fflush(stdout);
    // One chunk is 6 bytes: the size line "1", then the byte x, each with its line end. The block
    // grows to 61440 bytes, exactly 10240 whole chunks, so any multiple of 6 bytes from its start
    // is valid to send.
    std::string block;
    while (block.size() < 60 * 1024)
        block += "1\r\nx\r\n";
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        bool open = sendAll(client, head.data(), head.size());
        // The path starts after the first space: at index 4 in "GET /pieces/5 HTTP/1.1". Below,
        // atoll starts behind "/pieces/" and stops at the next space.
        const size_t target = request.find(' ') + 1;
        if (request.compare(target, 8, "/endless") == 0) {
            while (open)
                open = sendAll(client, block.data(), block.size());
        } else {
            qint64 left = std::atoll(request.c_str() + target + std::strlen("/pieces/"));
            const qint64 perBlock = qint64(block.size() / 6);
            // For 16777216 pieces this sends 1638 full blocks and a last one of 4096 chunks, which
            // is 24576 bytes.
            while (open && left > 0) {
                const qint64 pieces = qMin(left, perBlock);
                open = sendAll(client, block.data(), size_t(pieces * 6));
                left -= pieces;
            }
            // The chunk of size 0 ends the body; without it the client would see a broken
            // download.
            if (open)
                sendAll(client, "0\r\n\r\n", 5);
        }
        ::close(client);
    }
}

int readPieces(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
    auto *network = new HttpAccessManager;
    // Taken after the application and the network manager exist, so their construction is not
    // counted.
    const qint64 processorBefore = processorNs();
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = network->get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/pieces/%2").arg(port).arg(bodyBytes))));
    qint64 received = 0;
    char buffer[64 * 1024];
    QObject::connect(reply, &QNetworkReply::readyRead, [&]() {
        qint64 count = 0;
        while ((count = reply->read(buffer, sizeof buffer)) > 0)
            received += count;
    });
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    // Picks up what may still be buffered when the event loop ends.
    received += reply->readAll().size();
    // Processor time, elapsed time, and 1 only if every byte came and the reply has no error.
    std::printf("%lld %lld %d\n", processorNs() - processorBefore, clock.nsecsElapsed(),
                received == bodyBytes && reply->error() == QNetworkReply::NoError ? 1 : 0);
    return 0;
}

int readHostile(int argc, char **argv, quint16 port)
{
    QCoreApplication app(argc, argv);
    auto *network = new HttpAccessManager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = BoundedReplyBody::get(
            *network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(port))), hostileLimit,
            hostileDeadlineMs);
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    // Nothing is read from the reply here; the figures come from the bounded body attached to it.
    const BoundedReplyBody *body = BoundedReplyBody::of(reply);
    std::printf("%lld %d %lld\n", body->received(), body->failure() == BoundedReplyBody::Failure::TooLarge ? 1 : 0,
                clock.nsecsElapsed());
    return 0;
}

struct Server
{
    QProcess process;
    quint16 port = 0;
};

bool startServer(Server &server)
{
    server.process.setStandardErrorFile(QProcess::nullDevice());
    server.process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.process.waitForReadyRead(30000))
        return false;
    // toUInt gives 0 for text that is not a number, so a bad line counts as a failed start.
    server.port = quint16(server.process.readLine().trimmed().toUInt());
    return server.port != 0;
}

// Returns the client's figures, or an empty list if it did not finish within 120 s or ended with
// an exit code other than 0.
QList<QByteArray> runClient(const char *mode, quint16 port)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), QString::number(port)});
    if (!client.waitForFinished(120000) || client.exitCode() != 0)
        return {};
    return client.readAllStandardOutput().trimmed().split(' ');
}

void BM_TinyPieces(benchmark::State &state)
{
    Server server;
    if (!startServer(server)) {
        state.SkipWithError("no server");
        return;
    }
    double processor = 0;
    for (auto _ : state) {
        const QList<QByteArray> figures = runClient("--pieces", server.port);
        // value() gives an empty array for a missing index, so an empty list from runClient also
        // ends up here.
        if (figures.value(2) != "1") {
            state.SkipWithError("the download failed");
            break;
        }
        processor += figures.value(0).toDouble();
        state.SetIterationTime(figures.value(1).toDouble() / 1e9);
    }
    // The server loops for ever and has to be killed; the wait then collects the ended process.
    server.process.kill();
    server.process.waitForFinished(5000);
    // At least 1, so that a run without iterations does not divide by zero.
    const double runs = double(qMax<qint64>(1, state.iterations()));
    // Mean processor time per run over the body size: 167772160 ns for 16777216 bytes gives 10 ns
    // per byte.
    state.counters["cpu_ns_per_byte"] = benchmark::Counter(processor / runs / double(bodyBytes));
}
// A fixed iteration count avoids trial runs, each of which would start a server and whole
// downloads.
BENCHMARK(BM_TinyPieces)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HostileTinyPieces(benchmark::State &state)
{
    Server server;
    if (!startServer(server)) {
        state.SkipWithError("no server");
        return;
    }
    double reached = 0;
    double bounded = 0;
    for (auto _ : state) {
        const QList<QByteArray> figures = runClient("--hostile", server.port);
        if (figures.size() != 3) {
            state.SkipWithError("the client failed");
            break;
        }
        reached += figures.value(0).toDouble();
        // Each client adds 1 or 0, so the mean below is the share of runs ended by size: two of
        // three give 0.67.
        bounded += figures.value(1).toDouble();
        state.SetIterationTime(figures.value(2).toDouble() / 1e9);
    }
    server.process.kill();
    server.process.waitForFinished(5000);
    const double runs = double(qMax<qint64>(1, state.iterations()));
    state.counters["reached_mib"] = benchmark::Counter(reached / runs / 1024 / 1024);
    state.counters["ended_by_the_bound"] = benchmark::Counter(bounded / runs);
}
BENCHMARK(BM_HostileTinyPieces)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    // As the program logs.
    GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
    // The roles are settled before the application object is made, since the clients create their
    // own and a process may have only one, and before the benchmark library could reject these
    // arguments as unknown.
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0)
        return serve();
    if (argc == 3 && std::strcmp(argv[1], "--pieces") == 0)
        return readPieces(argc, argv, quint16(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "--hostile") == 0)
        return readHostile(argc, argv, quint16(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
