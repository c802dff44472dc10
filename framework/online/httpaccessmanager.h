#ifndef HTTPACCESSMANAGER_H
#define HTTPACCESSMANAGER_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QStringList>

// The network access manager of the online services. Every request becomes an HttpReply: one
// exchange spoken by libcurl on a connection of its own, on the process's network thread, which
// nothing here waits for. Addresses other than http and https are never opened; a request
// marked refused opens nothing. Each client owns its own manager.
class HttpAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit HttpAccessManager(QObject *parent = nullptr);
    ~HttpAccessManager() override;

    // A request carrying this attribute (true) fails at once without opening its address.
    static constexpr QNetworkRequest::Attribute refusedAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 20);

    // For tests, process-wide: where host names lead ("host:port:address[,address...]", tried as
    // the system's resolver's answer would be), and the certificates (PEM) trusted in place of the
    // system's store. Empty: the system's answer and store.
    static void setResolvedAddressesForTesting(const QStringList &entries);
    static const QStringList &resolvedAddressesForTesting();
    static void setTrustedCertificatesForTesting(const QByteArray &pem);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

#endif
