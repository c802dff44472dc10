#ifndef EXTRASSERVICES_H
#define EXTRASSERVICES_H

#include <QString>
#include <QUrl>
#include <QVariantHash>

// What the optional utilities need of the link catalogue, the usage statistics and the ignore
// lists, gathered in one place so that each utility reads as its own job.
namespace ExtrasServices {

// Links of the application's catalogue (empty without a GApplication).
QUrl customExporterUrl();
QUrl newsFeedUrl(const QString &exporterName, int interfaceVersion);

void track(const QString &event, const QVariantHash &properties);
void setUserProperty(const QString &name, const QVariant &value);

// The process-wide list of dismissed message ids: permanent ("ignoredWarnings") and temporary.
bool isIgnored(const QString &id);
void ignoreGlobally(const QString &id);
void ignoreTemporarily(const QString &id);

// Links that come with web content open only as web or mail addresses; anything else (a local
// file, a program's own scheme) is logged under the facility and ignored. True when handed on.
bool openWebContentLink(const QUrl &url, const char *facility);
bool isWebContentLink(const QUrl &url);

} // namespace ExtrasServices

#endif
