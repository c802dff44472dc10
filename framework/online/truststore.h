#ifndef TRUSTSTORE_H
#define TRUSTSTORE_H

#include <QByteArray>

typedef struct x509_store_st X509_STORE;

// The certificates an https answer is checked against, shared by every transfer of the process:
// the system's folder of certificates, and the file and folders that SSL_CERT_FILE and
// SSL_CERT_DIR name. A folder is looked up by name during a handshake, so only the certificates
// a handshake needs are read, once each; the store is made again only when the variables change.
class TrustStore
{
public:
    // A reference the caller releases with X509_STORE_free; nullptr when none could be made.
    static X509_STORE *current();

    // For tests, process-wide: these certificates (PEM) are trusted in place of everything else.
    // Empty: the store above.
    static void setTrustedCertificatesForTesting(const QByteArray &pem);
};

#endif
