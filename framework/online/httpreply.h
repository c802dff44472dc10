#ifndef HTTPREPLY_H
#define HTTPREPLY_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>

class QTcpSocket;

// One HTTP/1.1 exchange of the online services over a connection of its own, made by
// HttpAccessManager, which owns it like any reply. The request is sent once; the reply never
// waits, and abort() closes the connection at once.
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

    // What the status line and the header fields of an answer may take together; a larger
    // answer fails.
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
    enum class Stage { Connecting, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    enum class Framing { Length, Chunked, UntilClose };

    void start();
    void sendRequest();
    void pump();
    void schedulePump();
    bool takeLine(QByteArray *line, qint64 bound);
    bool readStatusLine(const QByteArray &line);
    void endOfHeaders();
    void takeBody(qint64 bytes);
    void connectionClosed();
    void socketFailed();
    // Ends the exchange and drops the connection at once; false when it had ended already.
    bool endExchange();
    void succeed();
    void failWith(NetworkError error, const QString &text);
    void failProtocol(const QString &text);
    void failTooLarge();

    QByteArray m_verb;
    QByteArray m_requestBody;
    QTcpSocket *m_socket = nullptr;
    Stage m_stage = Stage::Connecting;
    Framing m_framing = Framing::UntilClose;
    // Bytes taken from the connection and not yet parsed.
    QByteArray m_pending;
    qint64 m_headBytes = 0;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    qint64 m_contentLength = -1;
    qint64 m_chunkLeft = 0;
    qint64 m_received = 0;
    // The body as it may be read; m_bodyRead bytes of it have been.
    QByteArray m_body;
    qsizetype m_bodyRead = 0;
    bool m_pumpQueued = false;
    bool m_inPump = false;
};

#endif
