#ifndef BOUNDEDREPLYBODY_H
#define BOUNDEDREPLYBODY_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QTimer;

// Holds one reply of the online services to its bounds: the network layer buffers little, the
// body is kept (or handed to a sink) up to a limit, and the transfer is aborted as soon as the
// body grows beyond the limit, the whole transfer outlasts its deadline, it stalls, or a
// redirect leads where the online services may not go. A child of its reply, made right after
// the request is sent, so its lifetime is the reply's; every reply the program reads has one.
class BoundedReplyBody : public QObject
{
    Q_OBJECT

public:
    // RedirectUnusable: a redirect answer that names no address that can be read, or whose status
    // (300, 304, ...) leads nowhere in particular.
    enum class Failure { None, TooLarge, TimedOut, Stalled, RedirectRefused, TooManyRedirects, RedirectUnusable };
    // Whom a failure text speaks of.
    enum class Subject { Request, Message, Download };
    using Sink = std::function<void(const QByteArray &data)>;

    // A deadline of 0 leaves the transfer without one.
    BoundedReplyBody(QNetworkReply *reply, qint64 limit, int deadlineMs);

    // Sends the request and holds the reply to the bounds; the reply's BoundedReplyBody has the
    // body once it has finished. Its redirects are left to followRedirect.
    static QNetworkReply *post(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &data,
                               qint64 limit, int deadlineMs);
    static QNetworkReply *get(QNetworkAccessManager &network, QNetworkRequest request, qint64 limit,
                              int deadlineMs);
    // The one made for the reply.
    static BoundedReplyBody *of(QNetworkReply *reply);
    // For a reply sent through post() or get() that finished: the address its redirect leads to
    // when the chain may follow it (a 301, 302, 303, 307 or 308 to an address that can be read,
    // that redirectAllowed lets it go to, within the redirect limit and the deadline). Otherwise
    // an empty URL; a redirect answer that is not followed is then this body's failure.
    QUrl redirectTarget();
    // Sends the request again to redirectTarget() through the same network manager and returns
    // the new reply, a link of this chain (postToRedirect). 301 and 302 turn a POST, 303 anything
    // but GET and HEAD, into a GET without the body and its headers; 307 and 308 send the method
    // and body again. Returns nullptr when redirectTarget() is empty.
    QNetworkReply *followRedirect();
    // Posts data with the request, which the caller made for redirectTarget(), as the next link
    // of this chain: held to the same limit, sink and stall limit, the deadline's remaining time
    // and the redirects left.
    QNetworkReply *postToRedirect(const QNetworkRequest &request, const QByteArray &data);

    static constexpr int maxRedirects = 10;
    // How many redirects a chain may follow; maxRedirects unless set. Passed on along the chain.
    void setRedirectLimit(int hops) { m_redirectLimit = hops; }
    // The target of a RedirectRefused failure.
    QUrl refusedRedirect() const { return m_refusedRedirect; }

    // Arriving pieces of the body go to the sink instead of being kept.
    void setSink(const Sink &sink) { m_sink = sink; }
    void setLimit(qint64 limit) { m_limit = limit; }
    qint64 limit() const { return m_limit; }
    // The transfer counts as stalled when fewer than minBytes arrive within a window.
    void setStallLimit(int windowMs, qint64 minBytes);
    // Aborts the transfer for that reason, unless it has already failed.
    void fail(Failure failure);

    // What arrived, at most the limit; call once the reply has finished.
    QByteArray take();
    // Whether the reply finished with a body of its own: no error, no bound met, no redirect
    // left unfollowed.
    bool succeeded() const;
    bool exceeded() const { return m_failure == Failure::TooLarge; }
    Failure failure() const { return m_failure; }
    qint64 received() const { return m_received; }
    // What went wrong, for the user: the bound that stopped the transfer or the redirect that
    // was not followed, else the reply's error text or status; empty when nothing did. The one
    // place that words a failure of a reply.
    QString failureText(Subject subject = Subject::Request) const;

private:
    static QNetworkReply *send(QNetworkAccessManager &network, QNetworkAccessManager::Operation operation,
                               QNetworkRequest request, const QByteArray &data, qint64 limit, int deadlineMs);
    QNetworkReply *sendNext(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                            const QByteArray &data);
    void read();
    void checkStall();

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_data;
    Sink m_sink;
    qint64 m_received = 0;
    qint64 m_receivedAtLastLook = 0;
    qint64 m_stallMinBytes = 0;
    int m_stallWindowMs = 0;
    QTimer *m_stallTimer = nullptr;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    // What send() sent, for a redirect to send again.
    QNetworkAccessManager::Operation m_operation = QNetworkAccessManager::UnknownOperation;
    QNetworkRequest m_request;
    QByteArray m_sentData;
    int m_redirects = 0;
    int m_redirectLimit = maxRedirects;
    QUrl m_refusedRedirect;
    Failure m_failure = Failure::None;
};

#endif
