#include "truststore.h"

#include "glogstream.h"

#include <QFileInfo>
#include <QMultiHash>
#include <QMutex>
#include <QMutexLocker>

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// What the certificates are read from; a change reads them again.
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

// The subject of a certificate in DER, found by stepping over the fields before it (RFC 5280
// 4.1: version, serial number, signature, issuer, validity); decoding the whole certificate
// costs a hundred times as much, most of it for the key.
X509_NAME *subjectOf(const unsigned char *der, long size)
{
    const unsigned char *at = der;
    long length = 0;
    int tag = 0;
    int kind = 0;
    const auto enter = [&](const unsigned char *end) {
        return !(ASN1_get_object(&at, &length, &tag, &kind, end - at) & 0x80) && tag == V_ASN1_SEQUENCE
                && kind == V_ASN1_UNIVERSAL;
    };
    if (!enter(der + size) || !enter(at + length))
        return nullptr;
    const unsigned char *fieldsEnd = at + length;
    const auto step = [&]() {
        const unsigned char *field = at;
        if (ASN1_get_object(&field, &length, &tag, &kind, fieldsEnd - at) & 0x80)
            return false;
        at = field + length;
        return true;
    };
    const unsigned char *first = at;
    if (ASN1_get_object(&first, &length, &tag, &kind, fieldsEnd - at) & 0x80)
        return nullptr;
    if (kind == V_ASN1_CONTEXT_SPECIFIC && tag == 0)
        at = first + length;
    for (int field = 0; field < 4; ++field) {
        if (!step())
            return nullptr;
    }
    return d2i_X509_NAME(nullptr, &at, fieldsEnd - at);
}

// One certificate of a bundle file, known by its subject until a handshake asks for that name.
struct BundleEntry
{
    std::shared_ptr<X509_NAME> subject;
    QByteArray der;
    bool trusted = false; // "TRUSTED CERTIFICATE": trust settings follow the certificate
    bool added = false;
};

X509 *decode(const QByteArray &der, bool trusted)
{
    const auto *at = reinterpret_cast<const unsigned char *>(der.constData());
    return trusted ? d2i_X509_AUX(nullptr, &at, long(der.size())) : d2i_X509(nullptr, &at, long(der.size()));
}

// The certificates of one set of sources, shared by the handshakes that began while they were
// current. The store holds what is decoded so far and looks folders up by name itself; the
// bundles' certificates join it by name as handshakes ask.
class Certificates
{
public:
    explicit Certificates(const Sources &sources);
    ~Certificates() { X509_STORE_free(m_store); }
    Certificates(const Certificates &) = delete;
    Certificates &operator=(const Certificates &) = delete;

    X509_STORE *store() const { return m_store; }
    void bringIn(const X509_NAME *name);

private:
    // The number of certificates found in the file, as the TLS library reads a bundle (PEM).
    int index(const QByteArray &path, QString *whyNot);

    X509_STORE *m_store;
    QMutex m_mutex;
    QMultiHash<unsigned long, BundleEntry> m_bundle; // by the hash of the subject, as folders name them
};

Certificates::Certificates(const Sources &sources) : m_store(X509_STORE_new())
{
    if (!m_store)
        return;
    if (!sources.testing.isEmpty()) {
        addPem(m_store, sources.testing);
        return;
    }
    const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
    if (!curl->cainfo && !curl->capath)
        X509_STORE_set_default_paths(m_store);
    QString whyNot;
    if (curl->cainfo)
        index(curl->cainfo, &whyNot);
    // As the TLS library reads them: one file, and a list of folders. Where they name the
    // system's own, those are read already.
    if (!sources.certificateFile.isEmpty() && !samePlace(sources.certificateFile, curl->cainfo)
        && index(sources.certificateFile, &whyNot) == 0)
        G_WARN("TrustStore") << "No certificate can be read from" << sources.certificateFile
                             << "(SSL_CERT_FILE):" << whyNot;
    X509_LOOKUP *folders = X509_STORE_add_lookup(m_store, X509_LOOKUP_hash_dir());
    if (!folders)
        return;
    if (curl->capath)
        X509_LOOKUP_add_dir(folders, curl->capath, X509_FILETYPE_PEM);
    for (const QByteArray &folder : sources.certificateFolders.split(':')) {
        if (!folder.isEmpty() && !samePlace(folder, curl->capath))
            X509_LOOKUP_add_dir(folders, folder.constData(), X509_FILETYPE_PEM);
    }
}

