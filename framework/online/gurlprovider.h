#ifndef GURLPROVIDER_H
#define GURLPROVIDER_H

#include <QString>

// The framework's catalogue of the web links and local documents the program opens. The
// application object holds one, made through DependencyRegistry; applications derive their own.
class GUrlProvider
{
public:
    explicit GUrlProvider(const QString &applicationName);
    virtual ~GUrlProvider();

    QString applicationName() const { return m_applicationName; }

private:
    QString m_applicationName;
};

#endif
