#pragma once

// An HTTP/1.1 server on 127.0.0.1 for the online-service tests: it records every request and
// answers each path with a prepared response (or not at all). It lives inside the test process
// and stops when destroyed, so nothing a test sends leaves the machine.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTcpSocket;

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
};

struct PreparedResponse
{
    PreparedResponse() = default;
    PreparedResponse(int status, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers = {})
        : status(status), body(body), headers(headers)
    {
    }
    static PreparedResponse never()
    {
        PreparedResponse response;
        response.silent = true;
        return response;
    }
    static PreparedResponse cut(const QByteArray &body, int after)
    {
        PreparedResponse response(200, body);
        response.cutAfter = after;
        return response;
    }
    // A chunked body that never ends, sent as fast as the client takes it.
    static PreparedResponse endless()
    {
        PreparedResponse response;
        response.endlessBody = true;
        return response;
    }
    // A body that never ends either, one byte every intervalMs.
    static PreparedResponse trickle(int intervalMs)
    {
        PreparedResponse response;
        response.trickleMs = intervalMs;
        return response;
    }
    // Ends the connection once the request with its body has arrived, without a byte of answer:
    // closed, or reset.
    static PreparedResponse closedAfterRequest(bool reset)
    {
        PreparedResponse response;
        response.hangUp = reset ? HangUp::Reset : HangUp::Close;
        return response;
    }
    // These bytes as the whole answer, then the connection closes.
    static PreparedResponse raw(const QByteArray &bytes)
    {
        PreparedResponse response;
        response.rawAnswer = bytes;
        response.hangUp = HangUp::AfterRaw;
        return response;
    }
    // These bytes, then the connection ends with a reset: an answer cut off.
    static PreparedResponse rawThenReset(const QByteArray &bytes)
    {
        PreparedResponse response;
        response.rawAnswer = bytes;
        response.hangUp = HangUp::ResetAfterRaw;
        return response;
    }
    // A status line that is no HTTP, then the connection closes.
    static PreparedResponse garbage() { return raw("garbage\r\n\r\n"); }
    // A status line and then header lines without end, as fast as the client takes them.
    static PreparedResponse headersWithoutEnd()
    {
        return rawThenForEver("HTTP/1.1 200 Status\r\n",
                              QByteArray("X-Filler: " + QByteArray(100, 'a') + "\r\n").repeated(600));
    }
    // These bytes, then the filler again and again, as fast as the client takes it.
    static PreparedResponse rawThenForEver(const QByteArray &bytes, const QByteArray &filler)
    {
        PreparedResponse response;
        response.rawAnswer = bytes;
        response.endlessFiller = filler;
        return response;
    }

    enum class HangUp { No, Close, Reset, AfterRaw, ResetAfterRaw };

    int status = 200;
    QByteArray reason = "Status"; // the status line's words after the number
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool silent = false; // accept the request and never answer
    int cutAfter = -1;   // announce the whole body but close after this many bytes of it
    bool unannounced = false; // no Content-Length: the body ends when the connection closes
    bool endlessBody = false;
    QByteArray endlessFiller; // sent for ever after rawAnswer
    HangUp hangUp = HangUp::No;
    QByteArray rawAnswer;
    int trickleMs = 0;
    // The body in pieces of pieceBytes, one every pieceMs, as a real network hands it over.
    int pieceBytes = 0;
    int pieceMs = 1;
};

class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;
    QUrl url(const QString &pathAndQuery) const;

    // Responses by path (without query); paths without one get the default (200, empty body).
    void setResponse(const QByteArray &path, const PreparedResponse &response);
    void setDefaultResponse(const PreparedResponse &response) { m_defaultResponse = response; }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Bytes of never-ending bodies and header sections written so far, and whether all their
    // connections closed.
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }
    bool endlessBodiesClosed() const { return m_openEndless == 0; }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until that many requests have arrived in total, at most timeoutMs
    // (as waitUntil).
    bool waitForRequests(int count, int timeoutMs = 10000);

signals:
    void requestReceived();

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    void sendForEver(QTcpSocket *socket, const PreparedResponse &response);

    QTcpServer m_server;
    QHash<QByteArray, PreparedResponse> m_responses;
    PreparedResponse m_defaultResponse;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_endlessBytesSent = 0;
    int m_openEndless = 0;
};

// Writes the prefix, then the filler for as long as the socket is open, a piece whenever the
// client has taken most of the last; counted gets the bytes of each piece.
void writeForEver(QTcpSocket *socket, const QByteArray &prefix, const QByteArray &filler,
                  const std::function<void(qint64)> &counted = {});

// What this process holds in memory, to see that an aborted transfer did not pile up its body.
qint64 residentBytes();
// Growth of the resident memory a bounded transfer may cause, with room for the allocator; a
// network layer that takes in an endless answer from this server passes it within a second.
constexpr qint64 boundedGrowthBytes = 12 * 1024 * 1024;

// The longest time the event loop of this thread went without a turn, seen by a timer that fires
// every intervalMs from construction on. Time the thread spent waiting for a processor (the
// system's run-queue delay, where the system reports it) is left out: a loaded machine delays
// every turn, and what counts is what the loop itself waited for.
class EventLoopGaps
{
public:
    explicit EventLoopGaps(int intervalMs = 50);
    // Counts the gap still open too, so that a last long turn before the reply ended is seen.
    qint64 longestGapMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastQueuedNs = 0;
    qint64 m_longest = 0;
};

// An answer that ends a request without an answer, and what the network layer says of it.
struct BrokenAnswer
{
    const char *name;
    PreparedResponse response;
    QNetworkReply::NetworkError error;
    QString text;
};
// The connection closed or reset after the request arrived, a status line that is no HTTP, and
// header lines without end; each must reach the server once per request.
QList<BrokenAnswer> brokenAnswers();
// The column "answer" (an index of brokenAnswers()) and one row a broken answer, named after it.
void addBrokenAnswerRows();
// The longest the event loop of the window's thread may go without a turn while a reply runs,
// whatever the server sends: a timer of 50 ms and about 100 ms more.
constexpr qint64 maxEventLoopGapMs = 150;

// A listening socket on ::1 whose queue of connections is full: the system drops every further
// connection request, as an address that packets get lost on does. Not valid where the port is
// taken on ::1 or there is no IPv6 loopback.
class DroppingIpv6Port
{
public:
    explicit DroppingIpv6Port(quint16 port);
    ~DroppingIpv6Port();
    bool isValid() const { return m_valid; }

private:
    int m_listener = -1;
    int m_filler = -1;
    bool m_valid = false;
};

// A server waiting for the event loop while the code under test runs a modal step: returns
// once cond() holds or the time is up. The default time only bounds a fault: a busy machine
// never reaches it while the code works.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 10000);
