#include "boundedreplybody.h"

#include <QNetworkReply>

BoundedReplyBody::BoundedReplyBody(QNetworkReply *reply, qint64 limit)
    : QObject(reply), m_reply(reply), m_limit(limit)
{
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::read);
}

BoundedReplyBody *BoundedReplyBody::of(QNetworkReply *reply)
{
    return reply->findChild<BoundedReplyBody *>(QString(), Qt::FindDirectChildrenOnly);
}

QByteArray BoundedReplyBody::take()
{
    read();
    return std::move(m_data);
}

void BoundedReplyBody::read()
{
    if (m_exceeded)
        return;
    m_data += m_reply->read(m_limit - m_data.size());
    if (m_reply->bytesAvailable() > 0) {
        m_exceeded = true;
        m_reply->abort();
    }
}
