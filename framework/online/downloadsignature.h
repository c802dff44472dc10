#ifndef DOWNLOADSIGNATURE_H
#define DOWNLOADSIGNATURE_H

#include <QByteArray>
#include <QString>

// The Ed25519 check of downloaded installers, on keys and signatures as Base64 text. Keys and
// signatures of the wrong length throw Error; a signature that does not match is just false.

bool verifySignature(const QByteArray &data, const QString &publicKey, const QString &signature);
QString signMessage(const QByteArray &message, const QString &publicKey, const QString &privateKey);
void createSignatureKeyPair(QString &publicKey, QString &privateKey);

#endif
