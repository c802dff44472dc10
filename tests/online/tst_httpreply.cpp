#include "addresssanitizer.h"
#include "boundedreplybody.h"
#include "curldriver.h"
#include "fifoprobe.h"
#include "glogserver.h"
#include "httpaccessmanager.h"
#include "httpreply.h"
#include "testsupporthttpserver.h"
#include "testsupportproxy.h"
#include "testsupportresolver.h"
#include "truststore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QSslKey>
#include <QSslSocket>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <list>
#include <memory>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The answer to one request, as its reader sees it once it has finished.
struct Outcome
{
    int error = -1;
    QString errorText;
    int status = 0;
    QByteArray body;
    QNetworkReply *reply = nullptr;
};

Outcome finish(QNetworkReply *reply)
{
    Outcome outcome;
    outcome.reply = reply;
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&]() { body += reply->readAll(); });
    if (!waitUntil([&]() { return reply->isFinished(); }))
        return outcome;
    body += reply->readAll();
    outcome.error = reply->error();
    outcome.errorText = reply->errorString();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.body = body;
    return outcome;
}

// A status line, padding fields and a length, as long as total bytes with the blank line.
QByteArray headOfSize(int status, qint64 total, const QByteArray &more = QByteArray())
{
    const QByteArray start = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n" + more;
    const QByteArray end = "Content-Length: 2\r\n\r\n";
    QByteArray padding;
    qint64 left = total - start.size() - end.size();
    while (left > 0) {
        // The last line takes the rest; "X: " and the line break are five bytes of each.
        const qint64 line = left > 1005 ? 1000 : left;
        padding += "X: " + QByteArray(line - 5, 'p') + "\r\n";
        left -= line;
    }
    return start + padding + end;
}

QByteArray pemOf(const std::function<int(BIO *)> &write)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

// A certificate for the names, signed by the issuer's key (its own when there is no issuer).
X509 *makeX509(const char *commonName, const char *altNames, bool authority, EVP_PKEY *key, X509 *issuer,
               EVP_PKEY *issuerKey, bool keyIdentifiers = false)
{
    X509 *certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), issuer ? 2 : 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    const QList<QPair<int, const char *>> extensions{
            {NID_subject_alt_name, altNames},
            {NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE"}};
    for (const auto &extension : extensions) {
        X509_EXTENSION *made = X509V3_EXT_conf_nid(nullptr, &context, extension.first, extension.second);
        X509_add_ext(certificate, made, -1);
        X509_EXTENSION_free(made);
    }
    if (keyIdentifiers) {
        // The issuer's key identifier is its own where it signs itself.
        X509_EXTENSION *subject = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash");
        X509_add_ext(certificate, subject, -1);
        X509_EXTENSION_free(subject);
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION *authorityKey = X509V3_EXT_conf_nid(nullptr, &context, NID_authority_key_identifier, "keyid:always");
        X509_add_ext(certificate, authorityKey, -1);
        X509_EXTENSION_free(authorityKey);
    }
    X509_sign(certificate, issuerKey, EVP_sha256());
    return certificate;
}

QSslCertificate certificateOf(X509 *certificate)
{
    return QSslCertificate(pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, certificate); }));
}

QSslKey keyOf(EVP_PKEY *key)
{
    return QSslKey(pemOf([&](BIO *bio) {
                       return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
                   }),
                   QSsl::Ec);
}

// A self-signed certificate for the names, and its key.
QPair<QSslCertificate, QSslKey> makeCertificate(const char *commonName, const char *altNames)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = makeX509(commonName, altNames, true, key, nullptr, key);
    const QPair<QSslCertificate, QSslKey> made{certificateOf(certificate), keyOf(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

// The peer side of LocalHttpsServer, on the server's own thread.
class HttpsPeer : public QTcpServer
{
public:
    HttpsPeer(const QPair<QSslCertificate, QSslKey> &identity, const QByteArray &answer, int stallMs)
        : m_answer(answer), m_stallMs(stallMs)
    {
        m_configuration = QSslConfiguration::defaultConfiguration();
        m_configuration.setLocalCertificate(identity.first);
        m_configuration.setPrivateKey(identity.second);
        m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    std::atomic<int> requests{0};

protected:
    // The client's hello waits in the connection's queue while the peer stalls.
    void incomingConnection(qintptr descriptor) override
    {
        QTimer::singleShot(m_stallMs, this, [this, descriptor]() {
            auto *socket = new QSslSocket(this);
            socket->setSslConfiguration(m_configuration);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received]() {
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n"))
                    return;
                received->clear();
                ++requests;
                socket->write(m_answer);
                socket->disconnectFromHost();
            });
            socket->startServerEncryption();
        });
    }

private:
    QSslConfiguration m_configuration;
    QByteArray m_answer;
    int m_stallMs;
};

// How long the peer of the encrypted rows takes before its side of the handshake: far beyond
// any turn of a loaded machine's event loop.
constexpr int handshakeStallMs = 2000;

// An HTTPS server on 127.0.0.1 that answers every request with the same bytes, stalling each
// handshake for stallMs first. It runs on a thread of its own, so a client that waits for it on
// this thread is answered, late, rather than never.
class LocalHttpsServer
{
public:
    LocalHttpsServer(const QPair<QSslCertificate, QSslKey> &identity, const QByteArray &answer, int stallMs = 0)
        : m_peer(new HttpsPeer(identity, answer, stallMs))
    {
        m_peer->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
                m_peer, [this]() { m_peer->listen(QHostAddress::LocalHost); }, Qt::BlockingQueuedConnection);
    }
    ~LocalHttpsServer()
    {
        // Deleted on its own thread, as the thread ends.
        m_peer->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    QString url(const QString &host) const { return QString("https://%1:%2/secure").arg(host).arg(m_peer->serverPort()); }
    int requests() const { return m_peer->requests; }

private:
    QThread m_thread;
    HttpsPeer *m_peer;
};

// How long the proxy of the endless tunnel rows sends: far beyond what those rows wait for.
constexpr int tunnelProxyMs = 8000;

// A LocalProxy on a thread of its own, so that it keeps sending while this thread is held.
class ThreadedProxy
{
public:
    ThreadedProxy(const QByteArray &answer, const QByteArray &filler, int fillerMs) : m_context(new QObject)
    {
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
                m_context,
                [this, answer, filler, fillerMs]() {
                    m_proxy = new LocalProxy;
                    m_proxy->setConnectAnswer(answer, filler, fillerMs);
                },
                Qt::BlockingQueuedConnection);
    }
    ~ThreadedProxy()
    {
        QMetaObject::invokeMethod(
                m_context,
                [this]() {
                    delete m_proxy;
                    delete m_context;
                },
                Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString address() const { return m_proxy->address(); }
    QString shown() const { return QString("127.0.0.1:%1").arg(m_proxy->port()); }
    qint64 fillerBytesSent() const { return m_proxy->fillerBytesSent(); }

private:
    QThread m_thread;
    QObject *m_context;
    LocalProxy *m_proxy = nullptr;
};

} // namespace

// The network layer of the online services against a local server that the test starts.
class TestHttpReply : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestAsSent_data();
    void requestAsSent();
    void answersAsRead_data();
    void answersAsRead();
    void headerFields();
    void headerSectionBound_data();
    void headerSectionBound();
    void bodyWaitsForItsReader();
    void brokenAnswersAreSentOnce_data();
    void brokenAnswersAreSentOnce();
    void abortEndsTheConnection();
    void addressesOutsideAreNotOpened_data();
    void addressesOutsideAreNotOpened();
    void encrypted_data();
    void encrypted();
    void fieldValuesHoldNoLineEnds_data();
    void fieldValuesHoldNoLineEnds();
    void framingIsNeverTheBody_data();
    void framingIsNeverTheBody();
    void bothAddressFamilies();
    void proxies_data();
    void proxies();
    void environmentAsLibcurlReadsIt_data();
    void environmentAsLibcurlReadsIt();
    void passwordsAreShownNowhere_data();
    void passwordsAreShownNowhere();
    void endsDuringTheLookup_data();
    void endsDuringTheLookup();
    void trustFromTheEnvironment_data();
    void trustFromTheEnvironment();
    void certificateStoreIsReadOnce();
    void systemFolderHoldsTheSystemBundle();
    void systemCertificatesAsLibcurlReadsThem_data();
    void systemCertificatesAsLibcurlReadsThem();
    void certificateFileAsTheTlsLibraryReadsIt_data();
    void certificateFileAsTheTlsLibraryReadsIt();
    void certificateFileReadWithoutProc();
    void handshakeStoreFindsWhatAWholeReadFinds();
    void handshakesLeaveTheStoreAsItWas();
    void proxyFailures_data();
    void proxyFailures();
    void serverIdentityBehindProxies_data();
    void serverIdentityBehindProxies();
    void certificateRolloverAsLibcurlDecides_data();
    void certificateRolloverAsLibcurlDecides();
    void certificateFileThatWouldBlock();
    void bodyInTinyPieces_data();
    void bodyInTinyPieces();
    void endingWhileTheNetworkThreadIsBusy_data();
    void endingWhileTheNetworkThreadIsBusy();
    void curlNotesOnlyWhenTracing_data();
    void curlNotesOnlyWhenTracing();
    void malformedAnswers_data();
    void malformedAnswers();
    void endlessTunnelAnswers_data();
    void endlessTunnelAnswers();
    void quittingDuringEndlessTunnelAnswers_data();
    void quittingDuringEndlessTunnelAnswers();
    void quittingWithACertificateFileThatWouldBlock();

private:
    LocalHttpServer *m_server = nullptr;
    HttpAccessManager *m_network = nullptr;
};

void TestHttpReply::init()
{
    m_server = new LocalHttpServer;
    m_network = new HttpAccessManager;
    // As the application does: the environment's proxies unless it is told otherwise.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void TestHttpReply::cleanup()
{
    delete m_network;
    delete m_server;
}

void TestHttpReply::requestAsSent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("length"); // "-": no Content-Length
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << QByteArray("-");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("<feedback/>") << QByteArray("11");
    QTest::newRow("empty POST") << QByteArray("POST") << QByteArray() << QByteArray("0");
}

void TestHttpReply::requestAsSent()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, length);
    QNetworkRequest request(m_server->url("/a/b%20c?x=1&y=%C3%A4#part"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setRawHeader("X-Split", "one\r\nX-Injected: two");
    QNetworkReply *reply = method == "GET" ? m_network->get(request) : m_network->post(request, body);
    QCOMPARE(finish(reply).error, int(QNetworkReply::NoError));
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest sent = m_server->requests().first();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.target, QByteArray("/a/b%20c?x=1&y=%C3%A4"));
    QCOMPARE(sent.headers.value("host"), QString("127.0.0.1:%1").arg(m_server->port()).toLatin1());
    QCOMPARE(sent.headers.value("connection"), QByteArray("close"));
    QCOMPARE(sent.headers.value("user-agent"), QByteArray("Mozilla/5.0"));
    QCOMPARE(sent.headers.value("content-type"), QByteArray("text/xml"));
    QCOMPARE(sent.headers.value("content-length", "-"), length);
    // A value that would end its line early is not sent at all.
    QVERIFY(!sent.headers.contains("x-split"));
    QVERIFY(!sent.headers.contains("x-injected"));
    QCOMPARE(sent.body, body);
}

void TestHttpReply::answersAsRead_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // the error text, unchecked when empty
    const int none = QNetworkReply::NoError;
    const int closed = QNetworkReply::RemoteHostClosedError;
    const int protocol = QNetworkReply::ProtocolFailure;
    const QString notHttp("The server's answer is not HTTP.");
    const QString cut("The connection ended before the whole answer arrived.");
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA") << none << 200
                            << QByteArray("hello") << "";
    QTest::newRow("length given twice alike")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok") << none << 200
            << QByteArray("ok") << "";
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n"
                                           "6\r\n world\r\n0\r\nTrailer-Field: x\r\n\r\n")
                             << none << 200 << QByteArray("hello world") << "";
    QTest::newRow("chunked over a length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: "
                                                         "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
                                           << none << 200 << QByteArray("abc") << "";
    QTest::newRow("until the connection closes") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << none << 200
                                                 << QByteArray("all of it") << "";
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\n\r\nold") << none << 200 << QByteArray("old") << "";
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << none << 200
                                     << QByteArray("ok") << "";
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok") << none << 200
                               << QByteArray("ok") << "";
    QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << none << 200
            << QByteArray("ok") << "";
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << none << 204 << QByteArray() << "";
    QTest::newRow("not found keeps its body")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing") << int(QNetworkReply::ContentNotFoundError)
            << 404 << QByteArray("missing") << "Error transferring {url} - server replied: Not Found";
    QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n")
                                  << int(QNetworkReply::InternalServerError) << 500 << QByteArray()
                                  << "Error transferring {url} - server replied: Broken";
    QTest::newRow("cut body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf") << closed << 200
                              << QByteArray("half") << cut;
    QTest::newRow("cut chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhalf") << closed
                               << 200 << QByteArray("half") << cut;
    QTest::newRow("cut header section") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << closed << 200 << QByteArray()
                                        << cut;
    QTest::newRow("no answer") << QByteArray() << closed << 0 << QByteArray() << "Connection closed";
    QTest::newRow("cut by a reset") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhalf of it") << closed << 200
                                    << QByteArray("half of it") << cut;
    QTest::newRow("line without a colon") << QByteArray("HTTP/1.1 200 OK\r\nNo colon here\r\nContent-Length: 2\r\n\r\nok")
                                          << protocol << 200 << QByteArray() << notHttp;
    QTest::newRow("blank before a colon")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n") << protocol
            << 200 << QByteArray() << notHttp;
    QTest::newRow("coding under chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n") << protocol
            << 200 << QByteArray() << "The server's answer uses a transfer coding that was not asked for.";
    QTest::newRow("two addresses to go on to")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n") << protocol
            << 302 << QByteArray() << "The server's answer names more than one address to go on to.";
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << protocol << 200 << QByteArray() << notHttp;
    QTest::newRow("lengths that differ") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok")
                                         << protocol << 200 << QByteArray() << "The server's answer gives no valid length.";
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nok") << protocol << 200
                                     << QByteArray() << "The server's answer gives no valid length.";
    QTest::newRow("garbage") << QByteArray("garbage\r\n\r\n") << protocol << 0 << QByteArray() << notHttp;
    QTest::newRow("another protocol") << QByteArray("HTTP/2 200 OK\r\n\r\n") << protocol << 0 << QByteArray() << notHttp;
    QTest::newRow("status beyond 599") << QByteArray("HTTP/1.1 999 Odd\r\n\r\n") << protocol << 0 << QByteArray()
                                       << notHttp;
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << protocol << 101
                                         << QByteArray() << notHttp;
}

