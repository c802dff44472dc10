#include "gurlprovider.h"

GUrlProvider::GUrlProvider(const QString &applicationName)
    : m_applicationName(applicationName)
{
}

GUrlProvider::~GUrlProvider() = default;
