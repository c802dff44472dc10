#ifndef ONLINEBUILDSETTINGS_H
#define ONLINEBUILDSETTINGS_H

#include <QString>

// The online services' values fixed for a build (set when configuring it): service addresses,
// the statistics account, the installer signing key and the support address.
namespace OnlineBuildSettings {

QString webBaseUrl();
QString updateBaseUrl();
QString statisticsUrlPattern();
QString statisticsAccount();
QString updatePublicKey();
QString supportAddress();

} // namespace OnlineBuildSettings

#endif
