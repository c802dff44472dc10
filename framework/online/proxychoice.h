#ifndef PROXYCHOICE_H
#define PROXYCHOICE_H

#include <QString>

#include <cstddef>

class QNetworkAccessManager;
class QUrl;

// The proxy one request goes through: the manager's own proxy or its proxy factory's answer,
// else Qt's application proxy (a "no proxy" included). Where the application asked for the
// system's configuration, none is named here: libcurl picks one from the environment by its own
// rules, and what it picked is learnt from what it says while it sets the transfer up.
struct ProxyChoice
{
    // libcurl decides; address is unused then.
    bool byLibrary = false;
    QString address; // for libcurl; empty: none
    QString user;
    QString password;
    QString shown; // host and port, for the user; empty while no proxy is known to be used

    bool used() const { return !shown.isEmpty(); }
    // Takes one of libcurl's notes on a transfer (CURLINFO_TEXT); where it names the proxy it
    // took from the environment, that proxy is the one shown.
    void learnFrom(const char *note, std::size_t size);
};

ProxyChoice proxyFor(const QNetworkAccessManager *manager, const QUrl &url);

#endif