void TestHttpReply::answersAsRead()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const bool reset = QByteArray(QTest::currentDataTag()).contains("reset");
    m_server->setDefaultResponse(reset ? PreparedResponse::rawThenReset(answer) : PreparedResponse::raw(answer));
    const QUrl url = m_server->url("/answer");
    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.body, body);
    if (!text.isEmpty())
        QCOMPARE(outcome.errorText, QString(text).replace("{url}", url.toString()));
    QCOMPARE(m_server->requests().size(), 1);
}

void TestHttpReply::headerFields()
{
    m_server->setDefaultResponse(PreparedResponse::raw("HTTP/1.1 302 Found\r\nX-Folded: one\r\n two\r\n"
                                                       "X-Twice: 1\r\nx-twice: 2\r\n"
                                                       "Location: /next?a=1\r\nContent-Length: 4\r\n\r\nmove"));
    const Outcome outcome = finish(m_network->get(QNetworkRequest(m_server->url("/moved"))));
    QNetworkReply *reply = outcome.reply;
    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    QCOMPARE(outcome.status, 302);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), QString("Found"));
    QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), QUrl("/next?a=1"));
    QCOMPARE(reply->rawHeader("x-folded"), QByteArray("one two"));
    QCOMPARE(reply->rawHeader("X-Twice"), QByteArray("1, 2"));
    // Each name once, as it first came, in the order of first coming.
    const QList<QByteArray> names{"X-Folded", "X-Twice", "Location", "Content-Length"};
    QCOMPARE(reply->rawHeaderList(), names);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 4);
    QCOMPARE(outcome.body, QByteArray("move"));
}

void TestHttpReply::headerSectionBound_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text"); // empty: read whole
    const qint64 bound = HttpReply::maxHeaderBytes;
    const QString tooLarge("The server's answer has a header section larger than 64.00 KiB.");
    QTest::newRow("as large as allowed") << headOfSize(200, bound) + "ok" << "";
    QTest::newRow("one byte larger") << headOfSize(200, bound + 1) + "ok" << tooLarge;
    // Distinct three-letter names: none merges with another.
    const auto distinct = [](int count) {
        QByteArray fields;
        for (int i = 0; i < count; ++i)
            fields += QByteArray(1, char('a' + i / 676)) + char('a' + i / 26 % 26) + char('a' + i % 26) + ":\r\n";
        return "HTTP/1.1 200 OK\r\n" + fields;
    };
    const QString tooMany("The server's answer has more than 2000 header fields.");
    QTest::newRow("as many fields as allowed") << distinct(1999) + "Content-Length: 2\r\n\r\nok" << "";
    QTest::newRow("one field more") << distinct(2000) + "Content-Length: 2\r\n\r\nok" << tooMany;
    QTest::newRow("distinct fields up to the byte bound") << distinct(10900) + "Content-Length: 2\r\n\r\nok" << tooMany;
    QTest::newRow("one line without end") << "HTTP/1.1 200 OK\r\nX: " + QByteArray(2 * bound, 'x') << tooLarge;
    QTest::newRow("interim answers count") << "HTTP/1.1 100 Continue\r\n\r\n" + headOfSize(200, bound - 24) + "ok"
                                           << tooLarge;
    QTest::newRow("redirect one byte larger")
            << headOfSize(302, bound + 1, "Location: /next\r\n") + "ok"
            << "The server answered with a redirect whose header section is larger than 64.00 KiB (status 302).";
    QTest::newRow("trailer as large as allowed")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
                       + QByteArray("T: " + QByteArray(1000 - 5, 't') + "\r\n").repeated(65) + "T: " + QByteArray(bound - 65007, 'T')
                       + "\r\n\r\n"
            << "";
}

void TestHttpReply::headerSectionBound()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    m_server->setDefaultResponse(PreparedResponse::raw(answer));
    QNetworkReply *reply = m_network->get(QNetworkRequest(m_server->url("/big")));
    const EventLoopGaps gaps;
    const Outcome outcome = finish(reply);
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    if (text.isEmpty()) {
        QCOMPARE(outcome.error, int(QNetworkReply::NoError));
        QCOMPARE(outcome.body, QByteArray("ok"));
    } else {
        QCOMPARE(outcome.error, int(QNetworkReply::ProtocolFailure));
        QCOMPARE(outcome.errorText, text);
    }
}

void TestHttpReply::bodyWaitsForItsReader()
{
    QByteArray installer;
    for (int i = 0; installer.size() < 4 * 1024 * 1024; ++i)
        installer += QByteArray::number(qint64(i) * 7919) + '\n';
    m_server->setDefaultResponse({200, installer});
    QNetworkReply *reply = m_network->get(QNetworkRequest(m_server->url("/big")));
    reply->setReadBufferSize(64 * 1024);
    // Nobody reads for a while: what the reply holds stays within its buffer.
    qint64 most = 0;
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(300)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        most = qMax(most, reply->bytesAvailable());
    }
    QVERIFY(most > 0 || waitUntil([&]() { return reply->bytesAvailable() > 0; }));
    QVERIFY2(most <= 64 * 1024, qPrintable(QString::number(most)));
    QVERIFY(!reply->isFinished());
    QByteArray body;
    QSignalSpy progress(reply, &QNetworkReply::downloadProgress);
    QVERIFY(waitUntil([&]() {
        body += reply->readAll();
        return reply->isFinished() && reply->bytesAvailable() == 0;
    }));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(body == installer);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(installer.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(installer.size()));
}

void TestHttpReply::brokenAnswersAreSentOnce_data()
{
    QTest::addColumn<int>("answer"); // of brokenAnswers()
    QTest::addColumn<QByteArray>("method");
    const QList<BrokenAnswer> answers = brokenAnswers();
    for (const QByteArray method : {"GET", "POST"}) {
        for (int answer = 0; answer < answers.size(); ++answer)
            QTest::addRow("%s, %s", answers[answer].name, method.constData()) << answer << method;
    }
}

void TestHttpReply::brokenAnswersAreSentOnce()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, method);
    const BrokenAnswer broken = brokenAnswers().at(answer);
    m_server->setDefaultResponse(broken.response);
    QNetworkRequest request(m_server->url("/once"));
    QNetworkReply *reply = method == "GET" ? m_network->get(request) : m_network->post(request, "record");
    const Outcome outcome = finish(reply);
    QCOMPARE(outcome.error, int(broken.error));
    QCOMPARE(outcome.errorText, broken.text);
    // Time for a second try that must not come.
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestHttpReply::abortEndsTheConnection()
{
    m_server->setDefaultResponse(PreparedResponse::endless());
    QNetworkReply *reply = m_network->get(QNetworkRequest(m_server->url("/endless")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(waitUntil([&]() { return m_server->endlessBytesSent() > 0; }));
    reply->abort();
    // At once, as the toolkit's layer does.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    reply->abort();
    QCOMPARE(finished.size(), 1);
}

void TestHttpReply::addressesOutsideAreNotOpened_data()
{
    QTest::addColumn<QString>("address"); // %1 is a named pipe that tells whether it was opened
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text"); // {address} is the address
    const int unknown = QNetworkReply::ProtocolUnknownError;
    QTest::newRow("file") << "file://%1" << unknown << "Protocol \"file\" is unknown";
    QTest::newRow("data") << "data:text/plain,hello" << unknown << "Protocol \"data\" is unknown";
    QTest::newRow("resource") << "qrc:/tov_icons/messagebox/info.svg" << unknown << "Protocol \"qrc\" is unknown";
    QTest::newRow("ftp") << "ftp://127.0.0.1:1/setup.run" << unknown << "Protocol \"ftp\" is unknown";
    QTest::newRow("relative") << "%1" << unknown << "Protocol \"\" is unknown";
    QTest::newRow("http without host") << "http:%1" << int(QNetworkReply::HostNotFoundError)
                                       << "The address names no host: {address}";
}

void TestHttpReply::addressesOutsideAreNotOpened()
{
    QFETCH(QString, address);
    QFETCH(int, error);
    QFETCH(QString, text);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    const QUrl url(address.contains("%1") ? address.arg(probe.path()) : address);
    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.errorText, QString(text).replace("{address}", url.toString()));
    QCOMPARE(probe.opens(), 0);

    // A request marked refused opens nothing either, whatever its address.
    QNetworkRequest refused(m_server->url("/refused"));
    refused.setAttribute(HttpAccessManager::refusedAttribute, true);
    QCOMPARE(finish(m_network->get(refused)).error, int(QNetworkReply::OperationCanceledError));
    QTest::qWait(20);
    QVERIFY(m_server->requests().isEmpty());
}

void TestHttpReply::encrypted_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("names"); // of the certificate
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("sslError"); // the one error the manager's owner hears of
    const QByteArray answer("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    const QByteArray local("IP:127.0.0.1,DNS:localhost");
    const int failed = QNetworkReply::SslHandshakeFailedError;
    const int none = QSslError::NoError;
    QTest::newRow("trusted") << true << local << "127.0.0.1" << answer << int(QNetworkReply::NoError)
                             << QByteArray("secret") << none;
    QTest::newRow("trusted, by name") << true << local << "localhost" << answer << int(QNetworkReply::NoError)
                                      << QByteArray("secret") << none;
    QTest::newRow("untrusted") << false << local << "127.0.0.1" << answer << failed << QByteArray()
                               << int(QSslError::SelfSignedCertificate);
    QTest::newRow("another name") << true << QByteArray("DNS:updates.ostrel.invalid") << "localhost" << answer
                                  << failed << QByteArray() << int(QSslError::HostNameMismatch);
    QTest::newRow("header section without end")
            << true << local << "127.0.0.1" << "HTTP/1.1 200 OK\r\n" + QByteArray("X: y\r\n").repeated(20000)
            << int(QNetworkReply::ProtocolFailure) << QByteArray() << none;
}

void TestHttpReply::encrypted()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, names);
    QFETCH(QString, host);
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    QFETCH(int, sslError);
    if (!QSslSocket::supportsSsl())
        QSKIP("No TLS backend");
    const auto identity = makeCertificate("Ostrel test", names.constData());
    QVERIFY(!identity.first.isNull() && !identity.second.isNull());
    if (trusted)
        HttpAccessManager::setTrustedCertificatesForTesting(identity.first.toPem());
    LocalHttpsServer server(identity, answer, handshakeStallMs);
    QSignalSpy sslErrors(m_network, &QNetworkAccessManager::sslErrors);
    // The handshake and the reading run on this thread, in pieces: the loop turns while the peer
    // stalls. Waiting for the peer would hold it for the whole stall.
    const EventLoopGaps gaps;
    const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(server.url(host)))));
    QVERIFY2(gaps.longestGapMs() < handshakeStallMs / 2, qPrintable(QString::number(gaps.longestGapMs())));
    HttpAccessManager::setTrustedCertificatesForTesting(QByteArray());
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.body, body);
    const bool handshake = error != QNetworkReply::SslHandshakeFailedError;
    QCOMPARE(outcome.reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool(), handshake);
    // The errors reach the manager's owner, which does not ignore them.
    QCOMPARE(sslErrors.isEmpty(), handshake);
    if (!handshake) {
        const auto errors = sslErrors.first().at(1).value<QList<QSslError>>();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(int(errors.first().error()), sslError);
    }
    QCOMPARE(server.requests(), handshake ? 1 : 0);
}

void TestHttpReply::fieldValuesHoldNoLineEnds_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("carriage return") << QByteArray("X-Value: one\rtwo");
    QTest::newRow("nul") << QByteArray("X-Value: one\0two", 17);
}

// RFC 9110 §5.5: CR and NUL in a field value are refused or become blanks; they never reach the
// reply's fields.
void TestHttpReply::fieldValuesHoldNoLineEnds()
{
    QFETCH(QByteArray, field);
    m_server->setDefaultResponse(PreparedResponse::raw("HTTP/1.1 200 OK\r\n" + field + "\r\nContent-Length: 2\r\n\r\nok"));
    const Outcome outcome = finish(m_network->get(QNetworkRequest(m_server->url("/fields"))));
    QVERIFY(outcome.error >= 0);
    if (outcome.error == QNetworkReply::NoError)
        QCOMPARE(outcome.reply->rawHeader("X-Value"), QByteArray("one two"));
    for (const QByteArray &name : outcome.reply->rawHeaderList()) {
        const QByteArray value = outcome.reply->rawHeader(name);
        QVERIFY(!value.contains('\r') && !value.contains('\0'));
    }
}

