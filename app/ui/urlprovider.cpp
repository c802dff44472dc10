/*
 * Turns an exporter's name into a link through the base class's redirectUrl, passing one item.
 */
#include "urlprovider.h"

UrlProvider::UrlProvider(const QString &applicationName)
    : GUrlProvider(applicationName)
{
}

QUrl UrlProvider::loaderCodeUrl(const QString &exporterName) const
{
    QMap<QString, QString> items;
    items.insert(QStringLiteral("exporter"), exporterName);
    return redirectUrl(QStringLiteral("get-loader"), items);
}
