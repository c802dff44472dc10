#include "httpreply.h"

#include "curldriver.h"
#include "glogserver.h"
#include "glogstream.h"
#include "headerfields.h"
#include "httpaccessmanager.h"
#include "truststore.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslError>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

// A request header value that cannot end its line early.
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

QSslError::SslError sslErrorOf(long verifyResult)
{
    // OpenSSL's verification results (X509_V_ERR_*) as the toolkit names them.
    switch (verifyResult) {
    // libcurl checks the name itself, before it keeps the result of the chain's verification:
    // a name that does not match leaves the result unset (X509_V_ERR_UNSPECIFIED) or, where the
    // chain was kept, verified.
    case 0:
    case 1:
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        return QSslError::HostNameMismatch;
    case 9:
        return QSslError::CertificateNotYetValid;
    case 10:
        return QSslError::CertificateExpired;
    case 18:
        return QSslError::SelfSignedCertificate;
    case 19:
        return QSslError::SelfSignedCertificateInChain;
    case 20:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case 21:
        return QSslError::UnableToVerifyFirstCertificate;
    case 23:
        return QSslError::CertificateRevoked;
    default:
        return QSslError::UnspecifiedError;
    }
}

std::atomic<quint64> nextSerial{1};

// Every handshake checks its peer against the process's certificates, through a store of its
// own that libcurl may set up as it likes.
CURLcode useTrustStore(CURL *, void *context, void *trust)
{
    X509_STORE *store = static_cast<TrustStore *>(trust)->forOneHandshake();
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX *>(context), store);
    return CURLE_OK;
}

// What the network thread may hold for a reader that does not set a read buffer size before it
// waits for the transfer: the reader's own buffer takes it from there.
constexpr qint64 handOverBytes = 256 * 1024;
// Body is handed to the reply in pieces of at least this much, or whatever came in one turn of
// the network thread: a body in pieces of a byte costs what one in large pieces does.
constexpr qint64 handOverPieceBytes = 64 * 1024;

// curl's own account of each transfer is for tracing, which the log asks for with its debug
// level.
bool curlTraced()
{
    if (!GLogServer::passesGlobalMask(GLogServer::Debug))
        return false;
    GLogServer *server = GLogServer::instance();
    return server && server->isEnabled("Curl", GLogServer::Debug);
}

} // namespace

// What the reply and its transfer share. The transfer writes, the reply takes; both under the
// lock, which nothing holds across a call into curl or a signal.
struct HttpReply::Exchange
{
    QMutex mutex;
    // Whom news goes to; null once the reply has ended the exchange, so no news reaches a reply
    // that is gone.
    HttpReply *reply = nullptr;
    // Set with reply cleared, for the transfer's callbacks to look at without the lock.
    std::atomic<bool> ended{false};
    bool told = false;
    bool encrypted = false;
    std::optional<Head> head;
    // Body bytes not yet taken by the reply, and those it holds unread.
    QByteArray incoming;
    qint64 readerBuffered = 0;
    qint64 received = 0;
    bool paused = false;
    qint64 readBufferSize = 0;
    std::optional<Ending> ending;
    // The transfer's open connections. The reply shuts them down when it ends the exchange, so
    // curl lets go of one at once even within a long call; they are closed under the lock, so
    // no number is taken by another file before that.
    QList<curl_socket_t> sockets;
};

// The request goes to curl once, on a fresh connection that is closed after the exchange, and
// curl follows no redirect: BoundedReplyBody decides where a redirect leads. The status line and
// the header fields, interim answers included, are counted as curl hands them over, up to
// maxHeaderBytes, and so is the trailer of a chunked body; the body is kept up to the read
// buffer size while the transfer pauses.
HttpReply::HttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     const QByteArray &body, QObject *parent)
    : QNetworkReply(parent), m_verb(verbOf(operation, request)), m_requestBody(body),
      m_exchange(std::make_shared<Exchange>())
{
    m_exchange->reply = this;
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

HttpReply::~HttpReply()
{
    endExchange();
}

QString HttpReply::shownAddress() const
{
    // A password in the address is never shown.
    return url().adjusted(QUrl::RemoveUserInfo).toString();
}

void HttpReply::start()
{
    if (m_done)
        return;
    if (!isToken(m_verb)) {
        failWith(ProtocolInvalidOperationError, tr("The request's method cannot be sent."));
        return;
    }
    auto transfer = std::make_unique<Transfer>(this, m_exchange);
    m_serial = transfer->serial();
    m_started = true;
    CurlDriver::start(std::move(transfer));
}

// What the transfer needs of the reply and its manager is taken here, on the reply's thread.
HttpReply::Transfer::Transfer(HttpReply *reply, const std::shared_ptr<Exchange> &exchange)
    : m_exchange(exchange), m_serial(nextSerial++), m_verb(reply->m_verb), m_requestBody(reply->m_requestBody),
      m_url(reply->url()), m_host(reply->url().host()), m_operation(reply->operation()), m_request(reply->request()),
      m_resolved(HttpAccessManager::resolvedAddressesForTesting())
{
    // The proxy is decided here, once.
    m_proxy = proxyFor(reply->manager(), m_url);
}

HttpReply::Transfer::~Transfer()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerList);
    curl_slist_free_all(m_resolveList);
}

