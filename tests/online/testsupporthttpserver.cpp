/*
 * Provides a small HTTP server on the loopback address for tests, with helpers for waiting, memory
 * use, event loop stalls and a port that leaves clients hanging. The server works from event loop
 * signals and timers, so nothing moves unless the loop runs; waitUntil() keeps it running. A
 * connection goes from accept() to read(), which gathers bytes into requests and records them, and
 * on to answer(), which sends the response prepared for the path or misbehaves as it asks. A
 * response has to be set before its request arrives.
 */
#include "testsupporthttpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

LocalHttpServer::~LocalHttpServer()
{
    m_server.close();
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl LocalHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void LocalHttpServer::setResponse(const QByteArray &path, const PreparedResponse &response)
{
    m_responses.insert(path, response);
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs)
{
    return waitUntil([&]() { return m_requests.size() >= count; }, timeoutMs);
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::read(QTcpSocket *socket)
{
    // TCP may deliver a request in pieces or several at once: the loop takes out whole requests
    // and leaves a partial one for the next readyRead.
    m_buffers[socket] += socket->readAll();
    for (;;) {
        // An answer that ends the connection takes the socket's buffer with it.
        const auto found = m_buffers.find(socket);
        if (found == m_buffers.end())
            return;
        QByteArray &buffer = found.value();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        // The 4 is the length of the blank-line marker. With headerEnd at 60 and a body of 5,
        // nothing is taken before 69 bytes have arrived.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The request leaves the buffer before answer() runs, since ending the connection there
        // can remove the buffer and leave this reference dangling.
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        emit requestReceived();
        answer(socket, request);
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const PreparedResponse response = m_responses.value(request.path(), m_defaultResponse);
    // Sends nothing and leaves the connection open; ending it is up to the client.
    if (response.silent)
        return;
    switch (response.hangUp) {
    case PreparedResponse::HangUp::No:
        break;
    case PreparedResponse::HangUp::ResetAfterRaw:
        socket->write(response.rawAnswer);
        // abort() below discards unsent data, so the raw bytes are handed to the system first.
        socket->flush();
        Q_FALLTHROUGH();
    case PreparedResponse::HangUp::Reset: {
        // No lingering: the system ends the connection with a reset.
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        return;
    }
    case PreparedResponse::HangUp::AfterRaw:
        socket->write(response.rawAnswer);
        socket->flush();
        Q_FALLTHROUGH();
    case PreparedResponse::HangUp::Close:
        socket->disconnectFromHost();
        return;
    }
    if (!response.endlessFiller.isEmpty()) {
        ++m_openEndless;
        connect(socket, &QTcpSocket::disconnected, this, [this]() { --m_openEndless; });
        writeForEver(socket, response.rawAnswer, response.endlessFiller, [this](qint64 bytes) { m_endlessBytesSent += bytes; });
        return;
    }
    if (response.endlessBody || response.trickleMs > 0) {
        sendForEver(socket, response);
        return;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
    for (const auto &header : response.headers)
        reply += header.first + ": " + header.second + "\r\n";
    if (!response.unannounced)
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    // The announced length stays that of the full body: with 100 bytes and cutAfter 40, the client
    // is promised 100 and gets 40. A negative value sends everything.
    const QByteArray body = response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body;
    if (response.pieceBytes > 0) {
        socket->write(reply);
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, size = response.pieceBytes]() {
            // Closing takes a tick of its own: 10 bytes in pieces of 4 go out as 4, 4 and 2, and
            // the fourth tick disconnects.
            if (socket->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, size));
            socket->flush();
            *sent += size;
        });
        timer->start(response.pieceMs);
        return;
    }
    socket->write(reply + body);
    socket->flush();
    socket->disconnectFromHost();
}

// The kernel gives VmRSS in kB, so 5120 becomes 5242880 bytes. The result is 0 where the file or
// the line is missing.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The short sleep keeps the loop from spinning when no events are pending.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Sends a chunked body that never gets its closing zero-size chunk: one byte per trickleMs, or
// large chunks as the client takes them. m_endlessBytesSent counts the payload queued on the
// socket, without the chunk framing.
void LocalHttpServer::sendForEver(QTcpSocket *socket, const PreparedResponse &response)
{
    socket->write("HTTP/1.1 200 Status\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    ++m_openEndless;
    connect(socket, &QTcpSocket::disconnected, this, [this]() { --m_openEndless; });
    if (response.trickleMs > 0) {
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket]() {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write("1\r\nx\r\n");
            ++m_endlessBytesSent;
        });
        timer->start(response.trickleMs);
        return;
    }
    // One chunk per pass of the event loop: the client shares this thread and must get its turn.
    static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket]() {
        // Bounds the memory used for a slow client: a chunk is 65545 bytes with its framing, so
        // writing pauses while 262180 or more are queued.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
            socket->write(chunk);
            m_endlessBytesSent += 0x10000;
        }
    });
    timer->start(0);
}

