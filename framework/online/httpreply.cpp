#include "httpreply.h"

#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <cstring>

namespace {

// What the connection holds before the reply takes it; the rest waits in the system's buffers,
// so one turn of the event loop handles at most this much of an answer.
const qint64 socketBufferBytes = 64 * 1024;
// A chunk-size line is a few hex digits and perhaps an extension.
const qint64 maxChunkLineBytes = 1024;

QByteArray verbOf(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    case QNetworkAccessManager::CustomOperation:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return QByteArray();
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

// A header value that cannot end its line early.
bool isFieldValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool parseDecimal(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool parseChunkSize(QByteArray line, qint64 *size)
{
    const qsizetype extension = line.indexOf(';');
    if (extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    if (line.isEmpty() || line.size() > 15)
        return false;
    bool ok = false;
    *size = line.toLongLong(&ok, 16);
    return ok && *size >= 0 && !line.startsWith('+') && !line.startsWith('-');
}

QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// The request is written once and never sent again. The status line and the header fields, interim
// answers included, are read up to maxHeaderBytes, and so is the trailer of a chunked body (real
// answers take a few kilobytes); the body is kept up to the read buffer size while the connection
// waits. The reply runs on its manager's thread.
HttpReply::HttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     const QByteArray &body, QObject *parent)
    : QNetworkReply(parent), m_verb(verbOf(operation, request)), m_requestBody(body)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // As with the toolkit's own replies, nothing happens before the caller has the reply.
    QMetaObject::invokeMethod(this, &HttpReply::start, Qt::QueuedConnection);
}

HttpReply::HttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     NetworkError error, const QString &errorText, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMetaObject::invokeMethod(
            this, [this, error, errorText]() { failWith(error, errorText); }, Qt::QueuedConnection);
}

HttpReply::~HttpReply() = default;

void HttpReply::start()
{
    if (m_stage == Stage::Done)
        return;
    const QUrl address = url();
    const bool secure = address.scheme() == QLatin1String("https");
    if (!isToken(m_verb)) {
        failWith(ProtocolInvalidOperationError, tr("The request's method cannot be sent."));
        return;
    }
    const QString host = address.host(QUrl::FullyEncoded);
    const quint16 port = quint16(address.port(secure ? 443 : 80));
    if (secure) {
        if (!QSslSocket::supportsSsl()) {
            failWith(SslHandshakeFailedError, tr("Encrypted connections are not available."));
            return;
        }
        auto *socket = new QSslSocket(this);
        connect(socket, &QSslSocket::encrypted, this, [this]() {
            setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
            emit encrypted();
            sendRequest();
        });
        // Not ignored: an error of the peer's certificate fails the handshake.
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) { emit sslErrors(errors); });
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpReply::sendRequest);
    }
    m_socket->setReadBufferSize(socketBufferBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpReply::pump);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpReply::socketFailed);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpReply::connectionClosed);
    if (secure)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void HttpReply::sendRequest()
{
    if (m_stage != Stage::Connecting)
        return;
    QUrl target = url();
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    QByteArray head = m_verb + ' '
            + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment) + " HTTP/1.1\r\n";
    head += "Host: " + url().adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    bool hasAgent = false;
    const QNetworkRequest sent = request();
    for (const QByteArray &name : sent.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = sent.rawHeader(name);
        // This layer frames the request itself.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "transfer-encoding"
            || !isToken(name) || !isFieldValue(value))
            continue;
        hasAgent = hasAgent || lower == "user-agent";
        head += name + ": " + value + "\r\n";
    }
    // What the toolkit's own layer sends when the request names none.
    if (!hasAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    if (!m_requestBody.isEmpty() || operation() == QNetworkAccessManager::PostOperation
        || operation() == QNetworkAccessManager::PutOperation)
        head += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    // One exchange per connection: nothing is ever sent again on it.
    head += "Connection: close\r\n\r\n";
    m_stage = Stage::StatusLine;
    m_socket->write(head + m_requestBody);
    // A server may answer before it has read the request.
    schedulePump();
}