bool HttpReply::Transfer::prepare(TrustStore &trust, QList<quint64> &touched)
{
    m_touched = &touched;
    // Worked out here, on the network thread, as libcurl decides it for this transfer.
    if (m_proxy.byLibrary)
        m_proxy = libraryChoiceFor(m_url);
    QString whyNot;
    if (setUp(trust, &whyNot))
        return true;
    QMutexLocker lock(&m_exchange->mutex);
    Ending ending;
    ending.failure = {ProtocolInvalidOperationError, whyNot};
    m_exchange->ending = ending;
    tellReply();
    return false;
}

void HttpReply::Transfer::tellReply()
{
    Exchange &exchange = *m_exchange;
    if (!exchange.reply || exchange.told)
        return;
    exchange.told = true;
    QMetaObject::invokeMethod(exchange.reply, &HttpReply::deliver, Qt::QueuedConnection);
}

bool HttpReply::Transfer::setUp(TrustStore &trust, QString *whyNot)
{
    m_easy = curl_easy_init();
    if (!m_easy) {
        *whyNot = tr("The transfer could not be started.");
        return false;
    }
    CURL *easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running when the transfer ends is left to end by itself: removing
    // the transfer would otherwise wait for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::openSocketCallback);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::closeSocketCallback);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    // Credentials in an address are not sent: the services use none.
    const QByteArray address = m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // One exchange per connection, sent once.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The body comes as the server sent it: nothing asked for a coding, so none is undone.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A proxy's answer to CONNECT reaches headerCallback too, and is held to the same bounds.
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::requestReadyCallback);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::bodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // What curl says of its steps goes to the log where the log asks for it.
    if (curlTraced()) {
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::debugCallback);
    }
    // A look after each piece.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // The certificates are the process's (TrustStore), for a proxy's handshake too, not read
    // again for each transfer; libcurl's own default would read the whole system bundle every
    // time.
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore) == CURLE_OK
        && curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &trust) == CURLE_OK) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    for (const QString &entry : std::as_const(m_resolved))
        m_resolveList = curl_slist_append(m_resolveList, entry.toUtf8().constData());
    if (m_resolveList)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, m_resolveList);

    // A proxy named in Qt is the one (an empty one is none, and no_proxy does not apply);
    // otherwise libcurl reads the environment's variables itself.
    if (!m_proxy.byLibrary) {
        curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.address.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    if (!m_proxy.user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_proxy.user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_proxy.password.toUtf8().constData());
    }

    // The method and body.
    const bool hasBody = !m_requestBody.isEmpty() || m_operation == QNetworkAccessManager::PostOperation
            || m_operation == QNetworkAccessManager::PutOperation;
    if (m_operation == QNetworkAccessManager::HeadOperation) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_requestBody.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_requestBody.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (m_verb != "GET" && m_verb != "POST" && m_verb != "HEAD")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_verb.constData());

    // The request's own fields; curl frames the request itself.
    bool hasAgent = false;
    bool hasType = false;
    const QNetworkRequest &sent = m_request;
    for (const QByteArray &name : sent.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = sent.rawHeader(name);
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "transfer-encoding"
            || lower == "expect" || lower == "accept-encoding" || lower == "te" || !isToken(name)
            || !isFieldValue(value))
            continue;
        hasAgent = hasAgent || lower == "user-agent";
        hasType = hasType || lower == "content-type";
        // "Name;" sends a field with an empty value; "Name:" would remove it.
        m_headerList = curl_slist_append(m_headerList, (value.isEmpty() ? name + ";" : name + ": " + value).constData());
    }
    // What the toolkit's own layer sends when the request names none.
    if (!hasAgent)
        m_headerList = curl_slist_append(m_headerList, "User-Agent: Mozilla/5.0");
    // curl would otherwise name a form for every body, and wait for a go-ahead before large ones.
    if (!hasType)
        m_headerList = curl_slist_append(m_headerList, "Content-Type:");
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    m_headerList = curl_slist_append(m_headerList, "Connection: close");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    return true;
}

