#ifndef HTTPREPLY_H
#define HTTPREPLY_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QSslError>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "proxychoice.h"

class CurlDriver;
class TrustStore;

// One HTTP exchange of the online services, spoken by libcurl on a connection of its own on the
// process's network thread (CurlDriver); made by HttpAccessManager, which owns it like any reply.
// The reply lives on its manager's thread and never calls into libcurl: it asks the network
// thread to start, resume or end its transfer and hears from it on queued turns. The request is
// sent once; abort(), a deadline and deleting the reply end it here at once, whatever curl is
// doing, and its connection closes as soon as curl lets go of it. What is left here is the glue:
// the request handed to curl, and curl's answer turned into the reply's status, fields, body and
// error.
class HttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    HttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QByteArray &body,
              QObject *parent);
    // A reply that opens nothing and fails on the next turn of the event loop with the error.
    HttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, NetworkError error,
              const QString &errorText, QObject *parent);
    ~HttpReply() override;

    // What the status line and the header fields of an answer (a server's, or a proxy's to
    // CONNECT) may take together, counted as they arrive; a larger answer fails at once.
    static constexpr qint64 maxHeaderBytes = 64 * 1024;
    // How many header fields an answer may have; more fail. Setting each field on the reply
    // costs a look through those set before it, so this bounds the time one answer can take.
    static constexpr int maxHeaderFields = 2000;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    friend class CurlDriver;
    struct Failure
    {
        NetworkError error;
        QString text;
    };
    // The answer's status line and fields, once the header section has ended.
    struct Head
    {
        int status = 0;
        QByteArray reason;
        QList<QPair<QByteArray, QByteArray>> fields;
        std::optional<QUrl> redirectTarget;
        qint64 contentLength = -1;
    };
    // How the transfer ended, as the network thread found it.
    struct Ending
    {
        bool succeeded = false;
        Failure failure{NoError, QString()};
        int status = 0; // of the last status line, when the answer's head did not end
        std::optional<QByteArray> reason;
        std::optional<QSslError::SslError> sslError;
    };
    struct Exchange;

    // The network thread's side of the exchange: curl's easy handle, its callbacks, and the
    // answer as it is checked against the bounds. Made by the reply, then owned by CurlDriver on
    // the network thread, which alone calls into it; it tells the reply only through Exchange.
    class Transfer
    {
    public:
        Transfer(HttpReply *reply, const std::shared_ptr<Exchange> &exchange);
        ~Transfer();
        Transfer(const Transfer &) = delete;
        Transfer &operator=(const Transfer &) = delete;

        quint64 serial() const { return m_serial; }
        CURL *easy() const { return m_easy; }
        // Makes the easy handle, whose handshakes check their peers against trust; false with
        // the failure handed to the reply when it cannot. A transfer that takes in body while
        // curl runs names itself in touched, once until its next hand-over.
        bool prepare(TrustStore &trust, QList<quint64> &touched);
        // Hands the body taken in since the last hand-over to the reply; outside curl's callbacks.
        void handOver();
        // curl has finished the transfer with this result.
        void done(CURLcode result);
        // Lets a paused transfer go on; outside curl's callbacks only.
        void resume();

    private:
        static size_t headerCallback(char *data, size_t size, size_t count, void *transfer);
        static size_t bodyCallback(char *data, size_t size, size_t count, void *transfer);
        static int requestReadyCallback(void *transfer, char *, char *, int, int);
        static int debugCallback(CURL *, curl_infotype type, char *, size_t size, void *transfer);
        static int progressCallback(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
        static curl_socket_t openSocketCallback(void *transfer, curlsocktype purpose, curl_sockaddr *address);
        static int closeSocketCallback(void *transfer, curl_socket_t socket);
        bool setUp(TrustStore &trust, QString *whyNot);
        // Each returns false when the answer breaks a bound or a rule; the transfer then ends.
        bool takeHeaderLine(QByteArray line);
        bool takeProxyLine(QByteArray line);
        bool takeStatusLine(const QByteArray &line);
        bool endOfHeaders();
        size_t takeBody(const char *data, size_t size);
        bool stopWith(NetworkError error, const QString &text);
        Failure failureOf(CURLcode result) const;
        std::optional<Failure> proxyFailureOf(CURLcode result, long osError) const;
        QString tooLargeText() const;
        // The failure is the TLS handshake with an https proxy, before any answer of it.
        bool proxyTlsFailed() const;
        // Bytes curl has taken from the transfer's connections so far.
        qint64 bytesTakenFromConnections() const;
        // Moves the body taken in into the exchange; under the lock.
        void handOverLocked();
        // Hands the news to the reply, which hears of it on a queued turn; under the lock.
        void tellReply();

        std::shared_ptr<Exchange> m_exchange;
        quint64 m_serial;
        QByteArray m_verb;
        QByteArray m_requestBody;
        QUrl m_url;
        QString m_host;
        QNetworkAccessManager::Operation m_operation;
        QNetworkRequest m_request;
        QStringList m_resolved;
        CURL *m_easy = nullptr;
        curl_slist *m_headerList = nullptr;
        curl_slist *m_resolveList = nullptr;
        char m_errorBuffer[CURL_ERROR_SIZE] = {};
        std::optional<Failure> m_failure;
        qint64 m_headBytes = 0;
        ProxyChoice m_proxy;
        // The request is about to go out: what came before it was a proxy's answer to CONNECT.
        bool m_requestReady = false;
        int m_proxyStatus = 0;
        // The proxy's 2xx answer to CONNECT has ended: what follows comes through the tunnel.
        bool m_tunnelOpen = false;
        qint64 m_proxyHeadBytes = 0;
        int m_proxyFields = 0;
        // A chunked body, whose framing goes on alone up to a bound: the bytes taken from the
        // connections when the body last grew (-1: not yet looked at), until the trailer.
        bool m_chunked = false;
        bool m_inTrailer = false;
        qint64 m_takenAtLastBody = -1;
        qint64 m_bodyAtLastLook = 0;
        // Body taken in since the last hand-over, and how much more the reply could hold then.
        QByteArray m_pending;
        qint64 m_room = 0;
        QList<quint64> *m_touched = nullptr;
        bool m_listed = false; // in m_touched since the last hand-over
        int m_status = 0;
        QByteArray m_reason;
        QList<QPair<QByteArray, QByteArray>> m_fields;
        bool m_headersDone = false;
        qint64 m_contentLength = -1;
        qint64 m_received = 0;
    };

    void start();
    // Called on a queued turn once the network thread has news.
    void deliver();
    // Moves what the network thread handed over into the reader's buffer.
    void pull();
    // Tells the network thread how much the reader holds, and lets a paused transfer go on once
    // there is room.
    void makeRoom();
    void finishWith(const Ending &ending);
    // Ends the exchange; false when it had ended already.
    bool endExchange();
    void succeed();
    void failWith(NetworkError error, const QString &text);
    QString shownAddress() const;

    // Shared with the transfer, which runs on the network thread.
    QByteArray m_verb;
    QByteArray m_requestBody;
    std::shared_ptr<Exchange> m_exchange;
    quint64 m_serial = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_headSeen = false;
    qint64 m_progressShown = 0;
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    // The body as it may be read; m_bodyRead bytes of it have been.
    QByteArray m_body;
    qsizetype m_bodyRead = 0;
};

#endif
