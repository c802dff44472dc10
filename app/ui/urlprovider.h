#ifndef URLPROVIDER_H
#define URLPROVIDER_H

#include "gurlprovider.h"

// The application's catalogue of web links and local documents; the framework makes it through
// the dependency registry and the application object holds it.
class UrlProvider : public GUrlProvider
{
public:
    explicit UrlProvider(const QString &applicationName);

    // Where the game code that reads an exporter's published data can be downloaded.
    virtual QUrl loaderCodeUrl(const QString &exporterName) const;
};

#endif