void TestHttpReply::framingIsNeverTheBody_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("whole"); // the body, when the answer is read at all
    const QByteArray head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray text43("hello, this line is forty-three bytes long.");
    QTest::newRow("chunk size 0x5") << head + "0x5\r\nhello\r\n0\r\n\r\n" << QByteArray("hello");
    QTest::newRow("chunk size 0x2b") << head + "0x2b\r\n" + text43 + "\r\n0\r\n\r\n" << text43;
    QTest::newRow("chunk size with blanks") << head + " 5 \r\nhello\r\n0\r\n\r\n" << QByteArray("hello");
    QTest::newRow("chunk size with a sign") << head + "+5\r\nhello\r\n0\r\n\r\n" << QByteArray("hello");
    QTest::newRow("empty list element")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked,\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << QByteArray("hello");
    QTest::newRow("empty list element first")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: ,chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << QByteArray("hello");
    QTest::newRow("in capitals") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                 << QByteArray("hello");
    QTest::newRow("blank before the colon")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << QByteArray("hello");
}

// RFC 9112 §7.1 and RFC 9110 §5.6.1: the answer is read as "hello" or fails; its chunk framing
// never reaches the reader as body.
void TestHttpReply::framingIsNeverTheBody()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, whole);
    m_server->setDefaultResponse(PreparedResponse::raw(answer));
    const Outcome outcome = finish(m_network->get(QNetworkRequest(m_server->url("/framed"))));
    QVERIFY(outcome.error >= 0);
    if (outcome.error == QNetworkReply::NoError)
        QCOMPARE(outcome.body, whole);
    else
        QVERIFY2(!outcome.body.contains("\r\n"), outcome.body.constData());
    QCOMPARE(m_server->requests().size(), 1);
}


// A name whose IPv6 address drops every packet and whose IPv4 address answers is reached through
// the second address family, well before the road's deadline (RFC 8305).
void TestHttpReply::bothAddressFamilies()
{
    m_server->setDefaultResponse({200, "reached"});
    const quint16 port = m_server->port();
    DroppingIpv6Port dropping(port);
    if (!dropping.isValid())
        QSKIP("No IPv6 loopback, or its port is taken");
    const QUrl url(QString("http://dual.ostrel.test:%1/dual").arg(port));

    // Alone, the IPv6 address is not reached, and the road's deadline ends the attempt.
    HttpAccessManager::setResolvedAddressesForTesting({QString("dual.ostrel.test:%1:[::1]").arg(port)});
    QNetworkReply *alone = BoundedReplyBody::get(*m_network, QNetworkRequest(url), 1024, 1000);
    QElapsedTimer aloneClock;
    aloneClock.start();
    QVERIFY(waitUntil([&]() { return alone->isFinished(); }));
    QVERIFY2(aloneClock.elapsed() >= 900, qPrintable(QString::number(aloneClock.elapsed())));
    QCOMPARE(BoundedReplyBody::of(alone)->failure(), BoundedReplyBody::Failure::TimedOut);
    QVERIFY(m_server->requests().isEmpty());

    HttpAccessManager::setResolvedAddressesForTesting({QString("dual.ostrel.test:%1:[::1],127.0.0.1").arg(port)});
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    const qint64 took = clock.elapsed();
    HttpAccessManager::setResolvedAddressesForTesting({});
    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    QCOMPARE(outcome.body, QByteArray("reached"));
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(m_server->requests().size(), 1);
}

namespace {

// Where the proxy a row uses is set, besides the environment's variable.
enum class ProxySetting {
    Environment,
    ApplicationProxy,
    ApplicationNoProxy,
    ManagerProxy,
    ManagerNoProxy,
    ManagerFactory,
    ManagerFactoryNoProxy
};

// A proxy factory that answers every query with one proxy.
class OneProxyFactory : public QNetworkProxyFactory
{
public:
    explicit OneProxyFactory(const QNetworkProxy &proxy) : m_proxy(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override { return {m_proxy}; }

private:
    QNetworkProxy m_proxy;
};

// The variables libcurl reads for proxies; a row sets the ones it names and no other.
const QList<QByteArray> proxyVariables{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

} // namespace

void TestHttpReply::proxies_data()
{
    QTest::addColumn<QByteArray>("variable"); // names the local proxy, or a dead one for ManagerProxy
    QTest::addColumn<ProxySetting>("setting");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("proxied");
    const auto environment = ProxySetting::Environment;
    QTest::newRow("https_proxy") << QByteArray("https_proxy") << environment << true << QByteArray() << true;
    QTest::newRow("HTTPS_PROXY") << QByteArray("HTTPS_PROXY") << environment << true << QByteArray() << true;
    QTest::newRow("all_proxy, https") << QByteArray("all_proxy") << environment << true << QByteArray() << true;
    QTest::newRow("ALL_PROXY, http") << QByteArray("ALL_PROXY") << environment << false << QByteArray() << true;
    QTest::newRow("http_proxy") << QByteArray("http_proxy") << environment << false << QByteArray() << true;
    QTest::newRow("http_proxy, no_proxy") << QByteArray("http_proxy") << environment << false
                                          << QByteArray("127.0.0.1") << false;
    QTest::newRow("https_proxy, NO_PROXY") << QByteArray("https_proxy") << environment << true
                                           << QByteArray("localhost") << false;
    QTest::newRow("https_proxy, no_proxy of another host") << QByteArray("https_proxy") << environment << true
                                                           << QByteArray("ostrel.invalid") << true;
    QTest::newRow("application proxy, http") << QByteArray() << ProxySetting::ApplicationProxy << false
                                             << QByteArray() << true;
    QTest::newRow("application proxy, https") << QByteArray() << ProxySetting::ApplicationProxy << true
                                              << QByteArray() << true;
    QTest::newRow("application proxy over no_proxy") << QByteArray() << ProxySetting::ApplicationProxy << false
                                                     << QByteArray("127.0.0.1") << true;
    QTest::newRow("application's no proxy over http_proxy")
            << QByteArray("http_proxy") << ProxySetting::ApplicationNoProxy << false << QByteArray() << false;
    QTest::newRow("application's no proxy over https_proxy")
            << QByteArray("https_proxy") << ProxySetting::ApplicationNoProxy << true << QByteArray() << false;
    QTest::newRow("manager's no proxy over http_proxy")
            << QByteArray("http_proxy") << ProxySetting::ManagerNoProxy << false << QByteArray() << false;
    QTest::newRow("manager's proxy over https_proxy")
            << QByteArray("https_proxy") << ProxySetting::ManagerProxy << true << QByteArray() << true;
    QTest::newRow("manager's proxy factory over https_proxy")
            << QByteArray("https_proxy") << ProxySetting::ManagerFactory << true << QByteArray() << true;
    QTest::newRow("manager's proxy factory over http_proxy")
            << QByteArray("http_proxy") << ProxySetting::ManagerFactory << false << QByteArray() << true;
    QTest::newRow("manager's proxy factory's no proxy over http_proxy")
            << QByteArray("http_proxy") << ProxySetting::ManagerFactoryNoProxy << false << QByteArray() << false;
    // A CGI program's environment takes HTTP_PROXY from a request's Proxy field: libcurl never
    // reads it for http.
    QTest::newRow("HTTP_PROXY, http") << QByteArray("HTTP_PROXY") << environment << false << QByteArray() << false;
}

// Plain http goes through a proxy in absolute form (RFC 9112 §3.2.2), https through a tunnel.
void TestHttpReply::proxies()
{
    QFETCH(QByteArray, variable);
    QFETCH(ProxySetting, setting);
    QFETCH(bool, secure);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, proxied);
    LocalProxy proxy;
    QTcpServer dead;
    QVERIFY(dead.listen(QHostAddress::LocalHost));
    const QString deadProxy = QString("http://127.0.0.1:%1").arg(dead.serverPort());
    dead.close();
    const auto identity = makeCertificate("Ostrel test", "IP:127.0.0.1,DNS:localhost");
    LocalHttpsServer secureServer(identity, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    HttpAccessManager::setTrustedCertificatesForTesting(identity.first.toPem());
    m_server->setDefaultResponse({200, "direct"});
    const QUrl url = secure ? QUrl(secureServer.url("localhost")) : QUrl(m_server->url("/plain"));
    const QByteArray noProxyVariable = variable == variable.toUpper() ? "NO_PROXY" : "no_proxy";
    const QNetworkProxy local(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port());
    switch (setting) {
    case ProxySetting::Environment:
        break;
    case ProxySetting::ApplicationProxy:
        QNetworkProxy::setApplicationProxy(local);
        break;
    case ProxySetting::ApplicationNoProxy:
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case ProxySetting::ManagerProxy:
        m_network->setProxy(local);
        break;
    case ProxySetting::ManagerNoProxy:
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case ProxySetting::ManagerFactory:
        m_network->setProxyFactory(new OneProxyFactory(local));
        break;
    case ProxySetting::ManagerFactoryNoProxy:
        m_network->setProxyFactory(new OneProxyFactory(QNetworkProxy(QNetworkProxy::NoProxy)));
        break;
    }
    const bool named = setting == ProxySetting::ManagerProxy || setting == ProxySetting::ManagerFactory;
    if (!variable.isEmpty())
        qputenv(variable.constData(), (named ? deadProxy : proxy.address()).toLatin1());
    if (!noProxy.isEmpty())
        qputenv(noProxyVariable.constData(), noProxy);
    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!variable.isEmpty())
        qunsetenv(variable.constData());
    qunsetenv(noProxyVariable.constData());
    HttpAccessManager::setTrustedCertificatesForTesting(QByteArray());

    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    if (secure) {
        QCOMPARE(outcome.body, QByteArray("secret"));
        QCOMPARE(secureServer.requests(), 1);
        const QList<QByteArray> tunnel{"CONNECT localhost:" + QByteArray::number(QUrl(url).port()) + " HTTP/1.1"};
        QCOMPARE(proxy.requestLines(), proxied ? tunnel : QList<QByteArray>());
    } else if (proxied) {
        QCOMPARE(outcome.body, LocalProxy::answerBody());
        QCOMPARE(proxy.requestLines(), QList<QByteArray>{"GET " + url.toEncoded() + " HTTP/1.1"});
        QVERIFY(m_server->requests().isEmpty());
    } else {
        QCOMPARE(outcome.body, QByteArray("direct"));
        QVERIFY(proxy.requestLines().isEmpty());
    }
}

void TestHttpReply::passwordsAreShownNowhere_data()
{
    QTest::addColumn<QString>("where"); // what answers at the address
    QTest::newRow("not found") << "not found";
    QTest::newRow("refused") << "refused";
    QTest::newRow("cut") << "cut";
    QTest::newRow("no host") << "no host";
    QTest::newRow("unknown name") << "unknown name";
    QTest::newRow("address refused") << "address refused";
    QTest::newRow("redirect refused") << "redirect refused";
    QTest::newRow("redirect unreadable") << "redirect unreadable";
}

void TestHttpReply::passwordsAreShownNowhere()
{
    QFETCH(QString, where);
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost));
    QString address = m_server->url("/private").toString().replace("http://", "http://someone:s3cr3t@");
    if (where == "not found")
        m_server->setDefaultResponse({404, "missing"});
    else if (where == "cut")
        m_server->setDefaultResponse(PreparedResponse::cut("0123456789", 4));
    else if (where == "refused")
        address = QString("http://someone:s3cr3t@127.0.0.1:%1/private").arg(unused.serverPort());
    else if (where == "no host")
        address = "http://someone:s3cr3t@/private";
    else if (where == "redirect refused")
        m_server->setDefaultResponse({302, "", {{"Location", "ftp://someone:s3cr3t@127.0.0.1/setup.run"}}});
    else if (where == "redirect unreadable")
        m_server->setDefaultResponse({302, "", {{"Location", "http://someone:s3cr3t@[::1"}}});
    else if (where == "unknown name")
        address = "http://someone:s3cr3t@name.ostrel.invalid/private";
    unused.close();
    // Named by a server on https: plain http is refused.
    const std::optional<QUrl> namedBy = where == "address refused" ? std::optional<QUrl>(QUrl("https://127.0.0.1/feed"))
                                                                   : std::nullopt;
    QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(QUrl(address)), 1024, 0, namedBy);
    const Outcome outcome = finish(reply);
    const QString text = BoundedReplyBody::of(reply)->failureText();
    QVERIFY2(!text.isEmpty(), qPrintable(outcome.errorText));
    for (const QString &shown : {text, outcome.errorText})
        QVERIFY2(!shown.contains("s3cr3t") && !shown.contains("someone"), qPrintable(shown));
    // Nor is it sent.
    for (const RecordedRequest &request : m_server->requests())
        QVERIFY(!request.headers.contains("authorization"));
}

namespace {

// A variable of the environment set (or, without a value, removed) for as long as this lives;
// then what was there before is put back.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_was(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_was;
};

// How a request ends before its answer.
enum class RequestEnd { Abort, Deadline, Destruction, Quitting };

