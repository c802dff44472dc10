#include "boundedreplybody.h"

#include "httpaccessmanager.h"
#include "peeraddress.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace {

// What the network layer may hold before it has been read; a reply nobody reads waits there.
const qint64 readBufferBytes = 256 * 1024;

// The redirect statuses that name the one address to go on to.
bool isFollowedStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An address as a server wrote it, without the user name and password it may carry.
QString withoutUserInfo(const QString &address)
{
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*:)?//[^/?#@]*@"));
    const QRegularExpressionMatch match = userInfo.match(address);
    if (!match.hasMatch())
        return address;
    return match.captured(1) + QStringLiteral("//") + address.mid(match.capturedEnd());
}

} // namespace

// The body is kept (or handed to a sink) up to the limit; the transfer is aborted as soon as the
// body grows beyond it, the whole transfer (header section and body) outlasts its deadline, it
// stalls, or an address a server named leads where the online services may not go.
BoundedReplyBody::BoundedReplyBody(QNetworkReply *reply, const Chain &chain)
    : QObject(reply), m_reply(reply), m_chain(chain)
{
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::read);
    if (!m_chain.deadline.isForever())
        armDeadline();
    if (m_chain.stallWindowMs > 0)
        setStallLimit(m_chain.stallWindowMs, m_chain.stallMinBytes);
}

BoundedReplyBody::Chain BoundedReplyBody::firstLink(qint64 limit, int deadlineMs)
{
    Chain chain;
    chain.limit = limit;
    if (deadlineMs > 0)
        chain.deadline.setRemainingTime(deadlineMs);
    return chain;
}

QNetworkReply *BoundedReplyBody::post(HttpAccessManager &network, QNetworkRequest request, const QByteArray &data,
                                      qint64 limit, int deadlineMs, const std::optional<QUrl> &namedBy)
{
    return send(network, QNetworkAccessManager::PostOperation, request, data, firstLink(limit, deadlineMs), namedBy);
}

QNetworkReply *BoundedReplyBody::get(HttpAccessManager &network, QNetworkRequest request, qint64 limit,
                                     int deadlineMs, const std::optional<QUrl> &namedBy)
{
    return send(network, QNetworkAccessManager::GetOperation, request, QByteArray(), firstLink(limit, deadlineMs),
                namedBy);
}

QNetworkReply *BoundedReplyBody::post(HttpAccessManager &network, QNetworkRequest request, const QByteArray &data,
                                      const Chain &chain)
{
    return send(network, QNetworkAccessManager::PostOperation, request, data, chain, std::nullopt);
}

// The reply's BoundedReplyBody has the body once it has finished; its redirects are left to
// followRedirect. A request whose address namedBy names first passes peerAddressAllowed: a refused
// one opens nothing and fails as AddressRefused.
QNetworkReply *BoundedReplyBody::send(HttpAccessManager &network, QNetworkAccessManager::Operation operation,
                                      QNetworkRequest request, const QByteArray &data, const Chain &chain,
                                      const std::optional<QUrl> &namedBy)
{
    const bool refused = namedBy && !peerAddressAllowed(*namedBy, request.url());
    QNetworkRequest sent = request;
    if (refused)
        sent.setAttribute(HttpAccessManager::refusedAttribute, true);
    QNetworkReply *reply = operation == QNetworkAccessManager::GetOperation ? network.get(sent)
                                                                            : network.post(sent, data);
    auto *body = new BoundedReplyBody(reply, chain);
    body->m_operation = operation;
    body->m_request = request;
    body->m_sentData = data;
    if (refused)
        body->m_failure = Failure::AddressRefused;
    return reply;
}

BoundedReplyBody *BoundedReplyBody::of(QNetworkReply *reply)
{
    return reply->findChild<BoundedReplyBody *>(QString(), Qt::FindDirectChildrenOnly);
}

