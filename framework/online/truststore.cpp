#include "truststore.h"

#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

// What the store is made of; a change makes a new one.
struct Sources
{
    QByteArray certificateFile;
    QByteArray certificateFolders;
    QByteArray testing;

    bool operator==(const Sources &other) const
    {
        return certificateFile == other.certificateFile && certificateFolders == other.certificateFolders
                && testing == other.testing;
    }
};

struct Shared
{
    QMutex mutex;
    QByteArray testing;
    Sources sources;
    X509_STORE *store = nullptr;
};

Shared &shared()
{
    static Shared instance;
    return instance;
}

bool addPem(X509_STORE *store, const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    bool added = false;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        added = X509_STORE_add_cert(store, certificate) == 1 || added;
        X509_free(certificate);
    }
    BIO_free(bio);
    return added;
}

bool samePlace(const QByteArray &one, const char *other)
{
    return other && QFileInfo(QString::fromLocal8Bit(one)).canonicalFilePath()
            == QFileInfo(QString::fromLocal8Bit(other)).canonicalFilePath();
}

// The folder libcurl was built to trust (the system's), else its bundle, else the TLS library's
// own places. True when it is the folder: the system's bundle holds the same certificates then.
bool addSystemStore(X509_STORE *store)
{
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    if (curl->capath && X509_STORE_load_path(store, curl->capath) == 1)
        return true;
    if (!curl->cainfo || X509_STORE_load_file(store, curl->cainfo) != 1)
        X509_STORE_set_default_paths(store);
    return false;
}

X509_STORE *makeStore(const Sources &sources)
{
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    if (!sources.testing.isEmpty()) {
        addPem(store, sources.testing);
        return store;
    }
    const bool systemFolder = addSystemStore(store);
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    // As the TLS library reads them: a list of folders, and one file, which is read whole. Where
    // they name the system's own folder or bundle (as many systems set them), the folder above
    // has their certificates already.
    for (const QByteArray &folder : sources.certificateFolders.split(':')) {
        if (!folder.isEmpty() && !samePlace(folder, curl->capath))
            X509_STORE_load_path(store, folder.constData());
    }
    if (!sources.certificateFile.isEmpty() && !(systemFolder && samePlace(sources.certificateFile, curl->cainfo)))
        X509_STORE_load_file(store, sources.certificateFile.constData());
    return store;
}

} // namespace

X509_STORE *TrustStore::current()
{
    Shared &state = shared();
    QMutexLocker lock(&state.mutex);
    const Sources sources{qgetenv("SSL_CERT_FILE"), qgetenv("SSL_CERT_DIR"), state.testing};
    if (!state.store || !(sources == state.sources)) {
        X509_STORE *made = makeStore(sources);
        if (!made)
            return nullptr;
        if (state.store)
            X509_STORE_free(state.store);
        state.store = made;
        state.sources = sources;
    }
    X509_STORE_up_ref(state.store);
    return state.store;
}

void TrustStore::setTrustedCertificatesForTesting(const QByteArray &pem)
{
    Shared &state = shared();
    QMutexLocker lock(&state.mutex);
    state.testing = pem;
}