size_t HttpReply::Transfer::headerCallback(char *data, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<Transfer *>(transfer);
    const size_t bytes = size * count;
    if (CurlDriver::ending() || self->m_failure || self->m_exchange->ended)
        return 0;
    const QByteArray line(data, qsizetype(bytes));
    if (!(self->m_requestReady ? self->takeHeaderLine(line) : self->takeProxyLine(line)))
        return 0;
    return bytes;
}

int HttpReply::Transfer::requestReadyCallback(void *transfer, char *, char *, int, int)
{
    static_cast<Transfer *>(transfer)->m_requestReady = true;
    return CURL_PREREQFUNC_OK;
}

// curl's notes, not the header sections, which may hold credentials; nor the note of the
// proxy variable it uses, whose value may.
int HttpReply::Transfer::debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *)
{
    if (type != CURLINFO_TEXT)
        return 0;
    const QByteArray note = QByteArray(data, qsizetype(size)).trimmed();
    if (!note.startsWith("Uses proxy env variable"))
        G_DEBG("Curl") << note;
    return 0;
}

namespace {

// What a connection received, less what still waits in it to be read: the bytes curl took from
// it. The two are asked one after the other, and a piece that arrives between them would count
// as taken: the look is trusted when what waits was the same before and after. -1: no such look.
qint64 takenFrom(curl_socket_t socket)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        int waitingBefore = 0;
        int waitingAfter = 0;
        tcp_info info = {};
        socklen_t length = sizeof info;
        if (::ioctl(socket, SIOCINQ, &waitingBefore) != 0
            || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
            || length < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            || ::ioctl(socket, SIOCINQ, &waitingAfter) != 0)
            return -1;
        if (waitingBefore == waitingAfter)
            return qint64(info.tcpi_bytes_received) - waitingBefore;
    }
    return -1;
}

} // namespace

// Bytes curl has taken from the transfer's connections, framing and encryption included; -1
// where a connection does not say.
qint64 HttpReply::Transfer::bytesTakenFromConnections() const
{
    QList<curl_socket_t> sockets;
    {
        QMutexLocker lock(&m_exchange->mutex);
        sockets = m_exchange->sockets;
    }
    qint64 taken = 0;
    for (const curl_socket_t socket : std::as_const(sockets)) {
        const qint64 fromOne = takenFrom(socket);
        if (fromOne < 0)
            return -1;
        taken += fromOne;
    }
    return taken;
}

// Framing that goes on without a byte of body (a chunk line without end) has the bound of a
// header section.
int HttpReply::Transfer::progressCallback(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *self = static_cast<Transfer *>(transfer);
    if (CurlDriver::ending() || self->m_failure || self->m_exchange->ended)
        return 1;
    if (!self->m_chunked || self->m_inTrailer)
        return 0;
    const qint64 taken = self->bytesTakenFromConnections();
    if (taken < 0)
        return 0;
    if (self->m_received > self->m_bodyAtLastLook || self->m_takenAtLastBody < 0) {
        self->m_bodyAtLastLook = self->m_received;
        self->m_takenAtLastBody = taken;
        return 0;
    }
    if (taken - self->m_takenAtLastBody > maxHeaderBytes) {
        self->stopWith(ProtocolFailure, tr("The server %1 sent a malformed answer.").arg(self->m_host));
        return 1;
    }
    return 0;
}

