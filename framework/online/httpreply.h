#ifndef HTTPREPLY_H
#define HTTPREPLY_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "proxychoice.h"

class CurlDriver;

// One HTTP exchange of the online services, spoken by libcurl on a connection of its own and run
// by the thread's event loop (CurlDriver); made by HttpAccessManager, which owns it like any
// reply. The request is sent once; the reply never waits, and abort() closes the connection at
// once. What is left here is the glue: the request handed to curl, and curl's answer turned
// into the reply's status, fields, body and error.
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

    void start();
    bool prepare(QString *whyNot);
    static size_t headerCallback(char *data, size_t size, size_t count, void *reply);
    static size_t bodyCallback(char *data, size_t size, size_t count, void *reply);
    static int requestReadyCallback(void *reply, char *, char *, int, int);
    static int debugCallback(CURL *, curl_infotype type, char *, size_t size, void *reply);
    static int progressCallback(void *reply, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Each returns false when the answer breaks a bound or a rule; the transfer then ends.
    bool takeHeaderLine(QByteArray line);
    bool takeProxyLine(QByteArray line);
    bool takeStatusLine(const QByteArray &line);
    bool endOfHeaders();
    size_t takeBody(const char *data, size_t size);
    bool stopWith(NetworkError error, const QString &text);
    // Called by the driver once curl has returned.
    void deliver();
    void transferDone(CURLcode result);
    Failure failureOf(CURLcode result) const;
    void resumeIfRoom();
    // Ends the exchange; false when it had ended already.
    bool endExchange();
    void succeed();
    void failWith(NetworkError error, const QString &text);
    QString shownAddress() const;
    QString tooLargeText() const;
    std::optional<Failure> proxyFailureOf(CURLcode result, long osError) const;

    QByteArray m_verb;
    QByteArray m_requestBody;
    std::shared_ptr<CurlDriver> m_driver;
    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    curl_slist *m_resolveList = nullptr;
    quint64 m_serial = 0;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    bool m_done = false;
    // Taken in curl's callbacks, handed to the reader in deliver().
    std::optional<Failure> m_failure;
    qint64 m_headBytes = 0;
    ProxyChoice m_proxy;
    // The request is about to go out: what came before it was a proxy's answer to CONNECT.
    bool m_requestReady = false;
    int m_proxyStatus = 0;
    qint64 m_proxyHeadBytes = 0;
    int m_proxyFields = 0;
    // Bytes of the body as they came, framing included, and those of them that were read out as
    // body since the framing last went on alone.
    qint64 m_wireBodyBytes = 0;
    qint64 m_wireAtLastBody = 0;
    qint64 m_bodyAtLastLook = 0;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    bool m_headersDone = false;
    bool m_metaDataPending = false;
    bool m_encryptedPending = false;
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    bool m_progressPending = false;
    // The body as it may be read; m_bodyRead bytes of it have been.
    QByteArray m_body;
    qsizetype m_bodyRead = 0;
    bool m_paused = false;
    bool m_resumeQueued = false;
};

#endif