// The texts of the framework in German, for as long as it lives.
class German
{
public:
    German()
    {
        m_loaded = m_translator.load(QStringLiteral(":/tov_translations/de.qm"));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    ~German() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

// A CA and a certificate it signed for 127.0.0.1 and localhost, as a company's own CA would.
struct CompanyCertificates
{
    QSslCertificate authority;
    QPair<QSslCertificate, QSslKey> server;
};

CompanyCertificates makeCompanyCertificates()
{
    EVP_PKEY *authorityKey = EVP_EC_gen("P-256");
    EVP_PKEY *serverKey = EVP_EC_gen("P-256");
    X509 *authority = makeX509("Ostrel test company CA", "DNS:ca.ostrel.test", true, authorityKey, nullptr, authorityKey);
    X509 *server = makeX509("localhost", "IP:127.0.0.1,DNS:localhost", false, serverKey, authority, authorityKey);
    const CompanyCertificates made{certificateOf(authority), {certificateOf(server), keyOf(serverKey)}};
    X509_free(authority);
    X509_free(server);
    EVP_PKEY_free(authorityKey);
    EVP_PKEY_free(serverKey);
    return made;
}

// Opens of one file, by any thread of any process, as the system tells them.
class FileOpens
{
public:
    explicit FileOpens(const QString &path) : m_events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Closes are watched too: the system merges an open into the one before it otherwise.
        if (m_events >= 0)
            m_watch = inotify_add_watch(m_events, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
    }
    ~FileOpens()
    {
        if (m_events >= 0)
            close(m_events);
    }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;
    bool isValid() const { return m_watch >= 0; }
    // The opens since the last call.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        while ((size = read(m_events, buffer, sizeof buffer)) > 0) {
            for (const char *at = buffer; at < buffer + size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int m_events;
    int m_watch = -1;
};

// The name a folder of certificates gives the CA, as the TLS library looks it up.
QString hashedName(const QSslCertificate &certificate)
{
    const QByteArray pem = certificate.toPem();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    const unsigned long hash = X509_subject_name_hash(x509);
    X509_free(x509);
    BIO_free(bio);
    return QString::asprintf("%08lx.0", hash);
}

} // namespace

namespace {

// An HTTP server on ::1 that answers every request with "direct", for the rows whose address is
// the IPv6 loopback.
class Ipv6DirectServer : public QTcpServer
{
public:
    Ipv6DirectServer() { listen(QHostAddress::LocalHostIPv6); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received]() {
            *received += socket->readAll();
            if (!received->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndirect");
            socket->disconnectFromHost();
        });
    }
};

size_t discardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// A bare libcurl transfer of the address, on a thread of its own while this one serves: libcurl's
// own reading of what configure sets and of the environment.
CURLcode bareTransfer(const QUrl &url, const std::function<void(CURL *)> &configure)
{
    CURLcode result = CURLE_FAILED_INIT;
    std::unique_ptr<QThread> thread(QThread::create([&]() {
        CURL *easy = curl_easy_init();
        const QByteArray address = url.toEncoded();
        curl_easy_setopt(easy, CURLOPT_URL, address.constData());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
        configure(easy);
        result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    }));
    thread->start();
    // Beyond the transfer's own bound: it cannot be left running with this frame gone.
    if (!waitUntil([&]() { return thread->isFinished(); }, 30000))
        qFatal("The bare libcurl transfer of %s did not end", url.toEncoded().constData());
    thread->wait();
    return result;
}

// With nothing but the environment to choose its proxy.
CURLcode bareTransfer(const QUrl &url, const QStringList &resolved)
{
    curl_slist *resolve = nullptr;
    for (const QString &entry : resolved)
        resolve = curl_slist_append(resolve, entry.toLatin1().constData());
    const CURLcode result = bareTransfer(url, [&](CURL *easy) {
        curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
        // Only the way matters here, not whom the answer comes from.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    });
    curl_slist_free_all(resolve);
    return result;
}

} // namespace

void TestHttpReply::environmentAsLibcurlReadsIt_data()
{
    QTest::addColumn<QList<QPair<QByteArray, QByteArray>>>("variables"); // "proxy": the local proxy
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("proxied"); // as libcurl 7.88 reads it
    using Variables = QList<QPair<QByteArray, QByteArray>>;
    const QString name = "updates.ostrel.test";
    const QByteArray proxy = "proxy";
    QTest::newRow("* inside a list is no wildcard")
            << Variables{{"http_proxy", proxy}, {"no_proxy", "a,*"}} << name << false << true;
    QTest::newRow("* as the whole list") << Variables{{"http_proxy", proxy}, {"no_proxy", "*"}} << name << false << false;
    QTest::newRow("trailing dot") << Variables{{"http_proxy", proxy}, {"no_proxy", "updates.ostrel.test."}} << name
                                  << false << false;
    QTest::newRow("domain above") << Variables{{"http_proxy", proxy}, {"no_proxy", "ostrel.test"}} << name << false
                                  << false;
    QTest::newRow("domain above with a dot")
            << Variables{{"http_proxy", proxy}, {"no_proxy", ".ostrel.test"}} << name << false << false;
    QTest::newRow("wildcard before a domain")
            << Variables{{"http_proxy", proxy}, {"no_proxy", "*.ostrel.test"}} << name << false << true;
    QTest::newRow("names separated by blanks")
            << Variables{{"http_proxy", proxy}, {"no_proxy", "other.test updates.ostrel.test"}} << name << false << false;
    QTest::newRow("empty no_proxy, NO_PROXY")
            << Variables{{"http_proxy", proxy}, {"no_proxy", ""}, {"NO_PROXY", "updates.ostrel.test"}} << name << false
            << false;
    QTest::newRow("empty http_proxy, all_proxy")
            << Variables{{"http_proxy", ""}, {"all_proxy", proxy}} << name << false << true;
    QTest::newRow("empty http_proxy, ALL_PROXY")
            << Variables{{"http_proxy", ""}, {"ALL_PROXY", proxy}} << name << false << true;
    QTest::newRow("HTTP_PROXY alone") << Variables{{"HTTP_PROXY", proxy}} << name << false << false;
    QTest::newRow("HTTP_PROXY, empty http_proxy")
            << Variables{{"HTTP_PROXY", proxy}, {"http_proxy", ""}} << name << false << false;
    QTest::newRow("empty https_proxy, HTTPS_PROXY")
            << Variables{{"https_proxy", ""}, {"HTTPS_PROXY", proxy}} << QString("localhost") << true << true;
    QTest::newRow("empty https_proxy, all_proxy")
            << Variables{{"https_proxy", ""}, {"all_proxy", proxy}} << QString("localhost") << true << true;
    QTest::newRow("https_proxy, NO_PROXY")
            << Variables{{"https_proxy", proxy}, {"NO_PROXY", "localhost"}} << QString("localhost") << true << false;
    QTest::newRow("address in a range") << Variables{{"http_proxy", proxy}, {"no_proxy", "127.0.0.0/8"}}
                                        << QString("127.0.0.1") << false << false;
    QTest::newRow("address outside a range") << Variables{{"http_proxy", proxy}, {"no_proxy", "127.0.0.2/31"}}
                                             << QString("127.0.0.1") << false << true;
    QTest::newRow("IPv6 address") << Variables{{"http_proxy", proxy}, {"no_proxy", "::1"}} << QString("[::1]") << false
                                  << false;
    QTest::newRow("IPv6 address in brackets")
            << Variables{{"http_proxy", proxy}, {"no_proxy", "[::1]"}} << QString("[::1]") << false << true;
    QTest::newRow("IPv6 range") << Variables{{"http_proxy", proxy}, {"no_proxy", "::1/128"}} << QString("[::1]")
                                << false << true;
}

// Where nothing in Qt names a proxy, the way of a request is the one libcurl takes by itself
// with the same environment.
void TestHttpReply::environmentAsLibcurlReadsIt()
{
    using Variables = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(Variables, variables);
    QFETCH(QString, host);
    QFETCH(bool, secure);
    QFETCH(bool, proxied);
    LocalProxy proxy;
    Ipv6DirectServer ipv6;
    if (host == "[::1]" && !ipv6.isListening())
        QSKIP("No IPv6 loopback");
    const auto identity = makeCertificate("Ostrel test", "IP:127.0.0.1,DNS:localhost");
    LocalHttpsServer secureServer(identity, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    HttpAccessManager::setTrustedCertificatesForTesting(identity.first.toPem());
    const auto trusted = qScopeGuard([]() { HttpAccessManager::setTrustedCertificatesForTesting(QByteArray()); });
    m_server->setDefaultResponse({200, "direct"});
    const quint16 port = secure ? QUrl(secureServer.url("localhost")).port()
                                : host == "[::1]" ? ipv6.serverPort() : m_server->port();
    const QUrl url(QString("%1://%2:%3/way").arg(secure ? "https" : "http", host).arg(port));
    const QStringList resolved{QString("updates.ostrel.test:%1:127.0.0.1").arg(port)};
    HttpAccessManager::setResolvedAddressesForTesting(resolved);
    const auto unresolved = qScopeGuard([]() { HttpAccessManager::setResolvedAddressesForTesting({}); });
    std::list<ScopedVariable> environment;
    for (const QByteArray &variable : proxyVariables) {
        std::optional<QByteArray> set;
        for (const auto &[named, value] : variables) {
            if (named == variable)
                set = value == "proxy" ? proxy.address().toLatin1() : value;
        }
        environment.emplace_back(variable.constData(), set);
    }

    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    const bool programProxied = !proxy.requestLines().isEmpty();
    QCOMPARE(outcome.body, programProxied && !secure ? LocalProxy::answerBody() : QByteArray("direct"));

    const qsizetype before = proxy.requestLines().size();
    QCOMPARE(bareTransfer(url, resolved), CURLE_OK);
    const bool libraryProxied = proxy.requestLines().size() > before;
    QCOMPARE(programProxied, libraryProxied);
    if (curl_version_info(CURLVERSION_NOW)->version_num >> 8 == 0x0758)
        QCOMPARE(libraryProxied, proxied);
}

void TestHttpReply::endsDuringTheLookup_data()
{
    QTest::addColumn<RequestEnd>("end");
    QTest::newRow("abort") << RequestEnd::Abort;
    QTest::newRow("deadline") << RequestEnd::Deadline;
    QTest::newRow("destruction") << RequestEnd::Destruction;
    QTest::newRow("quitting") << RequestEnd::Quitting;
}

// A name lookup that takes 3 s holds nothing on this thread: ending the request returns at
// once, a deadline is met, and the lookup's thread ends by itself later.
void TestHttpReply::endsDuringTheLookup()
{
    QFETCH(RequestEnd, end);
    QVERIFY2(resolverShimActive(), "the test's resolver does not stand in for the system's");
    const int begun = slowLookupsBegun();
    const int ended = slowLookupsEnded();
    const int onMainThread = slowLookupsOnMainThread();
    const int deadlineMs = 1000;
    const QUrl url(QString("http://updates.slow.ostrel.test:%1/feed").arg(m_server->port()));
    QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(url), 1024, 0);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(waitUntil([&]() { return slowLookupsBegun() > begun; }));
    const EventLoopGaps gaps(5);
    QElapsedTimer call;
    call.start();
    switch (end) {
    case RequestEnd::Abort:
        reply->abort();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        break;
    case RequestEnd::Deadline:
        // The deadline runs from here, while the lookup is under way, and ends the request before
        // the lookup does.
        BoundedReplyBody::of(reply)->setDeadline(deadlineMs);
        QVERIFY(waitUntil([&]() { return reply->isFinished(); }));
        QCOMPARE(slowLookupsEnded(), ended);
        QVERIFY2(call.elapsed() <= deadlineMs + 500, qPrintable(QString::number(call.elapsed())));
        QCOMPARE(BoundedReplyBody::of(reply)->failure(), BoundedReplyBody::Failure::TimedOut);
        QCOMPARE(BoundedReplyBody::of(reply)->failureText(), QString("The server did not answer in time."));
        break;
    case RequestEnd::Destruction:
        delete reply;
        break;
    case RequestEnd::Quitting:
        // The manager goes with its replies, and the thread's transfers with the last manager.
        delete m_network;
        m_network = new HttpAccessManager;
        break;
    }
    // Waiting for the lookup would take most of its 3 s; a loaded machine's turn is far less.
    const qint64 took = end == RequestEnd::Deadline ? 0 : call.elapsed();
    QVERIFY2(took < lookupDelayMs / 3, qPrintable(QString::number(took)));
    QVERIFY2(gaps.longestGapMs() < lookupDelayMs / 3, qPrintable(QString::number(gaps.longestGapMs())));
    // The lookup ends by itself, on its own thread, and reaches nothing of the request.
    QVERIFY(waitUntil([&]() { return slowLookupsEnded() > ended; }, 4 * lookupDelayMs));
    QCOMPARE(slowLookupsOnMainThread(), onMainThread);
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
}

void TestHttpReply::trustFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable"); // empty: neither is set
    QTest::addColumn<int>("error");
    QTest::newRow("SSL_CERT_FILE") << QByteArray("SSL_CERT_FILE") << int(QNetworkReply::NoError);
    QTest::newRow("SSL_CERT_DIR") << QByteArray("SSL_CERT_DIR") << int(QNetworkReply::NoError);
    QTest::newRow("neither") << QByteArray() << int(QNetworkReply::SslHandshakeFailedError);
}

// Trust is the system's store and what SSL_CERT_FILE and SSL_CERT_DIR add, as the TLS library
// reads them.
void TestHttpReply::trustFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(int, error);
    if (!QSslSocket::supportsSsl())
        QSKIP("No TLS backend");
    const CompanyCertificates company = makeCompanyCertificates();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString bundle = folder.filePath(variable == "SSL_CERT_DIR" ? hashedName(company.authority) : "company.pem");
    QFile file(bundle);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(company.authority.toPem());
    file.close();
    const QByteArray named = (variable == "SSL_CERT_DIR" ? folder.path() : bundle).toLocal8Bit();
    const ScopedVariable certificateFile("SSL_CERT_FILE", variable == "SSL_CERT_FILE" ? std::optional(named) : std::nullopt);
    const ScopedVariable folders("SSL_CERT_DIR", variable == "SSL_CERT_DIR" ? std::optional(named) : std::nullopt);
    LocalHttpsServer server(company.server, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(server.url("localhost")))));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.body, error == QNetworkReply::NoError ? QByteArray("secret") : QByteArray());
}