bool HttpReply::takeLine(QByteArray *line, qint64 bound)
{
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end >= 0) {
            if (end + 1 > bound)
                return false;
            *line = m_pending.left(end);
            if (line->endsWith('\r'))
                line->chop(1);
            m_pending.remove(0, end + 1);
            if (m_stage == Stage::StatusLine || m_stage == Stage::Headers || m_stage == Stage::Trailer)
                m_headBytes += end + 1;
            return true;
        }
        if (m_pending.size() >= bound || !m_socket)
            return false;
        const QByteArray more = m_socket->read(qMin(bound - m_pending.size(), socketBufferBytes));
        if (more.isEmpty())
            return false;
        m_pending += more;
    }
}

void HttpReply::pump()
{
    m_pumpQueued = false;
    // A signal sent from here may lead back here; the outer call goes on.
    if (m_inPump)
        return;
    m_inPump = true;
    const QPointer<HttpReply> alive(this);
    while (alive && m_stage != Stage::Done && m_stage != Stage::Connecting) {
        if (m_stage == Stage::Body || m_stage == Stage::ChunkData) {
            const qint64 buffered = m_body.size() - m_bodyRead;
            qint64 room = readBufferSize() > 0 ? readBufferSize() - buffered : socketBufferBytes;
            if (m_stage == Stage::ChunkData)
                room = qMin(room, m_chunkLeft);
            else if (m_framing == Framing::Length)
                room = qMin(room, m_contentLength - m_received);
            if (room <= 0 || (m_pending.isEmpty() && (!m_socket || m_socket->bytesAvailable() == 0)))
                break;
            takeBody(room);
            continue;
        }
        const bool chunkLine = m_stage == Stage::ChunkSize || m_stage == Stage::ChunkEnd;
        const qint64 bound = chunkLine ? maxChunkLineBytes : maxHeaderBytes - m_headBytes;
        QByteArray line;
        if (!takeLine(&line, bound)) {
            if (m_pending.size() < bound)
                break;
            if (chunkLine)
                failProtocol(tr("The server's answer is not HTTP."));
            else
                failTooLarge();
            break;
        }
        switch (m_stage) {
        case Stage::StatusLine:
            // Blank lines before the status line are tolerated.
            if (!line.isEmpty() && !readStatusLine(line))
                failProtocol(tr("The server's answer is not HTTP."));
            break;
        case Stage::Headers:
            if (line.isEmpty()) {
                endOfHeaders();
            } else if ((line.startsWith(' ') || line.startsWith('\t')) && !m_fields.isEmpty()) {
                m_fields.last().second += ' ' + line.trimmed();
            } else {
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
                // A line that names no field is no part of the answer.
                if (!isToken(name))
                    break;
                if (m_fields.size() == maxHeaderFields)
                    failProtocol(tr("The server's answer has more than %1 header fields.").arg(maxHeaderFields));
                else
                    m_fields.append({name, line.mid(colon + 1).trimmed()});
            }
            break;
        case Stage::ChunkSize:
            if (!parseChunkSize(line, &m_chunkLeft)) {
                failProtocol(tr("The server's answer is not HTTP."));
            } else if (m_chunkLeft == 0) {
                m_headBytes = 0;
                m_stage = Stage::Trailer;
            } else {
                m_stage = Stage::ChunkData;
            }
            break;
        case Stage::ChunkEnd:
            if (line.isEmpty())
                m_stage = Stage::ChunkSize;
            else
                failProtocol(tr("The server's answer is not HTTP."));
            break;
        case Stage::Trailer:
            if (line.isEmpty())
                succeed();
            break;
        default:
            break;
        }
    }
    if (!alive)
        return;
    m_inPump = false;
    // The connection closed. A body it held waits for its reader; anything else left is a line
    // that will never end. Then the answer is whole or cut.
    if (m_stage != Stage::Done && !m_socket) {
        if ((m_stage == Stage::Body || m_stage == Stage::ChunkData) && !m_pending.isEmpty())
            return;
        if (m_stage == Stage::Body && m_framing == Framing::UntilClose)
            succeed();
        else
            failWith(RemoteHostClosedError, tr("Connection closed"));
    }
}