// The answer of a proxy to CONNECT, line by line: its status is kept for the failure's text, and
// it may be as large as a server's header section.
bool HttpReply::Transfer::takeProxyLine(QByteArray line)
{
    m_proxyHeadBytes += line.size();
    if (m_proxyHeadBytes > maxHeaderBytes) {
        const QString bound = QLocale().formattedDataSize(maxHeaderBytes, 2, QLocale::DataSizeIecFormat);
        return stopWith(UnknownProxyError,
                        tr("The proxy %1 answered with a header section larger than %2.").arg(m_proxy.shown, bound));
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        m_proxyHeadBytes = 0;
        m_proxyFields = 0;
        m_tunnelOpen = m_proxyStatus / 100 == 2;
        return true;
    }
    if (line.startsWith("HTTP/")) {
        qint64 status = 0;
        if (line.size() < 12 || !parseDecimal(line.mid(9, 3), &status))
            return stopWith(UnknownProxyError, tr("The proxy %1 did not answer in HTTP.").arg(m_proxy.shown));
        m_proxyStatus = int(status);
        return true;
    }
    if (++m_proxyFields > maxHeaderFields)
        return stopWith(UnknownProxyError, tr("The proxy %1 answered with more than %2 header fields.")
                                                    .arg(m_proxy.shown)
                                                    .arg(maxHeaderFields));
    return true;
}

size_t HttpReply::Transfer::bodyCallback(char *data, size_t size, size_t count, void *transfer)
{
    return static_cast<Transfer *>(transfer)->takeBody(data, size * count);
}

// The connections are the transfer's own, so that the reply can shut them down from its thread;
// their numbers stay taken until closed here.
curl_socket_t HttpReply::Transfer::openSocketCallback(void *transfer, curlsocktype, curl_sockaddr *address)
{
    Exchange &exchange = *static_cast<Transfer *>(transfer)->m_exchange;
    QMutexLocker lock(&exchange.mutex);
    if (CurlDriver::ending() || !exchange.reply)
        return CURL_SOCKET_BAD;
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        exchange.sockets.append(socket);
    return socket;
}

int HttpReply::Transfer::closeSocketCallback(void *transfer, curl_socket_t socket)
{
    Exchange &exchange = *static_cast<Transfer *>(transfer)->m_exchange;
    QMutexLocker lock(&exchange.mutex);
    exchange.sockets.removeOne(socket);
    return ::close(socket);
}

bool HttpReply::Transfer::stopWith(NetworkError error, const QString &text)
{
    if (!m_failure)
        m_failure = Failure{error, text};
    return false;
}

QString HttpReply::Transfer::tooLargeText() const
{
    const QString bound = QLocale().formattedDataSize(maxHeaderBytes, 2, QLocale::DataSizeIecFormat);
    if (m_status / 100 == 3)
        return tr("The server answered with a redirect whose header section is larger than %1 (status %2).")
                .arg(bound)
                .arg(m_status);
    return tr("The server's answer has a header section larger than %1.").arg(bound);
}

// Lines of the status line, the fields, and after the body the trailer fields, one at a time
// with their line break, as curl found them.
bool HttpReply::Transfer::takeHeaderLine(QByteArray line)
{
    m_inTrailer = m_headersDone;
    m_headBytes += line.size();
    if (m_headBytes > maxHeaderBytes)
        return stopWith(ProtocolFailure, tooLargeText());
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString notHttp = tr("The server's answer is not HTTP.");
    if (!m_headersDone && line.startsWith("HTTP/"))
        return takeStatusLine(line);
    if (line.isEmpty()) {
        if (m_headersDone) // the end of the trailer
            return true;
        return endOfHeaders();
    }
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A field folded onto the next line goes on with a blank.
        if (m_fields.isEmpty())
            return stopWith(ProtocolFailure, notHttp);
        m_fields.last().second += ' ' + line.trimmed();
        return true;
    }
    // A line that names no field, or a name with blanks before its colon, makes the framing of
    // the answer a guess.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name))
        return stopWith(ProtocolFailure, notHttp);
    if (m_headersDone)
        return true; // a trailer field: read and counted, but no part of the answer's fields
    if (m_fields.size() == maxHeaderFields)
        return stopWith(ProtocolFailure, tr("The server's answer has more than %1 header fields.").arg(maxHeaderFields));
    QByteArray value = line.mid(colon + 1).trimmed();
    // Control characters that could end a value early are blanks.
    value.replace('\r', ' ').replace('\0', ' ');
    m_fields.append({name, value});
    return true;
}