// Twenty https requests of one process read the certificate store once: the bundle, a
// company's (the system's certificates and its own CA), is opened for the first and never again.
void TestHttpReply::certificateStoreIsReadOnce()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("No TLS backend");
    QFile system(QString::fromLocal8Bit(curl_version_info(CURLVERSION_NOW)->cainfo));
    if (!system.open(QIODevice::ReadOnly))
        QSKIP("No system bundle of certificates");
    const CompanyCertificates company = makeCompanyCertificates();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("company.pem"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(system.readAll() + company.authority.toPem());
    file.close();
    const ScopedVariable named("SSL_CERT_FILE", file.fileName().toLocal8Bit());
    LocalHttpsServer server(company.server, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    FileOpens opens(file.fileName());
    QVERIFY(opens.isValid());
    QList<int> opened;
    for (int request = 0; request < 20; ++request) {
        const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(server.url("localhost")))));
        QCOMPARE(outcome.error, int(QNetworkReply::NoError));
        opened.append(opens.take());
    }
    QList<int> once(20, 0);
    once[0] = 1;
    QCOMPARE(opened, once);
}

// libcurl's folder holds every certificate of its bundle, found by its name as a handshake looks
// for it: what one of them holds beyond the other is what systemCertificatesAsLibcurlReadsThem
// adds.
void TestHttpReply::systemFolderHoldsTheSystemBundle()
{
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    if (!curl->capath || !curl->cainfo)
        QSKIP("No system folder and bundle of certificates");
    QFile bundle(QString::fromLocal8Bit(curl->cainfo));
    QVERIFY(bundle.open(QIODevice::ReadOnly));
    const QByteArray pem = bundle.readAll();
    X509_STORE *folder = X509_STORE_new();
    QCOMPARE(X509_STORE_load_path(folder, curl->capath), 1);
    X509_STORE_CTX *context = X509_STORE_CTX_new();
    QVERIFY(X509_STORE_CTX_init(context, folder, nullptr, nullptr) == 1);
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    int count = 0;
    QStringList missing;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        ++count;
        X509_OBJECT *found = X509_STORE_CTX_get_obj_by_subject(context, X509_LU_X509,
                                                               X509_get_subject_name(certificate));
        bool same = false;
        for (X509_OBJECT *object = found; object && !same; object = nullptr)
            same = X509_cmp(X509_OBJECT_get0_X509(object), certificate) == 0;
        // Several certificates may share a name; the folder holds each under its own number.
        if (!same) {
            STACK_OF(X509) *all = X509_STORE_CTX_get1_certs(context, X509_get_subject_name(certificate));
            for (int i = 0; all && i < sk_X509_num(all) && !same; ++i)
                same = X509_cmp(sk_X509_value(all, i), certificate) == 0;
            sk_X509_pop_free(all, X509_free);
        }
        if (!same) {
            char name[256];
            X509_NAME_oneline(X509_get_subject_name(certificate), name, sizeof name);
            missing.append(QString::fromLatin1(name));
        }
        X509_OBJECT_free(found);
        X509_free(certificate);
    }
    BIO_free(bio);
    X509_STORE_CTX_free(context);
    X509_STORE_free(folder);
    QVERIFY(count > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

namespace {

// A root CA, an intermediate CA it signed, and a certificate for 127.0.0.1 and localhost that
// the intermediate signed.
struct CertificateChain
{
    QSslCertificate root;
    QSslCertificate intermediate;
    QPair<QSslCertificate, QSslKey> server;
};

CertificateChain makeCertificateChain()
{
    EVP_PKEY *rootKey = EVP_EC_gen("P-256");
    EVP_PKEY *intermediateKey = EVP_EC_gen("P-256");
    EVP_PKEY *serverKey = EVP_EC_gen("P-256");
    X509 *root = makeX509("Ostrel test root CA", "DNS:root.ostrel.test", true, rootKey, nullptr, rootKey);
    X509 *intermediate = makeX509("Ostrel test intermediate CA", "DNS:ca.ostrel.test", true, intermediateKey, root, rootKey);
    X509 *server = makeX509("localhost", "IP:127.0.0.1,DNS:localhost", false, serverKey, intermediate, intermediateKey);
    const CertificateChain made{certificateOf(root), certificateOf(intermediate), {certificateOf(server), keyOf(serverKey)}};
    for (X509 *certificate : {root, intermediate, server})
        X509_free(certificate);
    for (EVP_PKEY *key : {rootKey, intermediateKey, serverKey})
        EVP_PKEY_free(key);
    return made;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The log lines of the process for as long as this lives.
class CapturedLog
{
public:
    CapturedLog() { GLogServer::instance()->setLogFile(m_folder.filePath("log.txt")); }
    ~CapturedLog() { GLogServer::instance()->setLogFile(QString()); }
    QList<QByteArray> linesWith(const QByteArray &text) const
    {
        QFile file(m_folder.filePath("log.txt"));
        QList<QByteArray> found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.contains(text))
                found.append(line);
        }
        return found;
    }

private:
    QTemporaryDir m_folder;
};

} // namespace

void TestHttpReply::systemCertificatesAsLibcurlReadsThem_data()
{
    QTest::addColumn<QString>("place"); // where the CA is: "bundle", "named bundle" or "folder"
    QTest::newRow("CA in the bundle only") << "bundle";
    QTest::newRow("CA in the bundle only, SSL_CERT_FILE naming it") << "named bundle";
    QTest::newRow("CA in the folder only") << "folder";
}

// The system's certificates are libcurl's bundle and its folder, each with what the other lacks:
// a company's CA added to one of them, in a mount namespace of a child of this test, is trusted.
void TestHttpReply::systemCertificatesAsLibcurlReadsThem()
{
    QFETCH(QString, place);
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    if (!curl->cainfo || !curl->capath)
        QSKIP("libcurl names no system bundle and folder");
    const QString bundle = QString::fromLocal8Bit(curl->cainfo);
    const QString folder = QString::fromLocal8Bit(curl->capath);
    const QByteArray given = qgetenv("OSTREL_TEST_SYSTEM_CA");
    if (!given.isEmpty()) {
        // The child: the CA is in the place the row names, and not in the other.
        QFile authority(QString::fromLocal8Bit(given) + "/ca.pem");
        QFile server(QString::fromLocal8Bit(given) + "/server.pem");
        QFile key(QString::fromLocal8Bit(given) + "/key.pem");
        QVERIFY(authority.open(QIODevice::ReadOnly) && server.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        const QSslCertificate ca(authority.readAll());
        QCOMPARE(QFile::exists(folder + '/' + hashedName(ca)), place == "folder");
        QFile system(bundle);
        QVERIFY(system.open(QIODevice::ReadOnly));
        QCOMPARE(system.readAll().contains(ca.toPem().trimmed()), place != "folder");
        LocalHttpsServer https({QSslCertificate(server.readAll()), QSslKey(key.readAll(), QSsl::Ec)},
                               "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(https.url("localhost")))));
        QVERIFY2(outcome.error == QNetworkReply::NoError, qPrintable(outcome.errorText));
        QCOMPARE(outcome.body, QByteArray("secret"));
        return;
    }
    if (::geteuid() != 0 || QProcess::execute("unshare", {"-m", "true"}) != 0)
        QSKIP("No mount namespace of its own here");
    const CompanyCertificates company = makeCompanyCertificates();
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(writeFile(work.filePath("ca.pem"), company.authority.toPem()));
    QVERIFY(writeFile(work.filePath("server.pem"), company.server.first.toPem()));
    QVERIFY(writeFile(work.filePath("key.pem"), company.server.second.toPem()));
    QString source;
    QString target;
    if (place == "folder") {
        source = work.filePath("folder");
        target = folder;
        QVERIFY(QDir().mkpath(source));
        QCOMPARE(QProcess::execute("cp", {"-a", folder + "/.", source}), 0);
        QVERIFY(writeFile(source + '/' + hashedName(company.authority), company.authority.toPem()));
    } else {
        source = work.filePath("bundle.crt");
        target = bundle;
        QFile system(bundle);
        QVERIFY(system.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(source, system.readAll() + company.authority.toPem()));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OSTREL_TEST_SYSTEM_CA", work.path());
    environment.remove("SSL_CERT_DIR");
    environment.remove("SSL_CERT_FILE");
    if (place == "named bundle")
        environment.insert("SSL_CERT_FILE", bundle);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"-m", "sh", "-c", "mount --bind \"$1\" \"$2\" && exec \"$0\" \"$3\"",
                            QCoreApplication::applicationFilePath(), source, target,
                            QString("systemCertificatesAsLibcurlReadsThem:%1").arg(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestHttpReply::systemCertificatesAsLibcurlReadsThem(")
                     && output.contains(" passed, 0 failed, 0 skipped"),
             output.constData());
}

void TestHttpReply::certificateFileAsTheTlsLibraryReadsIt_data()
{
    QTest::addColumn<QString>("holds"); // "missing": there is no such file
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("logLines"); // naming the file, over two requests
    const int failed = int(QNetworkReply::SslHandshakeFailedError);
    QTest::newRow("root and intermediate") << "root and intermediate" << int(QNetworkReply::NoError) << 0;
    // libcurl asks the TLS library to accept a chain that ends in any trusted certificate.
    QTest::newRow("intermediate only") << "intermediate" << int(QNetworkReply::NoError) << 0;
    // Readable, but the chain does not reach it without the intermediate.
    QTest::newRow("root only") << "root" << failed << 0;
    QTest::newRow("missing") << "missing" << failed << 1;
    QTest::newRow("empty") << "empty" << failed << 1;
    QTest::newRow("garbage") << "garbage" << failed << 1;
}

// SSL_CERT_FILE adds what it holds, as the TLS library reads such a file; one that yields no
// certificate is named once in the log, however many requests follow.
void TestHttpReply::certificateFileAsTheTlsLibraryReadsIt()
{
    QFETCH(QString, holds);
    QFETCH(int, error);
    QFETCH(int, logLines);
    const CertificateChain chain = makeCertificateChain();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("company.pem");
    if (holds == "root and intermediate")
        QVERIFY(writeFile(path, chain.root.toPem() + chain.intermediate.toPem()));
    else if (holds == "intermediate")
        QVERIFY(writeFile(path, chain.intermediate.toPem()));
    else if (holds == "root")
        QVERIFY(writeFile(path, chain.root.toPem()));
    else if (holds == "empty")
        QVERIFY(writeFile(path, QByteArray()));
    else if (holds == "garbage")
        QVERIFY(writeFile(path, QByteArray("not a certificate\n").repeated(100)));
    const ScopedVariable named("SSL_CERT_FILE", path.toLocal8Bit());
    const ScopedVariable folders("SSL_CERT_DIR", std::nullopt);
    // The server sends its own certificate alone: the intermediate comes from the file.
    LocalHttpsServer server({chain.server.first, chain.server.second}, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    const CapturedLog log;
    for (int request = 0; request < 2; ++request) {
        const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(server.url("localhost")))));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, error == QNetworkReply::NoError ? QByteArray("secret") : QByteArray());
    }
    const QList<QByteArray> lines = log.linesWith(path.toLocal8Bit());
    QVERIFY2(lines.size() == logLines, lines.join('\n').constData());
}

// A sanitized child without /proc runs every check but the leak check.
OSTREL_TEST_NO_LEAK_CHECK_WITHOUT_PROC()

// A bundle is read through the descriptor it was checked by, not through /proc: a sandbox or a
// container may have none. The rows above run again in a child of this test without it.
void TestHttpReply::certificateFileReadWithoutProc()
{
    if (::geteuid() != 0 || QProcess::execute("unshare", {"-m", "true"}) != 0)
        QSKIP("No mount namespace of its own here");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"-m", "--propagation", "private", "sh", "-c", "umount -l /proc && exec \"$0\" \"$1\"",
                            QCoreApplication::applicationFilePath(), "certificateFileAsTheTlsLibraryReadsIt"});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestHttpReply::certificateFileAsTheTlsLibraryReadsIt(root and intermediate)")
                     && output.contains(" passed, 0 failed, 0 skipped"),
             output.constData());
}

