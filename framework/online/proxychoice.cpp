#include "proxychoice.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace {

QByteArray variable(const QByteArray &name)
{
    QByteArray value = qgetenv(name.constData());
    if (value.isNull())
        value = qgetenv(name.toUpper().constData());
    return value;
}

// no_proxy as libcurl reads it: "*", or names that match the host or a domain above it, and
// addresses, with a prefix length where given, that hold the host's address.
bool excluded(const QString &host, const QByteArray &list)
{
    const QString name = host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host;
    const QHostAddress address(name);
    for (QByteArray entry : list.simplified().replace(' ', ',').split(',')) {
        if (entry.isEmpty())
            continue;
        if (entry == "*")
            return true;
        if (!address.isNull()) {
            QString text = QString::fromLatin1(entry);
            if (text.startsWith(QLatin1Char('[')))
                text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            if (!text.contains(QLatin1Char('/')))
                text += QStringLiteral("/%1").arg(address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
            const auto subnet = QHostAddress::parseSubnet(text);
            if (subnet.second >= 0 && address.isInSubnet(subnet))
                return true;
            continue;
        }
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        const QString domain = QString::fromLatin1(entry);
        if (name.compare(domain, Qt::CaseInsensitive) == 0
            || name.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString shownOf(const QString &address)
{
    const QUrl url = QUrl(address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address);
    if (url.port() < 0)
        return url.host();
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

ProxyChoice fromEnvironment(const QUrl &url)
{
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    // Never HTTP_PROXY: a CGI program's environment takes it from a request's Proxy field.
    QByteArray address = scheme == "http" ? qgetenv("http_proxy") : variable(scheme + "_proxy");
    if (address.isNull())
        address = variable("all_proxy");
    if (address.isEmpty() || excluded(url.host(), variable("no_proxy")))
        return {};
    ProxyChoice choice;
    choice.address = QString::fromLocal8Bit(address);
    choice.shown = shownOf(choice.address);
    return choice;
}

ProxyChoice fromQt(const QNetworkProxy &proxy)
{
    ProxyChoice choice;
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = QStringLiteral("http");
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = QStringLiteral("socks5h");
        break;
    default:
        return choice;
    }
    QUrl address;
    address.setScheme(scheme);
    address.setHost(proxy.hostName());
    address.setPort(proxy.port());
    choice.address = QString::fromLatin1(address.toEncoded());
    choice.user = proxy.user();
    choice.password = proxy.password();
    choice.shown = shownOf(choice.address);
    return choice;
}

} // namespace

ProxyChoice proxyFor(const QNetworkAccessManager *manager, const QUrl &url)
{
    if (manager && manager->proxy().type() != QNetworkProxy::DefaultProxy)
        return fromQt(manager->proxy());
    if (manager && manager->proxyFactory()) {
        const QList<QNetworkProxy> proxies = manager->proxyFactory()->queryProxy(QNetworkProxyQuery(url));
        return proxies.isEmpty() ? ProxyChoice() : fromQt(proxies.first());
    }
    if (QNetworkProxyFactory::usesSystemConfiguration())
        return fromEnvironment(url);
    return fromQt(QNetworkProxy::applicationProxy());
}