int Certificates::index(const QByteArray &path, QString *whyNot)
{
    BIO *bio = BIO_new_file(path.constData(), "r");
    if (!bio) {
        *whyNot = QString::fromLocal8Bit(std::strerror(errno));
        ERR_clear_error();
        return 0;
    }
    int count = 0;
    char *name = nullptr;
    char *header = nullptr;
    unsigned char *data = nullptr;
    long size = 0;
    while (PEM_read_bio(bio, &name, &header, &data, &size) == 1) {
        const bool trusted = std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0;
        if (trusted || std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0) {
            BundleEntry entry;
            entry.der = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
            entry.trusted = trusted;
            entry.subject.reset(subjectOf(data, size), &X509_NAME_free);
            int hashed = 0;
            const unsigned long hash = entry.subject ? X509_NAME_hash_ex(entry.subject.get(), nullptr, nullptr, &hashed) : 0;
            if (hashed) {
                m_bundle.insert(hash, entry);
                ++count;
            } else if (X509 *certificate = decode(entry.der, trusted)) {
                // A name that cannot be read on its own: the certificate is taken as a whole.
                X509_STORE_add_cert(m_store, certificate);
                X509_free(certificate);
                ++count;
            }
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    BIO_free(bio);
    ERR_clear_error();
    if (count == 0)
        *whyNot = QStringLiteral("it holds no certificate in PEM");
    return count;
}

void Certificates::bringIn(const X509_NAME *name)
{
    int hashed = 0;
    const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &hashed);
    if (!hashed)
        return;
    QMutexLocker lock(&m_mutex);
    for (auto [entry, end] = m_bundle.equal_range(hash); entry != end; ++entry) {
        if (entry->added || X509_NAME_cmp(entry->subject.get(), name) != 0)
            continue;
        entry->added = true;
        if (X509 *certificate = decode(entry->der, entry->trusted)) {
            X509_STORE_add_cert(m_store, certificate);
            X509_free(certificate);
        }
        entry->der.clear();
    }
}

struct Shared
{
    QMutex mutex;
    QByteArray testing;
    Sources sources;
    std::shared_ptr<Certificates> certificates;
};

// Never destroyed: a handshake on the network thread may still reach it while the process ends.
Shared &shared()
{
    static Shared *const instance = new Shared;
    return *instance;
}

void releaseShared(void *, void *held, CRYPTO_EX_DATA *, int, long, void *)
{
    delete static_cast<std::shared_ptr<Certificates> *>(held);
}

// Where a handshake's store keeps the certificates it shares; they go with the store.
int sharedIndex()
{
    static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, &releaseShared);
    return index;
}

Certificates *certificatesOf(X509_STORE_CTX *context)
{
    const auto *held = static_cast<std::shared_ptr<Certificates> *>(
            X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(context), sharedIndex()));
    return held ? held->get() : nullptr;
}

// A look into the shared store that judges as the handshake does (its time, its flags).
X509_STORE_CTX *sharedContext(X509_STORE_CTX *handshake, const Certificates &certificates)
{
    X509_STORE_CTX *context = X509_STORE_CTX_new();
    if (!context || X509_STORE_CTX_init(context, certificates.store(), nullptr, nullptr) != 1) {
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
    Certificates *certificates = certificatesOf(handshake);
    if (!certificates)
        return 0;
    certificates->bringIn(X509_get_issuer_name(certificate));
    X509_STORE_CTX *context = sharedContext(handshake, *certificates);
    if (!context)
        return -1;
    const int found = X509_STORE_CTX_get1_issuer(issuer, context, certificate);
    X509_STORE_CTX_free(context);
    return found;
}

STACK_OF(X509) *certificatesNamed(X509_STORE_CTX *handshake, const X509_NAME *name)
{
    Certificates *certificates = certificatesOf(handshake);
    if (!certificates)
        return nullptr;
    certificates->bringIn(name);
    X509_STORE_CTX *context = sharedContext(handshake, *certificates);
    if (!context)
        return nullptr;
    STACK_OF(X509) *found = X509_STORE_CTX_get1_certs(context, name);
    X509_STORE_CTX_free(context);
    return found;
}

} // namespace

X509_STORE *TrustStore::forOneHandshake()
{
    std::shared_ptr<Certificates> certificates;
    {
        Shared &state = shared();
        QMutexLocker lock(&state.mutex);
        const Sources sources{qgetenv("SSL_CERT_FILE"), qgetenv("SSL_CERT_DIR"), state.testing};
        if (!state.certificates || !(sources == state.sources)) {
            auto made = std::make_shared<Certificates>(sources);
            if (!made->store())
                return nullptr;
            state.certificates = std::move(made);
            state.sources = sources;
        }
        certificates = state.certificates;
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
    Shared &state = shared();
    QMutexLocker lock(&state.mutex);
    state.testing = pem;
}
