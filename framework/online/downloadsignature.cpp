/*
 * Puts Base64 text and Error exceptions around the raw Ed25519 functions. One-shot checking runs
 * through the same SignatureVerifier that takes a download piece by piece: the constructor decodes
 * the key and signature and starts the hash, add feeds it in order, and verify gives the answer.
 * Signing and key creation decode or encode at the edges and leave the arithmetic to the functions
 * they call.
 */
#include "downloadsignature.h"

#include "ed25519.h"
#include "error.h"

#include <QCoreApplication>

namespace {

// Characters outside the Base64 alphabet (line breaks, blanks) are skipped.
QByteArray decode(const QString &text)
{
    // Nothing fails here: text that lost characters decodes to fewer bytes, and the length tests
    // of the callers catch it.
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace

bool verifySignature(const QByteArray &data, const QString &publicKey, const QString &signature)
{
    SignatureVerifier verifier(publicKey, signature);
    verifier.add(data.constData(), data.size());
    return verifier.verify();
}

SignatureVerifier::SignatureVerifier(const QString &publicKey, const QString &signature)
    : m_publicKey(decode(publicKey)), m_signature(decode(signature))
{
    // Data hashed under a key or signature of the wrong length is never looked at: verify throws.
    const QByteArray key = m_publicKey.leftJustified(32, '\0', true);
    // Padded or cut to exactly 64 bytes, because start copies a fixed size and would read past the
    // end of a shorter array.
    const QByteArray signatureBytes = m_signature.leftJustified(64, '\0', true);
    m_verifier.start(reinterpret_cast<const unsigned char *>(signatureBytes.constData()),
                     reinterpret_cast<const unsigned char *>(key.constData()));
}

void SignatureVerifier::add(const char *data, qint64 count)
{
    m_verifier.add(reinterpret_cast<const unsigned char *>(data), size_t(count));
}

bool SignatureVerifier::verify()
{
    // The lengths tested are those of the decoded originals, not of the padded copies the hash was
    // started with.
    if (m_publicKey.size() != 32)
        throw Error(QCoreApplication::translate("DownloadSignature", "Public key has invalid length"));
    if (m_signature.size() != 64)
        throw Error(QCoreApplication::translate("DownloadSignature", "Signature has invalid length"));
    return m_verifier.finish() == 1;
}

QString signMessage(const QByteArray &message, const QString &publicKey, const QString &privateKey)
{
    const QByteArray key = decode(publicKey);
    const QByteArray secret = decode(privateKey);
    if (key.size() != 32)
        throw Error(QCoreApplication::translate("DownloadSignature", "Public key has invalid length"));
    // The 64 bytes are those deriveEd25519KeyPair writes, not the 32-byte seed.
    if (secret.size() != 64)
        throw Error(QCoreApplication::translate("DownloadSignature", "Private key has invalid length"));
    unsigned char signature[64];
    signEd25519(signature, reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                reinterpret_cast<const unsigned char *>(key.constData()),
                reinterpret_cast<const unsigned char *>(secret.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(signature), 64).toBase64());
}

void createSignatureKeyPair(QString &publicKey, QString &privateKey)
{
    unsigned char seed[32];
    if (generateEd25519Seed(seed) != 0)
        throw Error(QCoreApplication::translate("DownloadSignature", "Failed to create ED25529 seed."));
    unsigned char key[32];
    unsigned char secret[64];
    deriveEd25519KeyPair(key, secret, seed);
    // The caller's strings are set only now, so a failed seed leaves both as they were.
    publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(key), 32).toBase64());
    privateKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(secret), 64).toBase64());
}