// A redirect of a reply sent through post() or get() is followed when it is a 301, 302, 303, 307
// or 308 to an address that can be read and that peerAddressAllowed lets it go to, within the
// redirect limit and the deadline. Decided at the first look after the reply finished, and the
// same afterwards.
const BoundedReplyBody::RedirectVerdict &BoundedReplyBody::redirectVerdict() const
{
    static const RedirectVerdict none;
    if (m_verdict)
        return *m_verdict;
    // Only a finished answer of its own is judged, and then once.
    if (!m_reply->isFinished() || m_failure != Failure::None || m_reply->error() != QNetworkReply::NoError
        || m_operation == QNetworkAccessManager::UnknownOperation)
        return none;
    RedirectVerdict verdict;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status / 100 == 3) {
        // A redirect answer is followed or fails: its body is no answer for the owner, and taken
        // as an empty one it would count as success.
        const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl next = m_reply->url().resolved(target);
        if (!isFollowedStatus(status) || !target.isValid() || !next.isValid())
            verdict.failure = Failure::RedirectUnusable;
        else if (m_chain.redirects >= m_chain.redirectLimit)
            verdict.failure = Failure::TooManyRedirects;
        else if (!peerAddressAllowed(m_reply->url(), next))
            verdict = {Failure::RedirectRefused, next};
        else if (m_chain.deadline.hasExpired())
            verdict.failure = Failure::TimedOut;
        else
            verdict.target = next;
    }
    m_verdict = verdict;
    return *m_verdict;
}

QUrl BoundedReplyBody::redirectTarget() const
{
    const RedirectVerdict &verdict = redirectVerdict();
    return verdict.failure == Failure::None ? verdict.target : QUrl();
}

QUrl BoundedReplyBody::refusedRedirect() const
{
    const RedirectVerdict &verdict = redirectVerdict();
    return verdict.failure == Failure::RedirectRefused ? verdict.target : QUrl();
}

BoundedReplyBody::Chain BoundedReplyBody::chainAfterRedirect() const
{
    Chain next = m_chain;
    next.redirects = m_chain.redirects + 1;
    return next;
}

// Through the same network manager. 301 and 302 turn a POST, 303 anything but GET and HEAD, into
// a GET without the body and its headers; 307 and 308 send the method and body again.
QNetworkReply *BoundedReplyBody::followRedirect()
{
    const QUrl next = redirectTarget();
    auto *network = qobject_cast<HttpAccessManager *>(m_reply->manager());
    if (!next.isValid() || !network)
        return nullptr;
    QNetworkAccessManager::Operation operation = m_operation;
    QNetworkRequest request = m_request;
    QByteArray data = m_sentData;
    // The rule browsers follow: only 307 and 308 promise that the target takes the same request.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool toGet = ((status == 301 || status == 302) && operation == QNetworkAccessManager::PostOperation)
            || (status == 303 && operation != QNetworkAccessManager::GetOperation
                && operation != QNetworkAccessManager::HeadOperation);
    if (toGet) {
        operation = QNetworkAccessManager::GetOperation;
        data.clear();
        for (const char *header : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language",
                                   "Content-Location"})
            request.setRawHeader(header, QByteArray());
    }
    request.setUrl(next);
    return send(*network, operation, request, data, chainAfterRedirect(), std::nullopt);
}

void BoundedReplyBody::armDeadline()
{
    QTimer::singleShot(qMax<qint64>(1, m_chain.deadline.remainingTime()), this, [this]() { fail(Failure::TimedOut); });
}

void BoundedReplyBody::setDeadline(int deadlineMs)
{
    m_chain.deadline.setRemainingTime(deadlineMs);
    armDeadline();
}

void BoundedReplyBody::setStallLimit(int windowMs, qint64 minBytes)
{
    if (!m_stallTimer) {
        m_stallTimer = new QTimer(this);
        connect(m_stallTimer, &QTimer::timeout, this, &BoundedReplyBody::checkStall);
    }
    m_chain.stallMinBytes = minBytes;
    m_chain.stallWindowMs = windowMs;
    m_receivedAtLastLook = m_received;
    m_stallTimer->start(windowMs);
}