bool HttpReply::Transfer::takeStatusLine(const QByteArray &line)
{
    const QString notHttp = tr("The server's answer is not HTTP.");
    // HTTP/1.x, a blank, three digits, and the reason after another blank.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9' || line[8] != ' '
        || (line.size() > 12 && line[12] != ' '))
        return stopWith(ProtocolFailure, notHttp);
    qint64 status = 0;
    if (!parseDecimal(line.mid(9, 3), &status) || status < 100 || status > 599)
        return stopWith(ProtocolFailure, notHttp);
    if (m_status == 0 && m_url.scheme() == QLatin1String("https")) {
        QMutexLocker lock(&m_exchange->mutex);
        m_exchange->encrypted = true;
        tellReply();
    }
    m_status = int(status);
    m_reason = line.mid(13);
    m_fields.clear();
    // No upgrade is ever asked for.
    return m_status != 101 || stopWith(ProtocolFailure, notHttp);
}

bool HttpReply::Transfer::endOfHeaders()
{
    if (m_status == 0)
        return stopWith(ProtocolFailure, tr("The server's answer is not HTTP."));
    // An interim answer (100 Continue, 103 Early Hints): the real one follows, and counts on.
    if (m_status < 200)
        return true;
    QList<QByteArray> lengths;
    QList<QByteArray> codings;
    QList<QByteArray> locations;
    for (const auto &field : std::as_const(m_fields)) {
        const QByteArray lower = field.first.toLower();
        if (lower == "content-length")
            lengths += field.second.split(',');
        if (lower == "transfer-encoding") {
            for (const QByteArray &coding : field.second.split(',')) {
                // Empty elements of a list are no element.
                if (!coding.trimmed().isEmpty())
                    codings.append(coding.trimmed().toLower());
            }
        }
        if (lower == "location" && !locations.contains(field.second))
            locations.append(field.second);
    }
    Head head;
    head.status = m_status;
    head.reason = m_reason;
    head.fields = mergeHeaderFields(m_fields);

    m_contentLength = -1;
    for (const QByteArray &text : std::as_const(lengths)) {
        qint64 length = 0;
        if (!parseDecimal(text.trimmed(), &length) || (m_contentLength >= 0 && length != m_contentLength))
            return stopWith(ProtocolFailure, tr("The server's answer gives no valid length."));
        m_contentLength = length;
    }
    if (!codings.isEmpty()) {
        // Only chunked framing is undone; a coding under it was not asked for.
        if (codings != QList<QByteArray>{"chunked"})
            return stopWith(ProtocolFailure, tr("The server's answer uses a transfer coding that was not asked for."));
        m_contentLength = -1;
        m_chunked = true;
    }
    if (m_status / 100 == 3 && !locations.isEmpty()) {
        if (locations.size() > 1)
            return stopWith(ProtocolFailure, tr("The server's answer names more than one address to go on to."));
        head.redirectTarget = QUrl::fromEncoded(locations.first());
    }
    head.contentLength = m_contentLength;
    m_headersDone = true;
    // The trailer of a chunked body has a bound of its own.
    m_headBytes = 0;
    QMutexLocker lock(&m_exchange->mutex);
    m_exchange->head = head;
    tellReply();
    return true;
}

