#include "peeraddress.h"

namespace {

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

} // namespace

// Allowed are https anywhere, and plain http only on the scheme, host and port of namedBy (a test
// build whose service base is plain http). Nothing else is ever opened: no file, data, qrc or ftp
// address, no http elsewhere, nothing from https down to http.
bool peerAddressAllowed(const QUrl &namedBy, const QUrl &address)
{
    // QUrl keeps schemes and hosts in lower case.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    return address.scheme() == QLatin1String("http") && namedBy.scheme() == QLatin1String("http")
            && address.host() == namedBy.host() && address.port(defaultPort(address)) == namedBy.port(defaultPort(namedBy));
}
