#ifndef DOWNLOADSIGNATURE_H
#define DOWNLOADSIGNATURE_H

#include "ed25519.h"

#include <QByteArray>
#include <QString>

// The Ed25519 check of downloaded installers, on keys and signatures as Base64 text. Keys and
// signatures of the wrong length throw Error; a signature that does not match is just false.

bool verifySignature(const QByteArray &data, const QString &publicKey, const QString &signature);
QString signMessage(const QByteArray &message, const QString &publicKey, const QString &privateKey);
void createSignatureKeyPair(QString &publicKey, QString &privateKey);

// verifySignature over data that arrives in pieces, so a download is checked as it is written
// and never held whole. The key and signature lengths are tested, and throw, when the answer is
// asked for, as verifySignature does.
class SignatureVerifier
{
public:
    SignatureVerifier(const QString &publicKey, const QString &signature);

    void add(const char *data, qint64 count);
    bool verify();

private:
    QByteArray m_publicKey;
    QByteArray m_signature;
    Ed25519Verifier m_verifier;
};

#endif