// With a read buffer size, what waits here and what the reader has not read yet stay within it,
// as the reader asked; without one, only what waits here is bounded, and the reader keeps the
// rest, as a reader that reads once the reply has finished expects. The body gathers here, without
// the lock, within the room the reply had at the last hand-over (the reader only makes more), and
// goes over by the piece or at the end of the network thread's turn.
size_t HttpReply::Transfer::takeBody(const char *data, size_t size)
{
    if (m_failure || m_exchange->ended || CurlDriver::ending())
        return 0;
    if (m_pending.size() + qint64(size) > m_room) {
        QMutexLocker lock(&m_exchange->mutex);
        Exchange &exchange = *m_exchange;
        if (!exchange.reply)
            return 0;
        handOverLocked();
        const qint64 bound = exchange.readBufferSize > 0 ? exchange.readBufferSize : handOverBytes;
        const qint64 held = exchange.incoming.size() + (exchange.readBufferSize > 0 ? exchange.readerBuffered : 0);
        // A reader that does not keep up holds the transfer; curl keeps this piece until it goes on.
        if (held > 0 && held + qint64(size) > bound) {
            exchange.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    if (!m_listed) {
        m_listed = true;
        m_touched->append(m_serial);
    }
    m_pending.append(data, qsizetype(size));
    m_received += qint64(size);
    if (m_pending.size() >= handOverPieceBytes)
        handOver();
    return size;
}

void HttpReply::Transfer::handOver()
{
    m_listed = false;
    QMutexLocker lock(&m_exchange->mutex);
    if (m_exchange->reply)
        handOverLocked();
    else
        m_pending.clear();
}

void HttpReply::Transfer::handOverLocked()
{
    Exchange &exchange = *m_exchange;
    if (!m_pending.isEmpty()) {
        if (exchange.incoming.isEmpty()) {
            exchange.incoming = std::exchange(m_pending, QByteArray());
        } else {
            exchange.incoming.append(m_pending);
            m_pending.resize(0);
        }
        exchange.received = m_received;
        tellReply();
    }
    const qint64 bound = exchange.readBufferSize > 0 ? exchange.readBufferSize : handOverBytes;
    const qint64 held = exchange.incoming.size() + (exchange.readBufferSize > 0 ? exchange.readerBuffered : 0);
    m_room = qMax<qint64>(0, bound - held);
}

void HttpReply::Transfer::resume()
{
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

void HttpReply::pull()
{
    {
        QMutexLocker lock(&m_exchange->mutex);
        Exchange &exchange = *m_exchange;
        if (!exchange.incoming.isEmpty()) {
            if (m_bodyRead == m_body.size()) {
                m_body = std::exchange(exchange.incoming, QByteArray());
                m_bodyRead = 0;
            } else {
                m_body.append(exchange.incoming);
                exchange.incoming.clear();
            }
        }
    }
    makeRoom();
}

// Only what readyRead announced is read: a reader that reads until nothing is left returns to
// the event loop however fast the network thread takes in more.
void HttpReply::makeRoom()
{
    bool resume = false;
    {
        QMutexLocker lock(&m_exchange->mutex);
        Exchange &exchange = *m_exchange;
        exchange.readerBuffered = m_body.size() - m_bodyRead;
        const qint64 bound = exchange.readBufferSize > 0 ? exchange.readBufferSize : handOverBytes;
        const qint64 held = exchange.readBufferSize > 0 ? exchange.readerBuffered : 0;
        if (exchange.paused && held <= bound / 2) {
            exchange.paused = false;
            resume = true;
        }
    }
    // Never from within curl: the network thread goes on at its next turn.
    if (resume)
        CurlDriver::resume(m_serial);
}

// The news in the order it came: the connection's encryption, the answer's head, its body, the
// progress, and the end.
void HttpReply::deliver()
{
    if (m_done)
        return;
    bool encryptedNow = false;
    std::optional<Head> head;
    std::optional<Ending> ending;
    qint64 received = 0;
    {
        QMutexLocker lock(&m_exchange->mutex);
        m_exchange->told = false;
        encryptedNow = std::exchange(m_exchange->encrypted, false);
        head = std::exchange(m_exchange->head, std::nullopt);
        ending = std::exchange(m_exchange->ending, std::nullopt);
        received = m_exchange->received;
    }
    pull();
    const QPointer<HttpReply> alive(this);
    if (encryptedNow) {
        setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
        emit encrypted();
        if (!alive || m_done)
            return;
    }
    if (head) {
        m_headSeen = true;
        m_contentLength = head->contentLength;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head->status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head->reason));
        for (const HeaderField &field : std::as_const(head->fields))
            setRawHeader(field.first, field.second);
        if (head->redirectTarget)
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, *head->redirectTarget);
        emit metaDataChanged();
        if (!alive || m_done)
            return;
    }
    if (m_body.size() > m_bodyRead) {
        emit readyRead();
        if (!alive || m_done)
            return;
    }
    if (received > m_progressShown) {
        m_progressShown = received;
        emit downloadProgress(received, m_contentLength);
        if (!alive || m_done)
            return;
    }
    if (ending)
        finishWith(*ending);
}

// Worded here, on the network thread, where curl can say what happened; the reply only shows it.
void HttpReply::Transfer::done(CURLcode result)
{
    Ending ending;
    if (m_status != 0 && !m_headersDone) {
        ending.status = m_status;
        ending.reason = m_reason;
    }
    if (m_failure) {
        ending.failure = *m_failure;
    } else if (result == CURLE_OK && m_headersDone) {
        ending.succeeded = true;
    } else {
        if (m_status == 0) {
            // An answer curl refused at its status line.
            long status = 0;
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
            ending.status = int(qMax(0L, status));
        }
        // curl takes a connection that closes within the header section as the end of it.
        ending.failure = result == CURLE_OK ? failureOf(CURLE_PARTIAL_FILE) : failureOf(result);
        if (result == CURLE_PEER_FAILED_VERIFICATION) {
            long verifyResult = 0;
            curl_easy_getinfo(m_easy, proxyTlsFailed() ? CURLINFO_PROXY_SSL_VERIFYRESULT : CURLINFO_SSL_VERIFYRESULT,
                              &verifyResult);
            ending.sslError = sslErrorOf(verifyResult);
        }
    }
    QMutexLocker lock(&m_exchange->mutex);
    // The body first, then the end.
    if (m_exchange->reply)
        handOverLocked();
    m_exchange->ending = ending;
    tellReply();
}