// A handshake's store, which looks into the shared certificates, stands in for the whole bundle:
// every certificate a whole read trusts is trusted through it, and with the same chain. Names
// shared by two CAs, names written otherwise in the issuer field, trust settings and blocks that
// are no certificate are among them.
void TestHttpReply::handshakeStoreFindsWhatAWholeReadFinds()
{
    struct Authority
    {
        QByteArray name;
        enum { Plain, TrustedForServers, RejectedForServers } kind;
    };
    const QList<Authority> authorities{{"Ostrel index CA 0", Authority::Plain},
                                       {"Ostrel index CA 1", Authority::Plain},
                                       {"Ostrel twin CA", Authority::Plain},
                                       {"Ostrel twin CA", Authority::Plain},
                                       {"Ostrel trusted CA", Authority::TrustedForServers},
                                       {"Ostrel rejected CA", Authority::RejectedForServers}};
    QByteArray bundle;
    QList<X509 *> leaves;
    QList<X509 *> made;
    QList<EVP_PKEY *> keys;
    for (const Authority &authority : authorities) {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *ca = makeX509(authority.name.constData(), "DNS:ca.ostrel.test", true, key, nullptr, key, true);
        if (authority.kind == Authority::TrustedForServers)
            X509_add1_trust_object(ca, OBJ_nid2obj(NID_server_auth));
        if (authority.kind == Authority::RejectedForServers)
            X509_add1_reject_object(ca, OBJ_nid2obj(NID_server_auth));
        bundle += pemOf([&](BIO *bio) {
            return authority.kind == Authority::Plain ? PEM_write_bio_X509(bio, ca) : PEM_write_bio_X509_AUX(bio, ca);
        });
        // Something the bundle holds besides certificates.
        bundle += pemOf([&](BIO *bio) { return PEM_write_bio_PUBKEY(bio, key); });
        EVP_PKEY *leafKey = EVP_EC_gen("P-256");
        leaves.append(makeX509("localhost", "DNS:localhost", false, leafKey, ca, key, true));
        made.append(ca);
        keys += {key, leafKey};
    }
    // The first CA's name in other letters and blanks, as a UTF8String: the same name.
    {
        X509 *leaf = X509_dup(leaves.first());
        X509_NAME *other = X509_NAME_new();
        X509_NAME_add_entry_by_txt(other, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("ostrel  INDEX ca 0"),
                                   -1, -1, 0);
        X509_set_issuer_name(leaf, other);
        X509_NAME_free(other);
        X509_sign(leaf, keys.first(), EVP_sha256());
        leaves.append(leaf);
    }
    // An intermediate CA that the first one signed: its subject is not its issuer.
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *ca = makeX509("Ostrel index intermediate CA", "DNS:ca.ostrel.test", true, key, made.first(),
                            keys.first(), true);
        bundle += pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, ca); });
        EVP_PKEY *leafKey = EVP_EC_gen("P-256");
        leaves.append(makeX509("localhost", "DNS:localhost", false, leafKey, ca, key, true));
        made.append(ca);
        keys += {key, leafKey};
    }
    // A CA the bundle does not hold.
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *ca = makeX509("Ostrel unknown CA", "DNS:ca.ostrel.test", true, key, nullptr, key);
        leaves.append(makeX509("localhost", "DNS:localhost", false, key, ca, key));
        made.append(ca);
        keys.append(key);
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("bundle.pem");
    QVERIFY(writeFile(path, bundle));
    const ScopedVariable folders("SSL_CERT_DIR", std::nullopt);
    X509_STORE *whole = X509_STORE_new();
    QCOMPARE(X509_STORE_load_file(whole, path.toLocal8Bit().constData()), 1);
    // As libcurl sets up a handshake's store.
    X509_STORE_set_flags(whole, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    // Each leaf meets the bundle afresh, in certificates of its own, so that no earlier look has
    // brought a certificate in.
    const auto handshakeStore = [&]() {
        const ScopedVariable named("SSL_CERT_FILE", path.toLocal8Bit());
        TrustStore certificates;
        X509_STORE *store = certificates.forOneHandshake();
        if (store)
            X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
        return store;
    };
    const auto verify = [](X509_STORE *store, X509 *leaf) {
        X509_STORE_CTX *context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, leaf, nullptr);
        X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
        const int verified = X509_verify_cert(context);
        QByteArray seen = QByteArray::number(verified) + ' ' + QByteArray::number(X509_STORE_CTX_get_error(context));
        STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(context);
        for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            X509_digest(sk_X509_value(chain, i), EVP_sha256(), digest, &size);
            seen += ' ' + QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex().left(16);
        }
        X509_STORE_CTX_free(context);
        return seen;
    };
    int trusted = 0;
    for (int i = 0; i < leaves.size(); ++i) {
        const QByteArray expected = verify(whole, leaves.at(i));
        trusted += expected.startsWith("1 ") ? 1 : 0;
        X509_STORE *handshake = handshakeStore();
        QVERIFY(handshake);
        const QByteArray seen = verify(handshake, leaves.at(i));
        X509_STORE_free(handshake);
        QCOMPARE(seen, expected);
    }
    // The plain CAs, both twins, the one trusted for servers, the first again by its other
    // writing and the intermediate; not the rejected or the unknown one.
    QCOMPARE(trusted, 7);
    X509_STORE_free(whole);
    for (X509 *certificate : leaves + made)
        X509_free(certificate);
    for (EVP_PKEY *key : keys)
        EVP_PKEY_free(key);
}

// What libcurl sets up in a handshake's store stays in that store: the next handshake starts
// from the same flags.
void TestHttpReply::handshakesLeaveTheStoreAsItWas()
{
    const auto identity = makeCertificate("Ostrel test", "IP:127.0.0.1,DNS:localhost");
    HttpAccessManager::setTrustedCertificatesForTesting(identity.first.toPem());
    const auto trusted = qScopeGuard([]() { HttpAccessManager::setTrustedCertificatesForTesting(QByteArray()); });
    LocalHttpsServer server(identity, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    const auto flags = []() {
        TrustStore *certificates = CurlDriver::trustStoreForTesting();
        X509_STORE *store = certificates ? certificates->forOneHandshake() : nullptr;
        const unsigned long set = store ? X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(store)) : ~0UL;
        X509_STORE_free(store);
        return set;
    };
    const unsigned long before = flags();
    for (int request = 0; request < 3; ++request) {
        const Outcome outcome = finish(m_network->get(QNetworkRequest(QUrl(server.url("localhost")))));
        QCOMPARE(outcome.error, int(QNetworkReply::NoError));
        QCOMPARE(flags(), before);
    }
}

void TestHttpReply::proxyFailures_data()
{
    QTest::addColumn<QByteArray>("connectAnswer"); // empty: see proxy
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<QString>("proxy"); // "local", "refusing", "unknown", "untrusted https", "misnamed https", ...
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString local = "local";
    QTest::newRow("asks for authentication")
            << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                          "Content-Length: 0\r\n\r\n")
            << QByteArray() << local << int(QNetworkReply::ProxyAuthenticationRequiredError)
            << "The proxy %1 asks for a user name and password."
            << "Der Proxy %1 verlangt einen Benutzernamen und ein Passwort.";
    QTest::newRow("answers with an error")
            << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n") << QByteArray() << local
            << int(QNetworkReply::ProxyConnectionRefusedError) << "The proxy %1 did not connect to localhost (status 502)."
            << "Der Proxy %1 hat keine Verbindung zu localhost hergestellt (Status 502).";
    QTest::newRow("refuses the connection")
            << QByteArray() << QByteArray() << "refusing" << int(QNetworkReply::ProxyConnectionRefusedError)
            << "Connection refused by the proxy %1." << "Der Proxy %1 hat die Verbindung abgelehnt.";
    // The proxy as libcurl read it from the variable: host and port, nothing else.
    QTest::newRow("refuses the connection, named without a scheme")
            << QByteArray() << QByteArray() << "refusing without a scheme" << int(QNetworkReply::ProxyConnectionRefusedError)
            << "Connection refused by the proxy %1." << "Der Proxy %1 hat die Verbindung abgelehnt.";
    QTest::newRow("refuses the connection, named with a password")
            << QByteArray() << QByteArray() << "refusing with a password" << int(QNetworkReply::ProxyConnectionRefusedError)
            << "Connection refused by the proxy %1." << "Der Proxy %1 hat die Verbindung abgelehnt.";
    QTest::newRow("not found") << QByteArray() << QByteArray() << "unknown" << int(QNetworkReply::ProxyNotFoundError)
                               << "The proxy %1 was not found." << "Der Proxy %1 wurde nicht gefunden.";
    QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 Connection established\r\n")
            << QByteArray("X-Filler: " + QByteArray(100, 'a') + "\r\n").repeated(600) << local
            << int(QNetworkReply::UnknownProxyError) << "The proxy %1 answered with a header section larger than 64.00 KiB."
            << "Die Kopfzeilen der Antwort des Proxys %1 sind größer als 64.00 KiB.";
    QTest::newRow("endless fields")
            << QByteArray("HTTP/1.1 200 Connection established\r\n") << QByteArray("X: y\r\n").repeated(1000) << local
            << int(QNetworkReply::UnknownProxyError) << "The proxy %1 answered with more than 2000 header fields."
            << "Die Antwort des Proxys %1 hat mehr als 2000 Kopfzeilen.";
    // Lines of a 2xx answer that curl refuses: the tunnel never opened.
    const QByteArray established("HTTP/1.1 200 Connection established\r\n");
    const QString notHttp("The proxy %1 did not answer in HTTP.");
    const QString notHttpGerman("Der Proxy %1 hat nicht in HTTP geantwortet.");
    const int unknown = int(QNetworkReply::UnknownProxyError);
    QTest::newRow("tunnel answer, a line without a colon")
            << established + "no colon\r\n\r\n" << QByteArray() << local << unknown << notHttp << notHttpGerman;
    QTest::newRow("tunnel answer, a NUL") << established + QByteArray("X-A: a\0b\r\n\r\n", 12) << QByteArray() << local
                                          << unknown << notHttp << notHttpGerman;
    // curl takes the line for the blank one, and what follows for the tunnel's first bytes.
    QTest::newRow("tunnel answer, a line that starts with a bare CR")
            << established + "\rX: y\r\n\r\n" << QByteArray() << local << unknown << notHttp << notHttpGerman;
    QTest::newRow("tunnel answer, one endless line")
            << established + "X-Filler: " << QByteArray(16 * 1024, 'a') << local << unknown
            << "The proxy %1 answered with a header line that is too long."
            << "Die Antwort des Proxys %1 hat eine zu lange Kopfzeile.";
    // The proxy's own certificate: the failure is the proxy's, not the server's behind it.
    const int handshake = int(QNetworkReply::SslHandshakeFailedError);
    const QString identity("The identity of the proxy %1 could not be verified.");
    const QString identityGerman("Die Identität des Proxys %1 konnte nicht bestätigt werden.");
    QTest::newRow("https proxy, untrusted") << QByteArray() << QByteArray() << "untrusted https" << handshake
                                            << identity << identityGerman;
    QTest::newRow("https proxy, another name") << QByteArray() << QByteArray() << "misnamed https" << handshake
                                               << identity << identityGerman;
    // The SOCKS proxy answers CONNECT with "not allowed by the ruleset".
    QTest::newRow("SOCKS proxy refuses the request")
            << QByteArray() << QByteArray() << "refusing SOCKS" << unknown << "The proxy %1 did not let the request through."
            << "Der Proxy %1 hat die Anfrage nicht durchgelassen.";
}

// Whatever the proxy does, the failure names the proxy, in the user's language, and no call into
// curl holds this thread: not the proxy's name lookup, which takes 3 s to fail, nor its endless
// answer to CONNECT. curl reads that answer a byte at a time, its 64 KiB in one call, so the bound
// is the lookup's, far above that call on a loaded machine.
void TestHttpReply::proxyFailures()
{
    QFETCH(QByteArray, connectAnswer);
    QFETCH(QByteArray, filler);
    QFETCH(QString, proxy);
    QFETCH(int, error);
    QFETCH(QString, english);
    QFETCH(QString, german);
    QVERIFY2(resolverShimActive(), "the test's resolver does not stand in for the system's");
    const int onMainThread = slowLookupsOnMainThread();
    LocalProxy localProxy;
    localProxy.setConnectAnswer(connectAnswer, filler);
    LocalSocksProxy refusingSocks(2);
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost));
    QString address = localProxy.address();
    std::optional<LocalHttpsServer> secureProxy;
    const auto resetTrust = qScopeGuard([]() { HttpAccessManager::setTrustedCertificatesForTesting(QByteArray()); });
    if (proxy.endsWith("https")) {
        const auto own = makeCertificate("Ostrel test proxy", proxy == "misnamed https" ? "DNS:proxy.ostrel.test"
                                                                                         : "IP:127.0.0.1,DNS:localhost");
        secureProxy.emplace(own, "HTTP/1.1 200 Connection established\r\n\r\n");
        address = QString("https://127.0.0.1:%1").arg(QUrl(secureProxy->url("127.0.0.1")).port());
        // Trusted when it is the name that does not fit; another certificate otherwise.
        HttpAccessManager::setTrustedCertificatesForTesting(
                proxy == "misnamed https" ? own.first.toPem() : makeCertificate("Ostrel test", "DNS:localhost").first.toPem());
    } else if (proxy == "refusing") {
        address = QString("http://127.0.0.1:%1").arg(unused.serverPort());
    } else if (proxy == "refusing without a scheme") {
        address = QString("127.0.0.1:%1").arg(unused.serverPort());
    } else if (proxy == "refusing with a password") {
        address = QString("http://someone:s3cr3t@127.0.0.1:%1").arg(unused.serverPort());
    } else if (proxy == "unknown") {
        address = "http://proxy.unknown.ostrel.test:3128";
    } else if (proxy == "refusing SOCKS") {
        address = refusingSocks.address();
    }
    unused.close();
    const QString shown = proxy.startsWith("refusing") ? QString("127.0.0.1:%1").arg(address.section(':', -1))
                                                       : QUrl(address).host() + ':' + QString::number(QUrl(address).port());
    const ScopedVariable named("https_proxy", address.toLatin1());
    const QUrl url(QString("https://localhost:%1/secure").arg(m_server->port()));
    for (const bool inGerman : {false, true}) {
        std::optional<German> translation;
        if (inGerman) {
            translation.emplace();
            QVERIFY(translation->loaded());
        }
        const EventLoopGaps gaps;
        const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
        QVERIFY2(gaps.longestGapMs() < lookupDelayMs / 3, qPrintable(QString::number(gaps.longestGapMs())));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.errorText, (inGerman ? german : english).arg(shown));
    }
    QCOMPARE(slowLookupsOnMainThread(), onMainThread);
    QVERIFY(m_server->requests().isEmpty());
}

