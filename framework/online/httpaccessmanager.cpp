#include "httpaccessmanager.h"

#include "httpreply.h"

HttpAccessManager::HttpAccessManager(QObject *parent) : QNetworkAccessManager(parent)
{
}

QNetworkReply *HttpAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme();
    if (request.attribute(refusedAttribute).toBool())
        return new HttpReply(operation, request, QNetworkReply::OperationCanceledError,
                             HttpReply::tr("Operation canceled"), this);
    // A file, data or resource address would be read here, on this thread, by the toolkit.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return new HttpReply(operation, request, QNetworkReply::ProtocolUnknownError,
                             HttpReply::tr("Protocol \"%1\" is unknown").arg(scheme), this);
    if (request.url().host().isEmpty())
        return new HttpReply(operation, request, QNetworkReply::HostNotFoundError,
                             HttpReply::tr("The address names no host: %1").arg(request.url().toString()), this);
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new HttpReply(operation, request, body, this);
}
