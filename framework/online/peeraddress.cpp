#include "redirectpolicy.h"

bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    if (to.scheme() == QLatin1String("https"))
        return true;
    return to.scheme() == from.scheme() && to.host() == from.host() && to.port() == from.port();
}