void HttpReply::finishWith(const Ending &ending)
{
    if (!m_headSeen && ending.status > 0) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, ending.status);
        if (ending.reason)
            setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(*ending.reason));
    }
    if (ending.succeeded) {
        succeed();
        return;
    }
    if (ending.sslError) {
        const QPointer<HttpReply> alive(this);
        // Not ignored: the transfer has failed already, the errors are for the owner to log.
        emit sslErrors({QSslError(*ending.sslError)});
        if (!alive || m_done)
            return;
    }
    failWith(ending.failure.error, ending.failure.text);
}

bool HttpReply::Transfer::proxyTlsFailed() const
{
    // Only an https proxy has a handshake of its own, and it comes before the proxy's answer;
    // through a SOCKS proxy or a tunnel, the handshake is the server's.
    return m_proxy.used() && m_proxy.secure && !m_requestReady && m_proxyStatus == 0;
}

// A failure before the request went out, through a proxy and not past its tunnel, is the
// proxy's: its connection, its handshake, or its answer to CONNECT up to the blank line that ends
// it, whatever its status.
std::optional<HttpReply::Failure> HttpReply::Transfer::proxyFailureOf(CURLcode result, long osError) const
{
    if (!m_proxy.used() || m_requestReady || m_tunnelOpen)
        return std::nullopt;
    const QString proxy = m_proxy.shown;
    if (m_proxyStatus == 407)
        return Failure{ProxyAuthenticationRequiredError, tr("The proxy %1 asks for a user name and password.").arg(proxy)};
    if (m_proxyStatus >= 300)
        return Failure{ProxyConnectionRefusedError, tr("The proxy %1 did not connect to %2 (status %3).")
                                                            .arg(proxy, m_host)
                                                            .arg(m_proxyStatus)};
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure{ProxyNotFoundError, tr("The proxy %1 was not found.").arg(proxy)};
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED)
            return Failure{ProxyConnectionRefusedError, tr("Connection refused by the proxy %1.").arg(proxy)};
        return Failure{ProxyConnectionRefusedError, tr("No connection could be made to the proxy %1.").arg(proxy)};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
        return Failure{ProxyConnectionClosedError, tr("The proxy %1 closed the connection.").arg(proxy)};
    case CURLE_WEIRD_SERVER_REPLY:
        return Failure{UnknownProxyError, tr("The proxy %1 did not answer in HTTP.").arg(proxy)};
    case CURLE_PROXY:
        return Failure{UnknownProxyError, tr("The proxy %1 did not let the request through.").arg(proxy)};
    case CURLE_PEER_FAILED_VERIFICATION:
        if (proxyTlsFailed())
            return Failure{SslHandshakeFailedError, tr("The identity of the proxy %1 could not be verified.").arg(proxy)};
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        if (proxyTlsFailed())
            return Failure{SslHandshakeFailedError,
                           tr("No encrypted connection could be made with the proxy %1.").arg(proxy)};
        break;
    case CURLE_RECV_ERROR:
        // curl refuses a line of the answer to CONNECT that is longer than it takes.
        if (m_proxyStatus != 0 && osError == 0 && std::strstr(m_errorBuffer, "too large"))
            return Failure{UnknownProxyError, tr("The proxy %1 answered with a header line that is too long.").arg(proxy)};
        return Failure{ProxyConnectionClosedError, tr("The proxy %1 closed the connection.").arg(proxy)};
    default:
        break;
    }
    // Within an answer to CONNECT, what else fails is an answer curl could not take.
    if (m_proxyStatus != 0)
        return Failure{UnknownProxyError, tr("The proxy %1 did not answer in HTTP.").arg(proxy)};
    return std::nullopt;
}

