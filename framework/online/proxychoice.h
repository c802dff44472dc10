#ifndef PROXYCHOICE_H
#define PROXYCHOICE_H

#include <QString>

class QNetworkAccessManager;
class QUrl;

// The proxy one request goes through: the manager's own proxy or its proxy factory's answer,
// else Qt's application proxy (a "no proxy" included). Where the application asked for the
// system's configuration, none is named to libcurl: it picks one from the environment by its own
// rules, and the proxy it takes is worked out with libcurl (libraryChoiceFor).
struct ProxyChoice
{
    // libcurl decides; address is unused then.
    bool byLibrary = false;
    QString address; // for libcurl; empty: none
    QString user;
    QString password;
    QString shown; // host and port, for the user; empty while no proxy is known to be used
    // An https proxy: the connection to it has a handshake of its own.
    bool secure = false;

    bool used() const { return !shown.isEmpty(); }
};

ProxyChoice proxyFor(const QNetworkAccessManager *manager, const QUrl &url);

// The proxy libcurl takes from the environment for the address, none included: libcurl itself
// says whether it takes one, in a transfer that stops before its first name lookup (so it opens
// nothing and waits for nothing); which one it is follows from the variables as libcurl names
// them, read with libcurl's own parser. May be called on any thread, and costs microseconds.
ProxyChoice libraryChoiceFor(const QUrl &url);

#endif
