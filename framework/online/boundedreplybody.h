#ifndef BOUNDEDREPLYBODY_H
#define BOUNDEDREPLYBODY_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class HttpAccessManager;
class QNetworkReply;
class QTimer;

// Holds one reply of the online services to its bounds (size, deadline, stall, and where a server
// may lead it) and keeps its body. A child of its reply, made right after the request is sent, so
// its lifetime is the reply's; every reply the program reads has one. Redirects are followed here,
// through the one gate, and by nothing below (HttpReply follows none).
class BoundedReplyBody : public QObject
{
    Q_OBJECT

public:
    // RedirectUnusable: a redirect answer that names no address that can be read, or whose status
    // (300, 304, ...) leads nowhere in particular. AddressRefused: the request's address, named by
    // a server, is not allowed, and nothing was opened.
    enum class Failure {
        None,
        TooLarge,
        TimedOut,
        Stalled,
        RedirectRefused,
        TooManyRedirects,
        RedirectUnusable,
        AddressRefused
    };
    // Whom a failure text speaks of.
    enum class Subject { Request, Message, Download };
    using Sink = std::function<void(const QByteArray &data)>;

    static constexpr int maxRedirects = 10;

    // The bounds a request is held to, passed on along its chain of redirects with what is left
    // of them.
    struct Chain
    {
        qint64 limit = 0;
        QDeadlineTimer deadline{QDeadlineTimer::Forever};
        int redirects = 0; // followed before this request
        int redirectLimit = maxRedirects;
        Sink sink;
        int stallWindowMs = 0; // no stall limit when 0
        qint64 stallMinBytes = 0;
    };

    // Sends the request and holds the reply to the bounds (a deadline of 0 leaves it without
    // one). namedBy: the address of the answer that named the request's address, when a server
    // named it.
    static QNetworkReply *post(HttpAccessManager &network, QNetworkRequest request, const QByteArray &data,
                               qint64 limit, int deadlineMs, const std::optional<QUrl> &namedBy = std::nullopt);
    static QNetworkReply *get(HttpAccessManager &network, QNetworkRequest request, qint64 limit, int deadlineMs,
                              const std::optional<QUrl> &namedBy = std::nullopt);
    // Posts data as a link of the chain (chainAfterRedirect() of the reply whose redirect target
    // the request is made for).
    static QNetworkReply *post(HttpAccessManager &network, QNetworkRequest request, const QByteArray &data,
                               const Chain &chain);
    // The one made for the reply.
    static BoundedReplyBody *of(QNetworkReply *reply);

    // For a finished redirect answer: the address it leads to when the chain may follow it;
    // otherwise an empty URL, and failure() says why.
    QUrl redirectTarget() const;
    // The bounds of the request to redirectTarget(): one redirect more, the deadline's rest.
    Chain chainAfterRedirect() const;
    // Sends the request again to redirectTarget() and returns the new reply, a link of this
    // chain; nullptr when there is no redirect to follow.
    QNetworkReply *followRedirect();

    // How many redirects a chain may follow; maxRedirects unless set. Passed on along the chain.
    void setRedirectLimit(int hops) { m_chain.redirectLimit = hops; }
    // The target of a RedirectRefused failure.
    QUrl refusedRedirect() const;

    // Arriving pieces of the body go to the sink instead of being kept.
    void setSink(const Sink &sink) { m_chain.sink = sink; }
    void setLimit(qint64 limit) { m_chain.limit = limit; }
    qint64 limit() const { return m_chain.limit; }
    // The transfer, and the rest of its chain, outlasts its deadline deadlineMs from now; for a
    // reply sent without one.
    void setDeadline(int deadlineMs);
    // The transfer counts as stalled when fewer than minBytes of its body arrive within a window,
    // the first of which starts now.
    void setStallLimit(int windowMs, qint64 minBytes);
    // Aborts the transfer for that reason, unless it has already failed.
    void fail(Failure failure);

    // What arrived, at most the limit; call once the reply has finished.
    QByteArray take();
    // Whether the reply finished with a body of its own: no error, no bound met, no redirect
    // left unfollowed.
    bool succeeded() const;
    bool exceeded() const { return m_failure == Failure::TooLarge; }
    Failure failure() const;
    qint64 received() const { return m_received; }
    // What went wrong, for the user; empty when nothing did. The one place that words a failure
    // of a reply.
    QString failureText(Subject subject = Subject::Request) const;

private:
    struct RedirectVerdict
    {
        Failure failure = Failure::None;
        QUrl target;
    };

    BoundedReplyBody(QNetworkReply *reply, const Chain &chain);

    static QNetworkReply *send(HttpAccessManager &network, QNetworkAccessManager::Operation operation,
                               QNetworkRequest request, const QByteArray &data, const Chain &chain,
                               const std::optional<QUrl> &namedBy);
    static Chain firstLink(qint64 limit, int deadlineMs);
    void armDeadline();
    const RedirectVerdict &redirectVerdict() const;
    void read();
    void checkStall();

    QNetworkReply *m_reply;
    Chain m_chain;
    QByteArray m_data;
    qint64 m_received = 0;
    qint64 m_receivedAtLastLook = 0;
    QTimer *m_stallTimer = nullptr;
    // What send() sent, for a redirect to send again.
    QNetworkAccessManager::Operation m_operation = QNetworkAccessManager::UnknownOperation;
    QNetworkRequest m_request;
    QByteArray m_sentData;
    Failure m_failure = Failure::None;
    mutable std::optional<RedirectVerdict> m_verdict;
};

#endif
