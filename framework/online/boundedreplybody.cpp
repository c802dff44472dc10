#include "boundedreplybody.h"

#include "redirectpolicy.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// What the network layer may hold before it has been read; a reply nobody reads waits there.
const qint64 readBufferBytes = 256 * 1024;

// The redirect statuses that name the one address to go on to.
bool isFollowedStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

BoundedReplyBody::BoundedReplyBody(QNetworkReply *reply, qint64 limit, int deadlineMs)
    : QObject(reply), m_reply(reply), m_limit(limit)
{
    reply->setReadBufferSize(readBufferBytes);
    // A request with a body reaches the network thread only after post() has returned, and
    // the size set before that never gets there: that thread would take in the whole answer.
    QMetaObject::invokeMethod(
            this, [reply]() { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::read);
    if (deadlineMs > 0) {
        m_deadline.setRemainingTime(deadlineMs);
        QTimer::singleShot(deadlineMs, this, [this]() { fail(Failure::TimedOut); });
    }
}

QNetworkReply *BoundedReplyBody::post(QNetworkAccessManager &network, QNetworkRequest request,
                                      const QByteArray &data, qint64 limit, int deadlineMs)
{
    return send(network, QNetworkAccessManager::PostOperation, request, data, limit, deadlineMs);
}

QNetworkReply *BoundedReplyBody::get(QNetworkAccessManager &network, QNetworkRequest request, qint64 limit,
                                     int deadlineMs)
{
    return send(network, QNetworkAccessManager::GetOperation, request, QByteArray(), limit, deadlineMs);
}

QNetworkReply *BoundedReplyBody::send(QNetworkAccessManager &network, QNetworkAccessManager::Operation operation,
                                      QNetworkRequest request, const QByteArray &data, qint64 limit, int deadlineMs)
{
    // Followed here rather than by the network layer, which may end a chain of redirects as a
    // reply without any status of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = operation == QNetworkAccessManager::GetOperation ? network.get(request)
                                                                            : network.post(request, data);
    auto *body = new BoundedReplyBody(reply, limit, deadlineMs);
    body->m_operation = operation;
    body->m_request = request;
    body->m_sentData = data;
    return reply;
}

BoundedReplyBody *BoundedReplyBody::of(QNetworkReply *reply)
{
    return reply->findChild<BoundedReplyBody *>(QString(), Qt::FindDirectChildrenOnly);
}

QUrl BoundedReplyBody::redirectTarget()
{
    if (m_failure != Failure::None || m_reply->error() != QNetworkReply::NoError || !m_reply->manager()
        || m_operation == QNetworkAccessManager::UnknownOperation)
        return QUrl();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status / 100 != 3)
        return QUrl();
    // A redirect answer is followed or fails: its body is no answer for the owner, and taken as
    // an empty one it would count as success.
    const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QUrl next = m_reply->url().resolved(target);
    if (!isFollowedStatus(status) || !target.isValid() || !next.isValid()) {
        m_failure = Failure::RedirectUnusable;
        return QUrl();
    }
    if (m_redirects >= m_redirectLimit) {
        m_failure = Failure::TooManyRedirects;
        return QUrl();
    }
    if (!redirectAllowed(m_reply->url(), next)) {
        m_refusedRedirect = next;
        m_failure = Failure::RedirectRefused;
        return QUrl();
    }
    if (m_deadline.hasExpired()) {
        m_failure = Failure::TimedOut;
        return QUrl();
    }
    return next;
}

QNetworkReply *BoundedReplyBody::followRedirect()
{
    const QUrl next = redirectTarget();
    if (!next.isValid())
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
    return sendNext(operation, request, data);
}

QNetworkReply *BoundedReplyBody::postToRedirect(const QNetworkRequest &request, const QByteArray &data)
{
    return sendNext(QNetworkAccessManager::PostOperation, request, data);
}

QNetworkReply *BoundedReplyBody::sendNext(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                          const QByteArray &data)
{
    const int remainingMs = m_deadline.isForever() ? 0 : int(qMax<qint64>(1, m_deadline.remainingTime()));
    QNetworkReply *reply = send(*m_reply->manager(), operation, request, data, m_limit, remainingMs);
    BoundedReplyBody *body = of(reply);
    body->m_redirects = m_redirects + 1;
    body->m_redirectLimit = m_redirectLimit;
    body->m_sink = m_sink;
    if (m_stallTimer)
        body->setStallLimit(m_stallWindowMs, m_stallMinBytes);
    return reply;
}

void BoundedReplyBody::setStallLimit(int windowMs, qint64 minBytes)
{
    if (!m_stallTimer) {
        m_stallTimer = new QTimer(this);
        connect(m_stallTimer, &QTimer::timeout, this, &BoundedReplyBody::checkStall);
    }
    m_stallMinBytes = minBytes;
    m_stallWindowMs = windowMs;
    m_receivedAtLastLook = m_received;
    m_stallTimer->start(windowMs);
}

void BoundedReplyBody::checkStall()
{
    if (m_reply->isFinished())
        return;
    if (m_received - m_receivedAtLastLook < m_stallMinBytes) {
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
    // An aborted transfer may keep its connection open, still taking in what the server sends.
    if (QNetworkAccessManager *network = m_reply->manager())
        network->clearConnectionCache();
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
        const qint64 room = m_limit - m_received;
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
        if (m_sink)
            m_sink(piece);
        else
            m_data += piece;
        if (m_failure != Failure::None)
            return;
    }
}

bool BoundedReplyBody::succeeded() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return m_failure == Failure::None && m_reply->error() == QNetworkReply::NoError
            && !m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()
            && (!status.isValid() || status.toInt() / 100 == 2);
}

QString BoundedReplyBody::failureText(Subject subject) const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (m_failure) {
    case Failure::TooLarge: {
        const QString size = QLocale().formattedDataSize(m_limit, 2, QLocale::DataSizeIecFormat);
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
        const QString target = m_refusedRedirect.toString();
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
                .arg(QString::fromUtf8(location));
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
