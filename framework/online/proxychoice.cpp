#include "proxychoice.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

QString shownOf(const QString &address)
{
    const QUrl url = QUrl(address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address);
    if (url.port() < 0)
        return url.host();
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

// A proxy as libcurl reads its address: its own parser, guessing the scheme where none is
// given, and the ports its documentation gives where none is named. Empty when libcurl cannot
// read it either.
QString shownOfLibraryAddress(const QByteArray &address, bool *secure)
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
    *secure = scheme && std::strcmp(scheme, "https") == 0;
    QString shown;
    if (host && *host) {
        const QString portText = port ? QString::fromLatin1(port) : QString::fromLatin1(*secure ? "443" : "1080");
        shown = QString::fromUtf8(host) + QLatin1Char(':') + portText;
    }
    curl_free(host);
    curl_free(port);
    curl_free(scheme);
    return shown;
}

// The variable libcurl reads the proxy of a scheme from, and its value: <scheme>_proxy, its
// upper case unless that is HTTP_PROXY (which a CGI program's environment takes from a request's
// Proxy field), then all_proxy and ALL_PROXY. An empty variable counts as unset.
QPair<QByteArray, QByteArray> environmentProxy(const QString &scheme)
{
    const QByteArray own = scheme.toLower().toLatin1() + "_proxy";
    QList<QByteArray> names{own};
    if (own != "http_proxy")
        names.append(own.toUpper());
    names += {"all_proxy", "ALL_PROXY"};
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray value = qgetenv(name.constData());
        if (!value.isEmpty())
            return {name, value};
    }
    return {};
}

int refuseLookup(void *, void *, void *)
{
    return 1;
}

// libcurl's own answer, with the environment as it is now: the first name it looks up is the
// proxy's when it takes one, and the refused lookup fails the transfer with an error that says
// whose name it was.
bool libraryTakesProxy(const QUrl &url)
{
    CURL *probe = curl_easy_init();
    if (!probe)
        return false;
    const QByteArray address = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    curl_easy_setopt(probe, CURLOPT_URL, address.constData());
    curl_easy_setopt(probe, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe, CURLOPT_RESOLVER_START_FUNCTION, &refuseLookup);
    const CURLcode result = curl_easy_perform(probe);
    curl_easy_cleanup(probe);
    return result == CURLE_COULDNT_RESOLVE_PROXY;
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

ProxyChoice libraryChoiceFor(const QUrl &url)
{
    ProxyChoice choice;
    choice.byLibrary = true;
    if (!libraryTakesProxy(url))
        return choice;
    const auto [name, value] = environmentProxy(url.scheme());
    choice.shown = shownOfLibraryAddress(value, &choice.secure);
    // An address libcurl cannot read either is named by its variable; its text may hold a password.
    if (choice.shown.isEmpty())
        choice.shown = QString::fromLatin1(name.isEmpty() ? url.scheme().toLatin1() + "_proxy" : name);
    return choice;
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
