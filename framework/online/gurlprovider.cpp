/*
 * Builds each address afresh from a base address, the application name and the current answers of
 * GApplicationHooks, so links follow a change of language or project. Download, documentation,
 * support, tutorial and share links go through redirectUrl, which names a target for the web
 * service to resolve; feedback, news and update checks have paths of their own. The licence and
 * acknowledgements are local files. The bases are read through their virtual getters, so a
 * subclass that overrides one changes every address built on it.
 */
#include "gurlprovider.h"

#include "gapplicationhooks.h"
#include "onlinebuildsettings.h"
#include "systeminquiry.h"

#include <QCoreApplication>
#include <QUrlQuery>

GUrlProvider::GUrlProvider(const QString &applicationName)
    : GUrlProvider(applicationName, OnlineBuildSettings::webBaseUrl(),
                   OnlineBuildSettings::updateBaseUrl())
{
}

// The base addresses must not end in a slash, because the paths appended to them begin with one.
GUrlProvider::GUrlProvider(const QString &applicationName, const QString &webBaseUrl,
                           const QString &updateBaseUrl)
    : m_applicationName(applicationName), m_webBaseUrl(webBaseUrl), m_updateBaseUrl(updateBaseUrl)
{
}

GUrlProvider::~GUrlProvider() = default;

// For target "download", application "Demo" and language "de" the query is
// s=download&p=Demo&utm_source=Demo&lang=de. Extra items follow in key order; they are appended,
// so one named "lang" would be a second item and not a replacement.
QUrl GUrlProvider::redirectUrl(const QString &target, const QMap<QString, QString> &extraItems) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("s"), target);
    addCommonQueryItems(query);
    for (auto it = extraItems.cbegin(); it != extraItems.cend(); ++it)
        query.addQueryItem(it.key(), it.value());
    QUrl url(webBaseUrl() + QStringLiteral("/api/redirect"));
    url.setQuery(query);
    return url;
}

QUrl GUrlProvider::downloadUrl() const
{
    return redirectUrl(QStringLiteral("download"), {});
}

QUrl GUrlProvider::feedbackUrl() const
{
    QUrlQuery query;
    addCommonQueryItems(query);
    QUrl url(webBaseUrl() + QStringLiteral("/api/feedback"));
    url.setQuery(query);
    return url;
}

QUrl GUrlProvider::updateCheckUrl(bool beta) const
{
    // This query has its own item names and does not take the common items.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QCoreApplication::applicationVersion());
    query.addQueryItem(QStringLiteral("b"), beta ? QStringLiteral("yes") : QStringLiteral("no"));
    query.addQueryItem(QStringLiteral("o"), platformName());
    query.addQueryItem(QStringLiteral("ov"), SystemInquiry::instance()->osVersion());
    query.addQueryItem(QStringLiteral("lang"), GApplicationHooks::instance().currentLanguageCode());
    // Both places are filled in one pass, so a "%2F" within the base address is not mistaken for
    // the second one. The name is lower-cased for the path only: "Demo" gives
    // /releases/demo/updatecheck.php.
    QUrl url(QStringLiteral("%1/releases/%2/updatecheck.php")
                     .arg(updateBaseUrl(), m_applicationName.toLower()));
    url.setQuery(query);
    return url;
}

QUrl GUrlProvider::documentationUrl() const
{
    QMap<QString, QString> extra;
    addExporterQueryItem(extra, QString());
    return redirectUrl(QStringLiteral("documentation"), extra);
}

QUrl GUrlProvider::supportUrl() const
{
    QMap<QString, QString> extra;
    addExporterQueryItem(extra, QString());
    return redirectUrl(QStringLiteral("support"), extra);
}

QUrl GUrlProvider::tutorialsUrl(bool gettingStarted, const QString &exporterName) const
{
    QMap<QString, QString> extra;
    addExporterQueryItem(extra, exporterName);
    return redirectUrl(gettingStarted ? QStringLiteral("getting-started") : QStringLiteral("tutorials"),
                       extra);
}

QUrl GUrlProvider::shareUrl(const QString &service) const
{
    QMap<QString, QString> extra;
    extra.insert(QStringLiteral("service"), service);
    addExporterQueryItem(extra, QString());
    return redirectUrl(QStringLiteral("share"), extra);
}

QUrl GUrlProvider::newsFeedUrl(const QString &exporterName, int interfaceVersion) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), QCoreApplication::applicationVersion());
    // Sent as given, even when empty: unlike the redirect links, this one does not fall back to
    // the active project's exporter.
    query.addQueryItem(QStringLiteral("exporter"), exporterName);
    query.addQueryItem(QStringLiteral("lang"), GApplicationHooks::instance().currentLanguageCode());
    query.addQueryItem(QStringLiteral("api"), QString::number(interfaceVersion));
    QUrl url(QStringLiteral("%1/api/%2/news").arg(webBaseUrl(), m_applicationName.toLower()));
    url.setQuery(query);
    return url;
}

QUrl GUrlProvider::licenseAgreementUrl() const
{
    const GApplicationHooks &hooks = GApplicationHooks::instance();
    const QString path = hooks.currentResourcesDir().absoluteFilePath(
            QStringLiteral("documents/LicenseAgreement.html"));
    // The hook needs the full path, since its default looks for the translated file next to this
    // one, such as LicenseAgreement.de.html, and otherwise returns the path unchanged.
    return QUrl::fromLocalFile(hooks.localizedFile(path));
}

QUrl GUrlProvider::acknowledgementsUrl() const
{
    return QUrl::fromLocalFile(GApplicationHooks::instance().currentResourcesDir().absoluteFilePath(
            QStringLiteral("documents/Acknowledgements.html")));
}

QString GUrlProvider::updateBaseUrl() const
{
    return m_updateBaseUrl;
}

QString GUrlProvider::webBaseUrl() const
{
    return m_webBaseUrl;
}

void GUrlProvider::addCommonQueryItems(QUrlQuery &query) const
{
    query.addQueryItem(QStringLiteral("p"), m_applicationName);
    query.addQueryItem(QStringLiteral("utm_source"), m_applicationName);
    query.addQueryItem(QStringLiteral("lang"), GApplicationHooks::instance().currentLanguageCode());
}

void GUrlProvider::addExporterQueryItem(QMap<QString, QString> &extraItems,
                                        const QString &exporterName) const
{
    const QString name = exporterName.isEmpty()
            ? GApplicationHooks::instance().currentExporterName() : exporterName;
    // With no name from either source the item is left out, not sent empty. An "exporter" entry
    // already in the map is replaced.
    if (!name.isEmpty())
        extraItems.insert(QStringLiteral("exporter"), name);
}

QString GUrlProvider::platformName()
{
    return QStringLiteral("linux");
}
