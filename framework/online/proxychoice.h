#ifndef PROXYCHOICE_H
#define PROXYCHOICE_H

#include <QString>

class QNetworkAccessManager;
class QUrl;

// The proxy one request goes through, decided in one place: the manager's own proxy, else the
// application's (Qt's application proxy, a "no proxy" included), else, where the application
// asked for the system's configuration, the environment's as libcurl reads it (<scheme>_proxy,
// all_proxy, no_proxy).
struct ProxyChoice
{
    QString address; // for libcurl; empty: none
    QString user;
    QString password;
    QString shown; // host and port, for the user; empty when there is no proxy

    bool used() const { return !address.isEmpty(); }
};

ProxyChoice proxyFor(const QNetworkAccessManager *manager, const QUrl &url);

#endif
