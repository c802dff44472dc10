#ifndef REDIRECTPOLICY_H
#define REDIRECTPOLICY_H

#include <QUrl>

// Whether a request of the online services may follow a redirect from one address to another:
// always to https, otherwise only within the same scheme, host and port (a test build whose
// service base is plain http). Never to another scheme such as file, nor from https down to http.
bool redirectAllowed(const QUrl &from, const QUrl &to);

#endif
