#include "httpaccessmanager.h"

#include "curldriver.h"
#include "httpreply.h"
#include "truststore.h"

namespace {

QStringList &resolvedAddresses()
{
    static QStringList entries;
    return entries;
}

} // namespace

// The network thread is made with the first request and ends with the application object; so
// does the certificate store (TrustStore), which it owns.
HttpAccessManager::HttpAccessManager(QObject *parent) : QNetworkAccessManager(parent) {}

HttpAccessManager::~HttpAccessManager() = default;

void HttpAccessManager::setResolvedAddressesForTesting(const QStringList &entries)
{
    resolvedAddresses() = entries;
}

const QStringList &HttpAccessManager::resolvedAddressesForTesting()
{
    return resolvedAddresses();
}

void HttpAccessManager::setTrustedCertificatesForTesting(const QByteArray &pem)
{
    if (TrustStore *store = CurlDriver::trustStoreForTesting())
        store->setTrustedCertificatesForTesting(pem);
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
                             HttpReply::tr("The address names no host: %1")
                                     .arg(request.url().adjusted(QUrl::RemoveUserInfo).toString()),
                             this);
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new HttpReply(operation, request, body, this);
}
