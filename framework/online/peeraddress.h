#ifndef PEERADDRESS_H
#define PEERADDRESS_H

#include <QUrl>

// The one gate for every address a server names (a redirect target, the installer and
// release-notes addresses of the update feed, a link in release notes or in a notice): namedBy is
// the address of the answer that named it. Allowed are https anywhere, and plain http only on the
// scheme, host and port of namedBy (a test build whose service base is plain http). Nothing else
// is ever opened: no file, data, qrc or ftp address, no http elsewhere, nothing from https down
// to http.
bool peerAddressAllowed(const QUrl &namedBy, const QUrl &address);

#endif
