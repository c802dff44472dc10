#ifndef HTTPACCESSMANAGER_H
#define HTTPACCESSMANAGER_H

#include <QNetworkAccessManager>

// The network access manager of the online services. Every request becomes an HttpReply: one
// HTTP/1.1 exchange on a connection of its own, on this manager's thread, with no thread of the
// network layer to wait for. Addresses other than http and https are never opened; a request
// marked refused opens nothing. Each client owns its own manager.
class HttpAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit HttpAccessManager(QObject *parent = nullptr);

    // A request carrying this attribute (true) fails at once without opening its address.
    static constexpr QNetworkRequest::Attribute refusedAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 20);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

#endif
