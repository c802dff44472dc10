#ifndef BOUNDEDREPLYBODY_H
#define BOUNDEDREPLYBODY_H

#include <QByteArray>
#include <QObject>

class QNetworkReply;

// Collects the body of a reply as it arrives, up to a limit: a longer body is cut there and its
// transfer aborted, so a server cannot make the program hold more than that. A child of its
// reply, made right after the request is sent.
class BoundedReplyBody : public QObject
{
    Q_OBJECT

public:
    BoundedReplyBody(QNetworkReply *reply, qint64 limit);

    // The one made for the reply, or none.
    static BoundedReplyBody *of(QNetworkReply *reply);

    // What arrived, at most the limit; call once the reply has finished.
    QByteArray take();
    // Whether the body was longer than the limit.
    bool exceeded() const { return m_exceeded; }

private:
    void read();

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_data;
    bool m_exceeded = false;
};

#endif
