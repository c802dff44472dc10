#include "truststore.h"

#include "glogstream.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool addPem(X509_STORE *store, const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    bool added = false;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        added = X509_STORE_add_cert(store, certificate) == 1 || added;
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();
    return added;
}

bool samePlace(const QByteArray &one, const char *other)
{
    return other && QFileInfo(QString::fromLocal8Bit(one)).canonicalFilePath()
            == QFileInfo(QString::fromLocal8Bit(other)).canonicalFilePath();
}

// A bundle, read whole by the TLS library as it reads any file of certificates (its
// certificates and revocation lists, as X509_LOOKUP_file loads them). It is opened without
// waiting and read only when it is a regular file: the open of a FIFO or a device waits for a
// writer that may never come. Its bytes come through that descriptor, so what is read is what
// was looked at, with or without /proc.
bool loadBundle(X509_STORE *store, const QByteArray &path, QString *whyNot)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *whyNot = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status = {};
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    int loaded = 0;
    if (regular) {
        // Read whole first: the TLS library reads a descriptor's lines a byte at a time.
        QByteArray text;
        text.reserve(qsizetype(status.st_size));
        char piece[65536];
        for (;;) {
            const ssize_t got = ::read(descriptor, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(piece, qsizetype(got));
        }
        BIO *bio = BIO_new_mem_buf(text.constData(), int(text.size()));
        STACK_OF(X509_INFO) *infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
        for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
            const X509_INFO *info = sk_X509_INFO_value(infos, i);
            if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1)
                ++loaded;
            if (info->crl && X509_STORE_add_crl(store, info->crl) == 1)
                ++loaded;
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        BIO_free(bio);
        ERR_clear_error();
    }
    ::close(descriptor);
    if (!regular)
        *whyNot = QStringLiteral("it is not a regular file");
    else if (loaded <= 0)
        *whyNot = QStringLiteral("it holds no certificate in PEM");
    return loaded > 0;
}

void releaseShared(void *, void *held, CRYPTO_EX_DATA *, int, long, void *)
{
    delete static_cast<std::shared_ptr<TrustStore::Certificates> *>(held);
}

// Where a handshake's store keeps the certificates it shares; they go with the store.
int sharedIndex()
{
    static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, &releaseShared);
    return index;
}

} // namespace

// The certificates of one set of sources, shared by the handshakes that began while they were
// current: a store that holds the bundles' certificates and looks folders up by name itself.
class TrustStore::Certificates
{
public:
    explicit Certificates(const Sources &sources);
    ~Certificates() { X509_STORE_free(m_store); }
    Certificates(const Certificates &) = delete;
    Certificates &operator=(const Certificates &) = delete;

    X509_STORE *store() const { return m_store; }

private:
    X509_STORE *m_store;
};

// As libcurl reads the system's certificates (its bundle, then its folder), with what the
// variables name after them; where libcurl names neither, the TLS library's own places.
TrustStore::Certificates::Certificates(const Sources &sources) : m_store(X509_STORE_new())
{
    if (!m_store)
        return;
    if (!sources.testing.isEmpty()) {
        addPem(m_store, sources.testing);
        return;
    }
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    const bool libraryPlaces = curl->cainfo || curl->capath;
    const char *systemBundle = libraryPlaces ? curl->cainfo : X509_get_default_cert_file();
    const char *systemFolder = libraryPlaces ? curl->capath : X509_get_default_cert_dir();
    QString whyNot;
    if (systemBundle && !loadBundle(m_store, systemBundle, &whyNot))
        G_WARN("TrustStore") << "No certificate can be read from" << QByteArray(systemBundle) << ":" << whyNot;
    if (!sources.certificateFile.isEmpty() && !samePlace(sources.certificateFile, systemBundle)
        && !loadBundle(m_store, sources.certificateFile, &whyNot))
        G_WARN("TrustStore") << "No certificate can be read from" << sources.certificateFile
                             << "(SSL_CERT_FILE):" << whyNot;
    X509_LOOKUP *folders = X509_STORE_add_lookup(m_store, X509_LOOKUP_hash_dir());
    if (!folders)
        return;
    if (systemFolder)
        X509_LOOKUP_add_dir(folders, systemFolder, X509_FILETYPE_PEM);
    for (const QByteArray &folder : sources.certificateFolders.split(':')) {
        if (!folder.isEmpty() && !samePlace(folder, systemFolder))
            X509_LOOKUP_add_dir(folders, folder.constData(), X509_FILETYPE_PEM);
    }
    ERR_clear_error();
}

bool TrustStore::Sources::operator==(const Sources &other) const
{
    return certificateFile == other.certificateFile && certificateFolders == other.certificateFolders
            && testing == other.testing;
}

namespace {

TrustStore::Certificates *certificatesOf(X509_STORE_CTX *context)
{
    const auto *held = static_cast<std::shared_ptr<TrustStore::Certificates> *>(
            X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(context), sharedIndex()));
    return held ? held->get() : nullptr;
}

// A look into the shared store that judges as the handshake does (its time, its flags).
X509_STORE_CTX *sharedContext(X509_STORE_CTX *handshake)
{
    const TrustStore::Certificates *certificates = certificatesOf(handshake);
    if (!certificates)
        return nullptr;
    X509_STORE_CTX *context = X509_STORE_CTX_new();
    if (!context || X509_STORE_CTX_init(context, certificates->store(), nullptr, nullptr) != 1) {
        X509_STORE_CTX_free(context);
        return nullptr;
    }
    X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(context), X509_STORE_CTX_get0_param(handshake));
    return context;
}

// The two ways a verification asks its store for certificates: the issuer of one, and all of
// one name. Both are answered by the TLS library's own code, over the shared store.
int issuerOf(X509 **issuer, X509_STORE_CTX *handshake, X509 *certificate)
{
    X509_STORE_CTX *context = sharedContext(handshake);
    if (!context)
        return 0;
    const int found = X509_STORE_CTX_get1_issuer(issuer, context, certificate);
    X509_STORE_CTX_free(context);
    return found;
}

STACK_OF(X509) *certificatesNamed(X509_STORE_CTX *handshake, const X509_NAME *name)
{
    X509_STORE_CTX *context = sharedContext(handshake);
    if (!context)
        return nullptr;
    STACK_OF(X509) *found = X509_STORE_CTX_get1_certs(context, name);
    X509_STORE_CTX_free(context);
    return found;
}

} // namespace

TrustStore::TrustStore() = default;

TrustStore::~TrustStore() = default;

X509_STORE *TrustStore::forOneHandshake()
{
    std::shared_ptr<Certificates> certificates;
    {
        QMutexLocker lock(&m_mutex);
        const Sources sources{qgetenv("SSL_CERT_FILE"), qgetenv("SSL_CERT_DIR"), m_testing};
        if (!m_certificates || !(sources == m_sources)) {
            auto made = std::make_shared<Certificates>(sources);
            if (!made->store())
                return nullptr;
            m_certificates = std::move(made);
            m_sources = sources;
        }
        certificates = m_certificates;
    }
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    auto *held = new std::shared_ptr<Certificates>(std::move(certificates));
    if (X509_STORE_set_ex_data(store, sharedIndex(), held) != 1) {
        delete held;
        X509_STORE_free(store);
        return nullptr;
    }
    X509_STORE_set_get_issuer(store, &issuerOf);
    X509_STORE_set_lookup_certs(store, &certificatesNamed);
    return store;
}

void TrustStore::setTrustedCertificatesForTesting(const QByteArray &pem)
{
    QMutexLocker lock(&m_mutex);
    m_testing = pem;
}