void BoundedReplyBody::checkStall()
{
    if (m_reply->isFinished())
        return;
    // Counted from the request's start: a header section that takes its time is a stall too.
    if (m_received - m_receivedAtLastLook < m_chain.stallMinBytes) {
        fail(Failure::Stalled);
        return;
    }
    m_receivedAtLastLook = m_received;
}

void BoundedReplyBody::fail(Failure failure)
{
    if (m_failure != Failure::None || m_reply->isFinished())
        return;
    m_failure = failure;
    if (m_stallTimer)
        m_stallTimer->stop();
    m_reply->abort();
}

QByteArray BoundedReplyBody::take()
{
    read();
    return std::move(m_data);
}

void BoundedReplyBody::read()
{
    if (m_failure != Failure::None)
        return;
    // The body of a redirect is no part of what the owner reads, but it counts.
    const bool redirect = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    while (m_reply->bytesAvailable() > 0) {
        const qint64 room = m_chain.limit - m_received;
        if (room <= 0) {
            fail(Failure::TooLarge);
            return;
        }
        const QByteArray piece = m_reply->read(qMin(room, readBufferBytes));
        if (piece.isEmpty())
            return;
        m_received += piece.size();
        if (redirect)
            continue;
        if (m_chain.sink)
            m_chain.sink(piece);
        else
            m_data += piece;
        if (m_failure != Failure::None)
            return;
    }
}

BoundedReplyBody::Failure BoundedReplyBody::failure() const
{
    return m_failure != Failure::None ? m_failure : redirectVerdict().failure;
}

bool BoundedReplyBody::succeeded() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return failure() == Failure::None && m_reply->error() == QNetworkReply::NoError
            && !m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()
            && (!status.isValid() || status.toInt() / 100 == 2);
}

// The bound that stopped the transfer, the address that was refused or the redirect that was not
// followed, else the reply's error text or status.
QString BoundedReplyBody::failureText(Subject subject) const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (failure()) {
    case Failure::TooLarge: {
        const QString size = QLocale().formattedDataSize(m_chain.limit, 2, QLocale::DataSizeIecFormat);
        switch (subject) {
        case Subject::Message:
            return tr("The server's answer is too long.");
        case Subject::Download:
            return tr("The update is larger than %1.").arg(size);
        case Subject::Request:
            break;
        }
        return tr("The answer is larger than %1.").arg(size);
    }
    case Failure::TimedOut:
        return tr("The server did not answer in time.");
    case Failure::Stalled:
        return tr("The transfer stalled.");
    case Failure::RedirectRefused: {
        const QString target = refusedRedirect().adjusted(QUrl::RemoveUserInfo).toString();
        switch (subject) {
        case Subject::Message:
            return tr("The message was redirected to an address that is not allowed: %1").arg(target);
        case Subject::Download:
            return tr("The download was redirected to an address that is not allowed: %1").arg(target);
        case Subject::Request:
            break;
        }
        return tr("The request was redirected to an address that is not allowed: %1").arg(target);
    }
    case Failure::AddressRefused: {
        const QString address = m_request.url().adjusted(QUrl::RemoveUserInfo).toString();
        if (subject == Subject::Download)
            return tr("The update is offered at an address that is not allowed: %1").arg(address);
        return tr("The server named an address that is not allowed: %1").arg(address);
    }
    case Failure::TooManyRedirects:
        return tr("Too many redirects");
    case Failure::RedirectUnusable: {
        const QByteArray location = m_reply->rawHeader("Location").trimmed();
        if (!isFollowedStatus(status))
            return tr("The server answered with a redirect that cannot be followed (status %1).").arg(status);
        if (location.isEmpty())
            return tr("The server answered with a redirect without an address (status %1).").arg(status);
        return tr("The server answered with a redirect to an address that cannot be read (status %1): %2")
                .arg(status)
                .arg(withoutUserInfo(QString::fromUtf8(location)));
    }
    case Failure::None:
        break;
    }
    if (m_reply->error() != QNetworkReply::NoError)
        return m_reply->errorString();
    if (succeeded())
        return QString();
    return tr("The server answered with status %1.").arg(status);
}