bool HttpReply::readStatusLine(const QByteArray &line)
{
    // HTTP/1.x, a blank, three digits, and the reason after another blank.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9' || line[8] != ' ')
        return false;
    const QByteArray code = line.mid(9, 3);
    if (line.size() > 12 && line[12] != ' ')
        return false;
    qint64 status = 0;
    if (!parseDecimal(code, &status) || status < 100 || status > 599)
        return false;
    m_status = int(status);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(line.mid(13)));
    m_fields.clear();
    m_stage = Stage::Headers;
    return true;
}

void HttpReply::endOfHeaders()
{
    if (m_status < 200) {
        // An interim answer (100 Continue, 103 Early Hints): the real one follows.
        if (m_status == 101)
            failProtocol(tr("The server's answer is not HTTP."));
        else
            m_stage = Stage::StatusLine;
        return;
    }
    // Fields that repeat are one list, in the order they came, under the name as it first came.
    QList<QByteArray> names;
    QList<QByteArray> values;
    QHash<QByteArray, qsizetype> indexOfName; // by the name in lower case
    QList<QByteArray> lengths;
    QByteArray encodings;
    QByteArray location;
    for (const auto &field : std::as_const(m_fields)) {
        const QByteArray lower = field.first.toLower();
        if (lower == "content-length")
            lengths += field.second.split(',');
        if (lower == "transfer-encoding")
            encodings += (encodings.isEmpty() ? "" : ",") + field.second;
        if (lower == "location")
            location = field.second;
        const auto known = indexOfName.constFind(lower);
        if (known != indexOfName.constEnd()) {
            values[*known] += ", " + field.second;
        } else {
            indexOfName.insert(lower, names.size());
            names.append(field.first);
            values.append(field.second);
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        setRawHeader(names[i], values[i]);

    m_contentLength = -1;
    for (const QByteArray &text : std::as_const(lengths)) {
        qint64 length = 0;
        if (!parseDecimal(text.trimmed(), &length) || (m_contentLength >= 0 && length != m_contentLength)) {
            failProtocol(tr("The server's answer gives no valid length."));
            return;
        }
        m_contentLength = length;
    }
    if (!encodings.isEmpty()) {
        const QList<QByteArray> codings = encodings.split(',');
        m_framing = codings.last().trimmed().toLower() == "chunked" ? Framing::Chunked : Framing::UntilClose;
        m_contentLength = -1;
    } else {
        m_framing = m_contentLength >= 0 ? Framing::Length : Framing::UntilClose;
    }
    if (m_status / 100 == 3 && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));

    const QPointer<HttpReply> alive(this);
    emit metaDataChanged();
    if (!alive || m_stage == Stage::Done)
        return;
    const bool noBody = m_status == 204 || m_status == 304 || operation() == QNetworkAccessManager::HeadOperation
            || (m_framing == Framing::Length && m_contentLength == 0);
    if (noBody)
        succeed();
    else
        m_stage = m_framing == Framing::Chunked ? Stage::ChunkSize : Stage::Body;
}

void HttpReply::takeBody(qint64 bytes)
{
    QByteArray piece = m_pending.left(bytes);
    m_pending.remove(0, piece.size());
    if (piece.size() < bytes && m_socket)
        piece += m_socket->read(bytes - piece.size());
    if (piece.isEmpty())
        return;
    m_body += piece;
    m_received += piece.size();
    if (m_stage == Stage::ChunkData) {
        m_chunkLeft -= piece.size();
        if (m_chunkLeft == 0)
            m_stage = Stage::ChunkEnd;
    }
    const QPointer<HttpReply> alive(this);
    emit readyRead();
    if (!alive || m_stage == Stage::Done)
        return;
    emit downloadProgress(m_received, m_framing == Framing::Length ? m_contentLength : -1);
    if (alive && m_stage == Stage::Body && m_framing == Framing::Length && m_received == m_contentLength)
        succeed();
}

void HttpReply::schedulePump()
{
    if (m_pumpQueued || m_stage == Stage::Done || m_stage == Stage::Connecting)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(this, &HttpReply::pump, Qt::QueuedConnection);
}

void HttpReply::connectionClosed()
{
    if (m_stage == Stage::Done || !m_socket)
        return;
    // What the connection still holds is read before it goes.
    m_pending += m_socket->readAll();
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    pump();
}

void HttpReply::socketFailed()
{
    if (m_stage == Stage::Done || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionClosed();
        return;
    }
    if (error == QAbstractSocket::HostNotFoundError) {
        failWith(HostNotFoundError, tr("Host %1 not found").arg(url().host()));
        return;
    }
    failWith(errorOfSocket(error), m_socket->errorString());
}

bool HttpReply::endExchange()
{
    if (m_stage == Stage::Done)
        return false;
    m_stage = Stage::Done;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_pending.clear();
    return true;
}

void HttpReply::succeed()
{
    if (!endExchange())
        return;
    const QPointer<HttpReply> alive(this);
    if (m_status >= 400) {
        const NetworkError error = errorOfStatus(m_status);
        setError(error, tr("Error transferring %1 - server replied: %2")
                                .arg(url().toString(), attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        emit errorOccurred(error);
        if (!alive)
            return;
    }
    setFinished(true);
    emit readChannelFinished();
    if (alive)
        emit finished();
}

void HttpReply::failWith(NetworkError error, const QString &text)
{
    if (!endExchange())
        return;
    setError(error, text);
    const QPointer<HttpReply> alive(this);
    emit errorOccurred(error);
    if (!alive)
        return;
    setFinished(true);
    emit finished();
}

void HttpReply::failProtocol(const QString &text)
{
    failWith(ProtocolFailure, text);
}

void HttpReply::failTooLarge()
{
    const QString bound = QLocale().formattedDataSize(maxHeaderBytes, 2, QLocale::DataSizeIecFormat);
    if (m_stage == Stage::Headers && m_status / 100 == 3)
        failProtocol(tr("The server answered with a redirect whose header section is larger than %1 (status %2).")
                             .arg(bound)
                             .arg(m_status));
    else
        failProtocol(tr("The server's answer has a header section larger than %1.").arg(bound));
}

void HttpReply::abort()
{
    if (m_stage == Stage::Done)
        return;
    failWith(OperationCanceledError, tr("Operation canceled"));
}

qint64 HttpReply::bytesAvailable() const
{
    return (m_body.size() - m_bodyRead) + QNetworkReply::bytesAvailable();
}

void HttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    schedulePump();
}

qint64 HttpReply::readData(char *data, qint64 maxSize)
{
    const qint64 available = m_body.size() - m_bodyRead;
    if (available <= 0)
        return m_stage == Stage::Done ? -1 : 0;
    const qint64 count = qMin(maxSize, available);
    std::memcpy(data, m_body.constData() + m_bodyRead, size_t(count));
    m_bodyRead += count;
    if (m_bodyRead == m_body.size()) {
        m_body.clear();
        m_bodyRead = 0;
    } else if (m_bodyRead > socketBufferBytes && m_bodyRead * 2 > m_body.size()) {
        m_body.remove(0, m_bodyRead);
        m_bodyRead = 0;
    }
    // Room was made: the connection may give more.
    schedulePump();
    return count;
}
