#ifndef TRUSTSTORE_H
#define TRUSTSTORE_H

#include <QByteArray>

typedef struct x509_store_st X509_STORE;

// The certificates an https answer is checked against: the system's, as libcurl was built to
// read them (its bundle and its folder), and the file and folders that SSL_CERT_FILE and
// SSL_CERT_DIR name. They are read once per process, and again only when those variables change,
// and shared by every handshake on any thread: each handshake gets a store of its own, which
// libcurl may set up as it likes, that finds its certificates among the shared ones. A folder is
// looked up by name and a bundle through an index of its names, so only the certificates that
// handshakes ask for are decoded, once each.
class TrustStore
{
public:
    // A new store for one handshake, which the caller owns (SSL_CTX_set_cert_store takes it);
    // nullptr when none could be made.
    static X509_STORE *forOneHandshake();

    // For tests, process-wide: these certificates (PEM) are trusted in place of everything else.
    // Empty: the certificates above.
    static void setTrustedCertificatesForTesting(const QByteArray &pem);
};

#endif
