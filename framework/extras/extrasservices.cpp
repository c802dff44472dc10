/*
 * Forwards link, statistics and ignore-list calls to the services present in this build, and falls
 * back to an empty link, no action or a local list. Headers are tested for at compile time, while
 * the catalogue's methods are detected by templates. Links also need a GApplicationAddons instance
 * at run time. The local ignore list keeps permanent ids in GSettings and temporary ones in
 * memory, and a lookup consults both. Links from web content pass a scheme check before the
 * desktop gets them.
 */
#include "extrasservices.h"

#include "gapplicationaddons.h"
#include "glogstream.h"
#include "gsettings.h"
#include "gurlprovider.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QMap>
#include <QSet>

#include <type_traits>
#include <utility>

#if __has_include("metrics.h")
#include "metrics.h"
#define OSTREL_EXTRAS_HAVE_METRICS 1
#endif
#if __has_include("gglobalignorelist.h")
#include "gglobalignorelist.h"
#define OSTREL_EXTRAS_HAVE_IGNORE_LIST 1
#endif

namespace {

// The catalogue's redirect and news links belong to the online services; a tree without them
// yields empty links.
template <class Provider, class = void>
struct HasRedirectUrl : std::false_type
{
};
// Chosen when the call inside decltype compiles for a const Provider; otherwise substitution fails
// quietly and the false_type above is used. The argument types must match the call in
// redirectLink.
template <class Provider>
struct HasRedirectUrl<Provider, std::void_t<decltype(std::declval<const Provider &>().redirectUrl(
                                        QString(), QMap<QString, QString>()))>> : std::true_type
{
};
template <class Provider, class = void>
struct HasNewsFeedUrl : std::false_type
{
};
template <class Provider>
struct HasNewsFeedUrl<Provider, std::void_t<decltype(std::declval<const Provider &>().newsFeedUrl(QString(), 0))>>
    : std::true_type
{
};

template <class Provider>
QUrl redirectLink(const Provider &provider, const QString &target)
{
    // Drops the call when the method is absent. This works only because Provider is a template
    // parameter; in an ordinary function the missing member would not compile.
    if constexpr (HasRedirectUrl<Provider>::value)
        return provider.redirectUrl(target, QMap<QString, QString>());
    Q_UNUSED(provider)
    Q_UNUSED(target)
    return QUrl();
}

template <class Provider>
QUrl newsLink(const Provider &provider, const QString &exporterName, int interfaceVersion)
{
    if constexpr (HasNewsFeedUrl<Provider>::value)
        return provider.newsFeedUrl(exporterName, interfaceVersion);
    Q_UNUSED(provider)
    Q_UNUSED(exporterName)
    Q_UNUSED(interfaceVersion)
    return QUrl();
}

// Null when there is no GApplicationAddons, so both link functions test the result. They hold it
// in a local, which keeps the provider alive during the call.
QSharedPointer<GUrlProvider> catalogue()
{
    GApplicationAddons *addons = GApplicationAddons::instance();
    return addons ? addons->urlProvider() : QSharedPointer<GUrlProvider>();
}

#ifndef OSTREL_EXTRAS_HAVE_IGNORE_LIST
const QString keyIgnoredWarnings = QStringLiteral("ignoredWarnings");
const qint64 temporaryLifetimeMs = 86400000;

struct TemporaryIgnores
{
    QSet<QString> ids;
    QDateTime lastAddition;

    // One time stamp covers the whole set, so each new id extends the stay of earlier ones. With A
    // added at 10:00 and B at 09:00 the next day, both stay until 09:00 on the third day and go
    // together at the next call.
    void expire()
    {
        if (lastAddition.isValid() && lastAddition.msecsTo(QDateTime::currentDateTime()) >= temporaryLifetimeMs)
            ids.clear();
    }
};

TemporaryIgnores &temporaryIgnores()
{
    static TemporaryIgnores ignores;
    return ignores;
}
#endif

} // namespace

namespace ExtrasServices {

QUrl customExporterUrl()
{
    const QSharedPointer<GUrlProvider> provider = catalogue();
    return provider ? redirectLink(*provider, QStringLiteral("custom-exporter")) : QUrl();
}

QUrl newsFeedUrl(const QString &exporterName, int interfaceVersion)
{
    const QSharedPointer<GUrlProvider> provider = catalogue();
    return provider ? newsLink(*provider, exporterName, interfaceVersion) : QUrl();
}

void track(const QString &event, const QVariantHash &properties)
{
#ifdef OSTREL_EXTRAS_HAVE_METRICS
    Metrics::track(event, properties);
#else
    Q_UNUSED(event)
    Q_UNUSED(properties)
#endif
}

void setUserProperty(const QString &name, const QVariant &value)
{
#ifdef OSTREL_EXTRAS_HAVE_METRICS
    Metrics::setUserProperty(name, value);
#else
    Q_UNUSED(name)
    Q_UNUSED(value)
#endif
}

bool isIgnored(const QString &id)
{
#ifdef OSTREL_EXTRAS_HAVE_IGNORE_LIST
    return GGlobalIgnoreList::instance()->contains(id);
#else
    // No timer clears the set, so expiry must run before the lookup, or an outdated id would still
    // count.
    temporaryIgnores().expire();
    return temporaryIgnores().ids.contains(id)
            || GSettings().value(keyIgnoredWarnings).toStringList().contains(id);
#endif
}

void ignoreGlobally(const QString &id)
{
#ifdef OSTREL_EXTRAS_HAVE_IGNORE_LIST
    GGlobalIgnoreList::instance()->ignoreGlobally(id);
#else
    GSettings settings;
    QStringList ids = settings.value(keyIgnoredWarnings).toStringList();
    if (!ids.contains(id)) {
        ids.append(id);
        settings.setValue(keyIgnoredWarnings, ids);
    }
#endif
}

void ignoreTemporarily(const QString &id)
{
#ifdef OSTREL_EXTRAS_HAVE_IGNORE_LIST
    GGlobalIgnoreList::instance()->ignoreTemporarily(id);
#else
    TemporaryIgnores &ignores = temporaryIgnores();
    ignores.expire();
    // Repeating an id already in the set does not renew the time.
    if (!ignores.ids.contains(id)) {
        ignores.ids.insert(id);
        ignores.lastAddition = QDateTime::currentDateTime();
    }
#endif
}

bool isWebContentLink(const QUrl &url)
{
    // A relative link such as page.html has an empty scheme and is refused, as is a file link.
    const QString scheme = url.scheme().toLower();
    return url.isValid()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                || scheme == QLatin1String("mailto"));
}

bool openWebContentLink(const QUrl &url, const char *facility)
{
    if (!isWebContentLink(url)) {
        G_WARN(facility) << "link ignored, not a web or mail address:" << url.toString();
        return false;
    }
    // The result of openUrl is not passed on, so true means handed over, not opened.
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace ExtrasServices
