#include "proxychoice.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace {

QString shownOf(const QString &address)
{
    const QUrl url = QUrl(address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address);
    if (url.port() < 0)
        return url.host();
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

// A proxy as libcurl reads its address: its own parser, guessing the scheme where none is
// given, and the ports its documentation gives where none is named.
QString shownOfLibraryAddress(const QByteArray &address)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.constData(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return QString();
    char *host = nullptr;
    char *port = nullptr;
    char *scheme = nullptr;
    curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
    curl_url_get(url.get(), CURLUPART_PORT, &port, 0);
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    QString shown;
    if (host && *host) {
        const QString portText = port ? QString::fromLatin1(port)
                                      : QString::fromLatin1(scheme && std::strcmp(scheme, "https") == 0 ? "443" : "1080");
        shown = QString::fromUtf8(host) + QLatin1Char(':') + portText;
    }
    curl_free(host);
    curl_free(port);
    curl_free(scheme);
    return shown;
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

// libcurl says "Uses proxy env variable <name> == '<value>'" of each variable it takes, no_proxy
// included, before it connects.
void ProxyChoice::learnFrom(const char *note, std::size_t size)
{
    static const QByteArray lead = "Uses proxy env variable ";
    if (!byLibrary || size <= std::size_t(lead.size()) || std::memcmp(note, lead.constData(), size_t(lead.size())) != 0)
        return;
    QByteArray text(note + lead.size(), qsizetype(size) - lead.size());
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    const qsizetype equals = text.indexOf(" == '");
    if (equals <= 0 || !text.endsWith('\''))
        return;
    const QByteArray name = text.left(equals);
    if (name.toLower() == "no_proxy")
        return;
    const QByteArray value = text.mid(equals + 5).chopped(1);
    shown = shownOfLibraryAddress(value);
    // An address libcurl cannot read either is named by its variable; its text may hold a password.
    if (shown.isEmpty())
        shown = QString::fromLatin1(name);
}

ProxyChoice proxyFor(const QNetworkAccessManager *manager, const QUrl &url)
{
    if (manager && manager->proxy().type() != QNetworkProxy::DefaultProxy)
        return fromQt(manager->proxy());
    if (manager && manager->proxyFactory()) {
        const QList<QNetworkProxy> proxies = manager->proxyFactory()->queryProxy(QNetworkProxyQuery(url));
        return proxies.isEmpty() ? ProxyChoice() : fromQt(proxies.first());
    }
    if (QNetworkProxyFactory::usesSystemConfiguration()) {
        ProxyChoice choice;
        choice.byLibrary = true;
        return choice;
    }
    return fromQt(QNetworkProxy::applicationProxy());
}