// Sends the prefix and then raw filler without framing or end, so any HTTP header has to be part
// of the prefix. With an empty filler nothing would follow the prefix; counted may be empty.
void writeForEver(QTcpSocket *socket, const QByteArray &prefix, const QByteArray &filler,
                  const std::function<void(qint64)> &counted)
{
    socket->write(prefix);
    // One piece per pass of the event loop: the client shares this thread and must get its turn.
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, filler, counted]() {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * filler.size()) {
            socket->write(filler);
            if (counted)
                counted(filler.size());
        }
    });
    timer->start(0);
}

namespace {

// Nanoseconds this thread has waited on a run queue so far; 0 where the system does not say.
qint64 runQueueDelayNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toLongLong();
}

} // namespace

EventLoopGaps::EventLoopGaps(int intervalMs)
{
    m_clock.start();
    m_lastQueuedNs = runQueueDelayNs();
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this]() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 queued = runQueueDelayNs();
        // Time spent waiting for a processor is not the loop's doing and is taken off: 50 ms
        // between ticks with 20 ms queued count as 30. The timer interval stays included, so even
        // an idle loop shows about that much.
        m_longest = qMax(m_longest, (now - m_lastNs) - (queued - m_lastQueuedNs));
        m_lastNs = now;
        m_lastQueuedNs = queued;
    });
    m_timer.start();
}

qint64 EventLoopGaps::longestGapMs() const
{
    // A stall still going on has had no tick yet, so the open gap is measured too. The result is
    // cut to whole milliseconds.
    const qint64 open = (m_clock.nsecsElapsed() - m_lastNs) - (runQueueDelayNs() - m_lastQueuedNs);
    return qMax(m_longest, open) / 1000000;
}

QList<BrokenAnswer> brokenAnswers()
{
    const auto closed = QNetworkReply::RemoteHostClosedError;
    const auto protocol = QNetworkReply::ProtocolFailure;
    return {{"closed", PreparedResponse::closedAfterRequest(false), closed, QStringLiteral("Connection closed")},
            {"reset", PreparedResponse::closedAfterRequest(true), closed, QStringLiteral("Connection closed")},
            {"garbage status line", PreparedResponse::garbage(), protocol,
             QStringLiteral("The server's answer is not HTTP.")},
            {"endless header section", PreparedResponse::headersWithoutEnd(), protocol,
             QStringLiteral("The server's answer has a header section larger than 64.00 KiB.")}};
}

void addBrokenAnswerRows()
{
    // Rows carry an index into brokenAnswers(), so its order has to be the same when a test looks
    // the answer up.
    QTest::addColumn<int>("answer");
    const QList<BrokenAnswer> answers = brokenAnswers();
    for (int answer = 0; answer < answers.size(); ++answer)
        QTest::newRow(answers[answer].name) << answer;
}

// Occupies a port on the IPv6 loopback so that connection attempts hang instead of being refused:
// the kernel completes one connection by itself, the queue is then full, and Linux drops further
// attempts. Restricting the socket to IPv6 leaves the same port number usable on IPv4.
DroppingIpv6Port::DroppingIpv6Port(quint16 port)
{
    m_listener = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listener, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 0) != 0)
        return;
    // One connection fills a queue of length 0; it is never accepted.
    m_filler = ::socket(AF_INET6, SOCK_STREAM, 0);
    m_valid = ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

DroppingIpv6Port::~DroppingIpv6Port()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
}
