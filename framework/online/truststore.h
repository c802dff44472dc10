#ifndef TRUSTSTORE_H
#define TRUSTSTORE_H

#include <QByteArray>
#include <QMutex>

#include <memory>

typedef struct x509_store_st X509_STORE;

// The certificates an https answer is checked against: the system's, as libcurl was built to
// read them (its bundle and its folder), and the file and folders that SSL_CERT_FILE and
// SSL_CERT_DIR name, found by the TLS library's own lookups (a bundle read whole, a folder looked
// up by name as handshakes ask). They are read once, and again only when those variables change,
// and shared by every handshake: each gets a store of its own, which libcurl may set up as it
// likes, that finds its certificates among the shared ones. Owned by the network thread's driver
// (CurlDriver) and freed with it; its functions may be called from any thread.
class TrustStore
{
public:
    TrustStore();
    ~TrustStore();
    TrustStore(const TrustStore &) = delete;
    TrustStore &operator=(const TrustStore &) = delete;

    // A new store for one handshake, which the caller owns (SSL_CTX_set_cert_store takes it);
    // nullptr when none could be made.
    X509_STORE *forOneHandshake();

    // For tests: these certificates (PEM) are trusted in place of everything else. Empty: the
    // certificates above.
    void setTrustedCertificatesForTesting(const QByteArray &pem);

    class Certificates;

private:
    struct Sources
    {
        QByteArray certificateFile;
        QByteArray certificateFolders;
        QByteArray testing;

        bool operator==(const Sources &other) const;
    };

    QMutex m_mutex;
    QByteArray m_testing;
    Sources m_sources;
    std::shared_ptr<Certificates> m_certificates;
};

#endif
