/*
 * Turns macros set for the build into typed values. The address, account and key macros have to
 * expand to plain string literals, since QStringLiteral builds its data at compile time; the size
 * limit has to be numeric.
 */
#include "onlinebuildsettings.h"

namespace OnlineBuildSettings {

QString webBaseUrl()
{
    return QStringLiteral(OSTREL_WEB_BASE_URL);
}

QString updateBaseUrl()
{
    return QStringLiteral(OSTREL_UPDATE_BASE_URL);
}

QString statisticsUrlPattern()
{
    return QStringLiteral(OSTREL_STATISTICS_URL_PATTERN);
}

QString statisticsAccount()
{
    return QStringLiteral(OSTREL_STATISTICS_ACCOUNT);
}

QString updatePublicKey()
{
    return QStringLiteral(OSTREL_UPDATE_PUBLIC_KEY);
}

QString supportAddress()
{
    return QStringLiteral(OSTREL_SUPPORT_ADDRESS);
}

qint64 downloadSizeLimit()
{
    return qint64(OSTREL_DOWNLOAD_SIZE_LIMIT);
}

} // namespace OnlineBuildSettings
