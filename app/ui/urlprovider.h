#ifndef URLPROVIDER_H
#define URLPROVIDER_H

#include "gurlprovider.h"

// The application's catalogue of web links and local documents; the framework makes it through
// the dependency registry and the application object holds it.
class UrlProvider : public GUrlProvider
{
public:
    explicit UrlProvider(const QString &applicationName);
};

#endif
