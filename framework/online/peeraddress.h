#ifndef PEERADDRESS_H
#define PEERADDRESS_H

#include <QUrl>

// The one gate for every address a server names (a redirect target, an address of the update feed,
// a link in release notes or in a notice); namedBy is the address of the answer that named it.
bool peerAddressAllowed(const QUrl &namedBy, const QUrl &address);

#endif