namespace {

// What the toolkit's way of ending a request would give for how a proxy is named.
enum class ProxyRoute { SocksFromTheEnvironment, SocksOfTheApplication, HttpTunnel };

// The levels the program logs at unless it is asked to trace.
constexpr int programLogLevels = GLogServer::Warn | GLogServer::Crit | GLogServer::Info;

// A bare libcurl transfer of an https address, its certificates from the bundle or the folder
// given (and the system's other place), as the curl tool reads SSL_CERT_FILE and SSL_CERT_DIR.
CURLcode bareSecureTransfer(const QUrl &url, const QString &bundle, const QString &folder)
{
    const QByteArray bundlePath = QFile::encodeName(bundle);
    const QByteArray folderPath = QFile::encodeName(folder);
    return bareTransfer(url, [&](CURL *easy) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        if (!bundle.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, bundlePath.constData());
        if (!folder.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAPATH, folderPath.constData());
    });
}

// A named pipe that nobody writes to: opening it to read waits for a writer. A reader still held
// in its open when this goes is let go: it reads the end of the pipe at once.
class SilentPipe
{
public:
    explicit SilentPipe(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~SilentPipe()
    {
        const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    SilentPipe(const SilentPipe &) = delete;
    SilentPipe &operator=(const SilentPipe &) = delete;
    bool isValid() const { return m_made; }

private:
    QByteArray m_path;
    bool m_made = false;
};

} // namespace

void TestHttpReply::serverIdentityBehindProxies_data()
{
    QTest::addColumn<ProxyRoute>("route");
    QTest::addColumn<QString>("certificate"); // "self-signed" or "another name"
    QTest::addColumn<int>("sslError");
    const QList<QPair<const char *, ProxyRoute>> routes{{"SOCKS from the environment", ProxyRoute::SocksFromTheEnvironment},
                                                         {"SOCKS of the application", ProxyRoute::SocksOfTheApplication},
                                                         {"http proxy's tunnel", ProxyRoute::HttpTunnel}};
    for (const auto &[name, route] : routes) {
        QTest::addRow("%s, self-signed", name) << route << "self-signed" << int(QSslError::SelfSignedCertificate);
        QTest::addRow("%s, another name", name) << route << "another name" << int(QSslError::HostNameMismatch);
    }
}

// Through a proxy that passes the connection on, the handshake is the server's: a certificate
// that fails is the server's failure, named after it and with the server's error, in the user's
// language.
void TestHttpReply::serverIdentityBehindProxies()
{
    QFETCH(ProxyRoute, route);
    QFETCH(QString, certificate);
    QFETCH(int, sslError);
    const auto identity = makeCertificate("Ostrel test", certificate == "another name" ? "DNS:updates.ostrel.invalid"
                                                                                       : "IP:127.0.0.1,DNS:localhost");
    // Trusted when it is the name that does not fit; another certificate otherwise.
    HttpAccessManager::setTrustedCertificatesForTesting(
            certificate == "another name" ? identity.first.toPem() : makeCertificate("Ostrel test", "DNS:localhost").first.toPem());
    const auto trusted = qScopeGuard([]() { HttpAccessManager::setTrustedCertificatesForTesting(QByteArray()); });
    LocalHttpsServer server(identity, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    LocalSocksProxy socks;
    LocalProxy tunnel;
    std::optional<ScopedVariable> named;
    if (route == ProxyRoute::SocksFromTheEnvironment)
        named.emplace("https_proxy", socks.address().toLatin1());
    if (route == ProxyRoute::HttpTunnel)
        named.emplace("https_proxy", tunnel.address().toLatin1());
    if (route == ProxyRoute::SocksOfTheApplication)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", socks.port()));
    const auto direct = qScopeGuard([]() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    });
    const QUrl url(server.url("localhost"));
    for (const bool inGerman : {false, true}) {
        std::optional<German> translation;
        if (inGerman) {
            translation.emplace();
            QVERIFY(translation->loaded());
        }
        QSignalSpy sslErrors(m_network, &QNetworkAccessManager::sslErrors);
        const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
        QCOMPARE(outcome.error, int(QNetworkReply::SslHandshakeFailedError));
        QCOMPARE(outcome.errorText, inGerman ? QString("Die Identität von localhost konnte nicht bestätigt werden.")
                                             : QString("The identity of localhost could not be verified."));
        QCOMPARE(sslErrors.size(), 1);
        const auto errors = sslErrors.first().at(1).value<QList<QSslError>>();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(int(errors.first().error()), sslError);
    }
    // The way went through the proxy.
    const QByteArray target = "localhost:" + QByteArray::number(url.port());
    if (route == ProxyRoute::HttpTunnel)
        QCOMPARE(tunnel.requestLines(), QList<QByteArray>(2, "CONNECT " + target + " HTTP/1.1"));
    else
        QCOMPARE(socks.requests(), QList<QByteArray>(2, target));
}

void TestHttpReply::certificateRolloverAsLibcurlDecides_data()
{
    QTest::addColumn<QString>("place"); // of the two CAs: "bundle" (SSL_CERT_FILE) or "folder" (SSL_CERT_DIR)
    QTest::addColumn<bool>("newFirst");
    QTest::addColumn<bool>("keyIdentifier"); // of the server's certificate
    for (const char *place : {"bundle", "folder"}) {
        for (const bool newFirst : {false, true}) {
            for (const bool keyIdentifier : {false, true}) {
                QTest::addRow("%s, %s first, %s", place, newFirst ? "new" : "old",
                              keyIdentifier ? "with the issuer's key identifier" : "without a key identifier")
                        << QString(place) << newFirst << keyIdentifier;
            }
        }
    }
}

// A CA that renews its key keeps its name: two CAs of one name, both trusted, and a server
// certificate signed by the new one. Whichever of them comes first, and whether or not the
// server's certificate names its issuer's key, the program decides as libcurl does with the same
// certificates.
void TestHttpReply::certificateRolloverAsLibcurlDecides()
{
    QFETCH(QString, place);
    QFETCH(bool, newFirst);
    QFETCH(bool, keyIdentifier);
    EVP_PKEY *oldKey = EVP_EC_gen("P-256");
    EVP_PKEY *newKey = EVP_EC_gen("P-256");
    EVP_PKEY *serverKey = EVP_EC_gen("P-256");
    X509 *oldAuthority = makeX509("Ostrel rollover CA", "DNS:ca.ostrel.test", true, oldKey, nullptr, oldKey, true);
    X509 *newAuthority = makeX509("Ostrel rollover CA", "DNS:ca.ostrel.test", true, newKey, nullptr, newKey, true);
    X509 *server = makeX509("localhost", "IP:127.0.0.1,DNS:localhost", false, serverKey, newAuthority, newKey, keyIdentifier);
    const QByteArray oldPem = certificateOf(oldAuthority).toPem();
    const QByteArray newPem = certificateOf(newAuthority).toPem();
    const QPair<QSslCertificate, QSslKey> identity{certificateOf(server), keyOf(serverKey)};
    const QString name = hashedName(certificateOf(newAuthority));
    for (X509 *certificate : {oldAuthority, newAuthority, server})
        X509_free(certificate);
    for (EVP_PKEY *key : {oldKey, newKey, serverKey})
        EVP_PKEY_free(key);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString bundle = folder.filePath("rollover.pem");
    const QByteArray first = newFirst ? newPem : oldPem;
    const QByteArray second = newFirst ? oldPem : newPem;
    if (place == "bundle") {
        QVERIFY(writeFile(bundle, first + second));
    } else {
        // The folder's names for one subject, numbered in the order the folder lists them.
        QVERIFY(writeFile(folder.filePath(name), first));
        QVERIFY(writeFile(folder.filePath(name.chopped(1) + '1'), second));
    }
    const ScopedVariable certificateFile("SSL_CERT_FILE", place == "bundle" ? std::optional(QFile::encodeName(bundle)) : std::nullopt);
    const ScopedVariable folders("SSL_CERT_DIR", place == "folder" ? std::optional(QFile::encodeName(folder.path())) : std::nullopt);
    LocalHttpsServer https(identity, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    const QUrl url(https.url("localhost"));
    const Outcome outcome = finish(m_network->get(QNetworkRequest(url)));
    const CURLcode library = bareSecureTransfer(url, place == "bundle" ? bundle : QString(),
                                                place == "folder" ? folder.path() : QString());
    // The issuer's key identifier picks the new CA, whatever the order.
    if (keyIdentifier)
        QCOMPARE(library, CURLE_OK);
    QVERIFY2((outcome.error == QNetworkReply::NoError) == (library == CURLE_OK),
             qPrintable(QString("program: %1, libcurl: %2").arg(outcome.errorText, curl_easy_strerror(library))));
    QCOMPARE(outcome.body, library == CURLE_OK ? QByteArray("secret") : QByteArray());
}

// A certificate file whose opening would wait for a writer (a named pipe nobody writes to) is
// named in the log once and skipped: the requests after it are served, the https ones with the
// certificates of the folder.
void TestHttpReply::certificateFileThatWouldBlock()
{
    const CompanyCertificates company = makeCompanyCertificates();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeFile(folder.filePath(hashedName(company.authority)), company.authority.toPem()));
    const QString pipe = folder.filePath("bundle.pem");
    const SilentPipe silent(pipe);
    QVERIFY(silent.isValid());
    const ScopedVariable certificateFile("SSL_CERT_FILE", QFile::encodeName(pipe));
    const ScopedVariable folders("SSL_CERT_DIR", QFile::encodeName(folder.path()));
    LocalHttpsServer server(company.server, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    m_server->setDefaultResponse({200, "direct"});
    const CapturedLog log;
    for (int request = 0; request < 2; ++request) {
        const Outcome secure = finish(m_network->get(QNetworkRequest(QUrl(server.url("localhost")))));
        QVERIFY2(secure.error == QNetworkReply::NoError, qPrintable(secure.errorText));
        QCOMPARE(secure.body, QByteArray("secret"));
        const Outcome plain = finish(m_network->get(QNetworkRequest(m_server->url("/plain"))));
        QVERIFY2(plain.error == QNetworkReply::NoError, qPrintable(plain.errorText));
        QCOMPARE(plain.body, QByteArray("direct"));
    }
    const QList<QByteArray> lines = log.linesWith(QFile::encodeName(pipe));
    QVERIFY2(lines.size() == 1, lines.join('\n').constData());
}

void TestHttpReply::bodyInTinyPieces_data()
{
    QTest::addColumn<int>("pieceBytes"); // of each chunk
    QTest::addColumn<int>("bodyBytes"); // 0: without end
    QTest::addColumn<int>("readBufferSize");
    QTest::newRow("1-byte chunks") << 1 << 300000 << 0;
    QTest::newRow("1-byte chunks, a small read buffer") << 1 << 300000 << 4096;
    // Larger than what curl keeps of a paused transfer and hands over in one piece.
    QTest::newRow("3-byte chunks, a read buffer of 16 KiB") << 3 << 300000 << 16384;
    QTest::newRow("1-byte chunks without end") << 1 << 0 << 0;
}

// A body in pieces of a byte reaches its reader whole and in order, paused for a reader that
// keeps a small buffer, and one without end meets its size bound; the window goes on meanwhile.
void TestHttpReply::bodyInTinyPieces()
{
    QFETCH(int, pieceBytes);
    QFETCH(int, bodyBytes);
    QFETCH(int, readBufferSize);
    const QByteArray head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const auto chunked = [&](const QByteArray &body) {
        QByteArray framed;
        for (qsizetype at = 0; at < body.size(); at += pieceBytes) {
            const QByteArray piece = body.mid(at, pieceBytes);
            framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        return framed;
    };
    if (bodyBytes == 0) {
        const qint64 limit = 1024 * 1024;
        m_server->setDefaultResponse(PreparedResponse::rawThenForEver(head, chunked(QByteArray(8192, 'x'))));
        const EventLoopGaps gaps;
        QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(m_server->url("/tiny")), limit, 0);
        QVERIFY(waitUntil([&]() { return reply->isFinished(); }, 60000));
        QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
        QCOMPARE(BoundedReplyBody::of(reply)->failure(), BoundedReplyBody::Failure::TooLarge);
        QCOMPARE(BoundedReplyBody::of(reply)->received(), limit);
    } else {
        QByteArray body(bodyBytes, Qt::Uninitialized);
        quint32 state = 2166136261u;
        for (char &byte : body) {
            state = state * 16777619u + 1013904223u;
            byte = char(state >> 24);
        }
        m_server->setDefaultResponse(PreparedResponse::raw(head + chunked(body) + "0\r\n\r\n"));
        const EventLoopGaps gaps;
        QNetworkReply *reply = m_network->get(QNetworkRequest(m_server->url("/tiny")));
        reply->setReadBufferSize(readBufferSize);
        QByteArray read;
        qint64 most = 0;
        QSignalSpy progress(reply, &QNetworkReply::downloadProgress);
        QVERIFY(waitUntil([&]() {
                    most = qMax(most, reply->bytesAvailable());
                    // A small buffer is read a piece at a time.
                    read += readBufferSize > 0 ? reply->read(readBufferSize) : reply->readAll();
                    return reply->isFinished() && reply->bytesAvailable() == 0;
                },
                          60000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(read.size(), body.size());
        QVERIFY(read == body);
        if (readBufferSize > 0)
            QVERIFY2(most <= readBufferSize, qPrintable(QString::number(most)));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));
        QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    }
}

void TestHttpReply::endingWhileTheNetworkThreadIsBusy_data()
{
    QTest::addColumn<RequestEnd>("end");
    QTest::newRow("abort") << RequestEnd::Abort;
    QTest::newRow("deadline") << RequestEnd::Deadline;
    QTest::newRow("destruction") << RequestEnd::Destruction;
}

// While curl holds the network thread within one call (it reads a proxy's endless answer to
// CONNECT a byte at a time, for another request), a request that ends returns at once, and its
// connection closes then: the server sees it closed while curl still reads the other.
void TestHttpReply::endingWhileTheNetworkThreadIsBusy()
{
    QFETCH(RequestEnd, end);
    m_server->setDefaultResponse(PreparedResponse::endless());
    QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(m_server->url("/endless")), 1LL << 40, 0);
    QVERIFY(waitUntil([&]() { return m_server->endlessBytesSent() > 0; }));
    ThreadedProxy proxy("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 1000000000000\r\n\r\n",
                        QByteArray(64 * 1024, 'b'), tunnelProxyMs);
    const ScopedVariable named("https_proxy", proxy.address().toLatin1());
    QNetworkReply *holding = m_network->get(QNetworkRequest(QUrl("https://updates.ostrel.test:1/feed")));
    QVERIFY(waitUntil([&]() { return proxy.fillerBytesSent() > 0; }));
    const EventLoopGaps gaps(5);
    QElapsedTimer call;
    call.start();
    switch (end) {
    case RequestEnd::Abort:
        reply->abort();
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        break;
    case RequestEnd::Deadline:
        BoundedReplyBody::of(reply)->setDeadline(1);
        QVERIFY(waitUntil([&]() { return reply->isFinished(); }));
        QCOMPARE(BoundedReplyBody::of(reply)->failure(), BoundedReplyBody::Failure::TimedOut);
        break;
    case RequestEnd::Destruction:
        delete reply;
        break;
    case RequestEnd::Quitting:
        break;
    }
    const qint64 took = call.elapsed();
    QVERIFY2(took < tunnelProxyMs / 4, qPrintable(QString::number(took)));
    QVERIFY2(gaps.longestGapMs() < tunnelProxyMs / 4, qPrintable(QString::number(gaps.longestGapMs())));
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }, tunnelProxyMs / 2));
    QVERIFY2(!holding->isFinished(), "the other request no longer held the network thread");
    holding->abort();
}

