#ifndef ONLINEBUILDSETTINGS_H
#define ONLINEBUILDSETTINGS_H

#include <QString>

// The online services' values fixed for a build (set when configuring it): service addresses,
// the statistics account, the installer signing key, the support address and the largest
// installer download.
namespace OnlineBuildSettings {

QString webBaseUrl();
QString updateBaseUrl();
QString statisticsUrlPattern();
QString statisticsAccount();
QString updatePublicKey();
QString supportAddress();
qint64 downloadSizeLimit();

} // namespace OnlineBuildSettings

#endif
