#pragma once

// An HTTP proxy on 127.0.0.1 for the online-service tests: it records the request line of every
// request it gets, answers a request in absolute form itself, and opens a tunnel to the named
// host and port for CONNECT, or answers CONNECT with prepared bytes. It lives inside the test process and stops when destroyed.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <atomic>

class LocalProxy : public QObject
{
    Q_OBJECT

public:
    explicit LocalProxy(QObject *parent = nullptr);
    ~LocalProxy() override;

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    // The body of the answer to every request in absolute form.
    static QByteArray answerBody() { return "through the proxy"; }
    const QList<QByteArray> &requestLines() const { return m_requestLines; }
    // CONNECT is answered with these bytes and a close instead of a tunnel; with a filler, the
    // filler follows them for ever, or, when fillerMs is given, as fast as the client takes it
    // (for a proxy on a thread of its own) for fillerMs, and the connection closes then.
    void setConnectAnswer(const QByteArray &answer, const QByteArray &filler = QByteArray(), int fillerMs = 0)
    {
        m_connectAnswer = answer;
        m_connectFiller = filler;
        m_fillerMs = fillerMs;
    }
    // Bytes of filler written so far, from any thread.
    qint64 fillerBytesSent() const { return m_fillerBytesSent.load(); }

private:
    void accept();

    QTcpServer m_server;
    QList<QByteArray> m_requestLines;
    QByteArray m_connectAnswer;
    QByteArray m_connectFiller;
    int m_fillerMs = 0;
    std::atomic<qint64> m_fillerBytesSent{0};
};

// A SOCKS5 proxy on 127.0.0.1 (RFC 1928, no authentication) for the online-service tests: it
// records the host and port of every CONNECT request, and either opens the connection and
// relays both ways, or refuses the request with the reply code given. It lives inside the test
// process and stops when destroyed.
class LocalSocksProxy : public QObject
{
    Q_OBJECT

public:
    // 0 relays; another code (2: not allowed by the ruleset, 5: refused, ...) refuses.
    explicit LocalSocksProxy(int replyCode = 0, QObject *parent = nullptr);
    ~LocalSocksProxy() override;

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("socks5h://127.0.0.1:%1").arg(port()); }
    QString shown() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // "host:port" of each CONNECT request, in the order they came.
    const QList<QByteArray> &requests() const { return m_requests; }

private:
    void accept();

    QTcpServer m_server;
    int m_replyCode;
    QList<QByteArray> m_requests;
};