void TestHttpReply::curlNotesOnlyWhenTracing_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("noted");
    QTest::newRow("the program's levels") << programLogLevels << false;
    QTest::newRow("tracing") << int(GLogServer::AllLevels) << true;
}

// curl's account of a transfer reaches the log only where the log asks for tracing, and even then
// not the password of the environment's proxy.
void TestHttpReply::curlNotesOnlyWhenTracing()
{
    QFETCH(int, levels);
    QFETCH(bool, noted);
    const auto restore = qScopeGuard([]() { GLogServer::setGlobalLevelMask(programLogLevels); });
    GLogServer::setGlobalLevelMask(levels);
    LocalProxy proxy;
    const ScopedVariable named("http_proxy", proxy.address().replace("http://", "http://someone:s3cr3t@").toLatin1());
    const CapturedLog log;
    const Outcome outcome = finish(m_network->get(QNetworkRequest(m_server->url("/traced"))));
    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    QCOMPARE(outcome.body, LocalProxy::answerBody());
    const QList<QByteArray> notes = log.linesWith("| Curl ");
    QVERIFY2(notes.isEmpty() != noted, notes.join('\n').constData());
    QVERIFY(log.linesWith("s3cr3t").isEmpty());
}

void TestHttpReply::malformedAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("filler"); // sent for ever after the answer, when not empty
    const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::newRow("chunk size 0x5") << chunked + "0x5\r\nhello\r\n0\r\n\r\n" << QByteArray();
    QTest::newRow("folded first header line")
            << QByteArray("HTTP/1.1 200 OK\r\n folded: line\r\nContent-Length: 2\r\n\r\nok") << QByteArray();
    QTest::newRow("endless chunk extension") << chunked + "5;" << QByteArray(16 * 1024, 'e');
}

// An answer libcurl cannot take fails in the program's own words, at once.
void TestHttpReply::malformedAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, filler);
    m_server->setDefaultResponse(filler.isEmpty() ? PreparedResponse::raw(answer)
                                                  : PreparedResponse::rawThenForEver(answer, filler));
    for (const bool inGerman : {false, true}) {
        std::optional<German> translation;
        if (inGerman) {
            translation.emplace();
            QVERIFY(translation->loaded());
        }
        // Well before the road's deadline of 10 s.
        QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(m_server->url("/malformed")),
                                                     1024 * 1024, 10000);
        const EventLoopGaps gaps;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = finish(reply);
        QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.error, int(QNetworkReply::ProtocolFailure));
        QCOMPARE(outcome.errorText, inGerman ? QString("Der Server 127.0.0.1 hat eine fehlerhafte Antwort gesendet.")
                                             : QString("The server 127.0.0.1 sent a malformed answer."));
        QVERIFY(m_server->endlessBodiesClosed() || waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    }
}

void TestHttpReply::endlessTunnelAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<QString>("text"); // the failure's, %1 the proxy
    QTest::addColumn<int>("deadlineMs");
    const QByteArray refusal("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n");
    const QString late("The server did not answer in time.");
    QTest::newRow("407, endless Content-Length body")
            << refusal + "Content-Length: 1000000000000\r\n\r\n" << QByteArray(64 * 1024, 'b') << late << 1000;
    QTest::newRow("407, endless chunks") << refusal + "Transfer-Encoding: chunked\r\n\r\n"
                                         << ("1000\r\n" + QByteArray(4096, 'c') + "\r\n").repeated(16) << late
                                         << 1000;
    QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 Connection established\r\n")
            << QByteArray("X-Filler: " + QByteArray(100, 'a') + "\r\n").repeated(600)
            << "The proxy %1 answered with a header section larger than 64.00 KiB."
            // The bound ends it, long before a deadline a loaded machine cannot reach.
            << 6000;
}

// A proxy that answers CONNECT for as long as it likes, faster than curl takes it (curl reads the
// body of a 407 a byte at a time, within one call): the window's thread goes on, and the failure
// is shown by the deadline. The proxy stops after tunnelProxyMs, so that a thread held by curl
// fails the row rather than hanging it.
void TestHttpReply::endlessTunnelAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, filler);
    QFETCH(QString, text);
    QFETCH(int, deadlineMs);
    const QUrl url(QString("https://updates.ostrel.test:%1/feed").arg(m_server->port()));
    ThreadedProxy proxy(answer, filler, tunnelProxyMs);
    const ScopedVariable named("https_proxy", proxy.address().toLatin1());
    const EventLoopGaps gaps(5);
    QNetworkReply *reply = BoundedReplyBody::get(*m_network, QNetworkRequest(url), 1024, 0);
    // The deadline runs once curl reads the endless answer.
    QVERIFY(waitUntil([&]() { return proxy.fillerBytesSent() > 0 || reply->isFinished(); }));
    QElapsedTimer clock;
    clock.start();
    BoundedReplyBody::of(reply)->setDeadline(deadlineMs);
    QVERIFY(waitUntil([&]() { return reply->isFinished(); }, tunnelProxyMs + 2000));
    const qint64 took = clock.elapsed();
    QVERIFY2(gaps.longestGapMs() < 50, qPrintable(QString::number(gaps.longestGapMs())));
    QVERIFY2(took <= deadlineMs + 500, qPrintable(QString::number(took)));
    QCOMPARE(BoundedReplyBody::of(reply)->failureText(), text.contains("%1") ? text.arg(proxy.shown()) : text);
}

void TestHttpReply::quittingDuringEndlessTunnelAnswers_data()
{
    endlessTunnelAnswers_data();
}

namespace {

// The program in a process of its own (runQuitChild), given one address to request and then told
// to quit: how long its end took, and how it went.
class QuitChild
{
public:
    // A null value removes the variable.
    QuitChild(const QUrl &url, const QList<QPair<QString, QString>> &variables)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : variables) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(), {"--quit-child", url.toString()});
    }
    ~QuitChild()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished(10000);
        }
    }
    QuitChild(const QuitChild &) = delete;
    QuitChild &operator=(const QuitChild &) = delete;
    bool started() { return m_child.waitForStarted(10000); }
    // Whether the child's request has finished, as it says on its standard output.
    bool requestFinished()
    {
        m_output += m_child.readAllStandardOutput();
        return m_output.contains("finished");
    }
    // Tells the child to quit and waits for its end, at most boundMs; the time that took.
    qint64 quit(int boundMs)
    {
        QElapsedTimer clock;
        clock.start();
        m_child.write("quit\n");
        m_ended = waitUntil([&]() { return m_child.state() == QProcess::NotRunning; }, boundMs);
        return clock.elapsed();
    }
    bool ended() const { return m_ended; }
    bool endedCleanly() const { return m_child.exitStatus() == QProcess::NormalExit && m_child.exitCode() == 0; }
    QByteArray errors() { return m_child.readAllStandardError(); }

private:
    QProcess m_child;
    QByteArray m_output;
    bool m_ended = false;
};

} // namespace

// The program quits, in a process of its own, while curl reads such an answer: it ends within a
// second, cleanly and quietly, with its network thread gone.
void TestHttpReply::quittingDuringEndlessTunnelAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, filler);
    const QUrl url(QString("https://updates.ostrel.test:%1/feed").arg(m_server->port()));
    ThreadedProxy proxy(answer, filler, tunnelProxyMs);
    QuitChild child(url, {{"https_proxy", proxy.address()}});
    QVERIFY(child.started());
    // The proxy has begun its answer.
    QVERIFY(waitUntil([&]() { return proxy.fillerBytesSent() >= filler.size(); }));
    const qint64 took = child.quit(1000);
    const QByteArray errors = child.errors();
    QVERIFY2(child.ended(), qPrintable(QString("still running after %1 ms").arg(took)));
    QVERIFY2(child.endedCleanly(), errors.constData());
    QVERIFY2(!errors.contains("QSocketNotifier"), errors.constData());
}

// A certificate file whose opening would wait for a writer holds nothing at the end either: the
// program's https request ends, and its quit waits for nothing.
void TestHttpReply::quittingWithACertificateFileThatWouldBlock()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pipe = folder.filePath("bundle.pem");
    const SilentPipe silent(pipe);
    QVERIFY(silent.isValid());
    LocalHttpsServer server(makeCertificate("Ostrel test", "IP:127.0.0.1,DNS:localhost"),
                            "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    QuitChild child(QUrl(server.url("localhost")), {{"SSL_CERT_FILE", pipe}, {"SSL_CERT_DIR", QString()}});
    QVERIFY(child.started());
    QVERIFY2(waitUntil([&]() { return child.requestFinished(); }), "the request did not end");
    const qint64 took = child.quit(500);
    const QByteArray errors = child.errors();
    QVERIFY2(child.ended(), qPrintable(QString("still running after %1 ms").arg(took)));
    QVERIFY2(child.endedCleanly(), errors.constData());
}

namespace {

// The program's own way to end, in a process of its own: one request to the address, through the
// environment's proxy, which says on the standard output when it has finished, and a quit once a
// line comes on the standard input. Once the application object has gone, so has the network
// thread: the process is down to its own.
int runQuitChild(int argc, char *argv[])
{
    int exitCode = 0;
    {
        QCoreApplication application(argc, argv);
        GLogServer::setGlobalLevelMask(programLogLevels);
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        HttpAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[2]))));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply]() {
            std::printf("finished %d\n", int(reply->error()));
            std::fflush(stdout);
        });
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
        exitCode = application.exec();
    }
    // A thread that has ended its work leaves the system's list a moment later.
    const auto count = []() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const QDeadlineTimer bound(2000);
    while (count() > 1 && !bound.hasExpired())
        QThread::usleep(200);
    const qsizetype threads = count();
    if (threads != 1) {
        QByteArray names;
        for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/self/task/" + task + "/comm");
            if (comm.open(QIODevice::ReadOnly))
                names += ' ' + comm.readAll().trimmed();
        }
        std::fprintf(stderr, "%lld threads are left:%s\n", qint64(threads), names.constData());
        return 3;
    }
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && !std::strcmp(argv[1], "--quit-child"))
        return runQuitChild(argc, argv);
    QApplication application(argc, argv);
    // As the program logs; a row that asks for tracing asks for it itself.
    GLogServer::setGlobalLevelMask(programLogLevels);
    TestHttpReply test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httpreply.moc"
