#include "urlprovider.h"

UrlProvider::UrlProvider(const QString &applicationName)
    : GUrlProvider(applicationName)
{
}