// The one text for each way a transfer fails that users meet.
HttpReply::Failure HttpReply::Transfer::failureOf(CURLcode result) const
{
    const QString &host = m_host;
    long osError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
    if (const std::optional<Failure> failure = proxyFailureOf(result, osError))
        return *failure;
    // Something of the answer had come: what ends it now cuts it.
    const bool answered = m_status != 0 || m_headBytes > 0;
    const QString closed = tr("Connection closed");
    const QString cut = tr("The connection ended before the whole answer arrived.");
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return {HostNotFoundError, tr("The server %1 was not found.").arg(host)};
    case CURLE_COULDNT_CONNECT: {
        if (osError == ECONNREFUSED)
            return {ConnectionRefusedError, tr("Connection refused by %1.").arg(host)};
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return {HostNotFoundError, tr("The server %1 cannot be reached.").arg(host)};
        return {ConnectionRefusedError, tr("No connection could be made to %1.").arg(host)};
    }
    case CURLE_OPERATION_TIMEDOUT:
        return {TimeoutError, tr("The server did not answer in time.")};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {SslHandshakeFailedError, tr("The identity of %1 could not be verified.").arg(host)};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return {SslHandshakeFailedError, tr("No encrypted connection could be made with %1.").arg(host)};
    case CURLE_GOT_NOTHING:
        return {RemoteHostClosedError, closed};
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
        return {RemoteHostClosedError, answered ? cut : closed};
    case CURLE_RECV_ERROR:
        // No system error: curl found the body's framing broken.
        if (osError == 0 && answered)
            return {ProtocolFailure, tr("The server's answer is not HTTP.")};
        return {RemoteHostClosedError, answered ? cut : closed};
    case CURLE_WEIRD_SERVER_REPLY:
        // curl checks the length itself, before the field reaches this reply.
        if (std::strstr(m_errorBuffer, "Content-Length"))
            return {ProtocolFailure, tr("The server's answer gives no valid length.")};
        return {ProtocolFailure, tr("The server's answer is not HTTP.")};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
        return {ProtocolFailure, tr("The server's answer is not HTTP.")};
    case CURLE_OUT_OF_MEMORY:
        // curl refuses a single header line of more than 100 KiB.
        if (!m_headersDone)
            return {ProtocolFailure, tooLargeText()};
        break;
    default:
        break;
    }
    // What else fails once an answer came is an answer curl could not take.
    if (answered)
        return {ProtocolFailure, tr("The server %1 sent a malformed answer.").arg(host)};
    return {UnknownNetworkError, tr("The exchange with %1 failed.").arg(host)};
}

// The reply hears nothing more from here on. The network thread ends the transfer at its next
// turn; a connection curl reads on within one long call is shut down now, so curl lets go of it
// at its next read.
bool HttpReply::endExchange()
{
    if (m_done)
        return false;
    m_done = true;
    if (!m_exchange)
        return true;
    {
        QMutexLocker lock(&m_exchange->mutex);
        m_exchange->reply = nullptr;
        m_exchange->ended = true;
        for (const curl_socket_t socket : std::as_const(m_exchange->sockets))
            ::shutdown(socket, SHUT_RDWR);
    }
    if (m_started)
        CurlDriver::stop(m_serial);
    return true;
}

void HttpReply::succeed()
{
    if (!endExchange())
        return;
    const QPointer<HttpReply> alive(this);
    const int status = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const NetworkError error = errorOfStatus(status);
        setError(error, tr("Error transferring %1 - server replied: %2")
                                .arg(shownAddress(), attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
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

void HttpReply::abort()
{
    if (m_done)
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
    if (!m_exchange)
        return;
    {
        QMutexLocker lock(&m_exchange->mutex);
        m_exchange->readBufferSize = size;
    }
    makeRoom();
}

qint64 HttpReply::readData(char *data, qint64 maxSize)
{
    const qint64 available = m_body.size() - m_bodyRead;
    if (available <= 0)
        return m_done ? -1 : 0;
    const qint64 count = qMin(maxSize, available);
    std::memcpy(data, m_body.constData() + m_bodyRead, size_t(count));
    m_bodyRead += count;
    if (m_bodyRead == m_body.size()) {
        m_body.clear();
        m_bodyRead = 0;
    } else if (m_bodyRead > 64 * 1024 && m_bodyRead * 2 > m_body.size()) {
        m_body.remove(0, m_bodyRead);
        m_bodyRead = 0;
    }
    // Room was made: the transfer may go on.
    if (m_exchange)
        makeRoom();
    return count;
}
