/*
 * Runs two small proxies on Qt sockets, one speaking HTTP and one SOCKS5. The handlers of an
 * accepted client share a buffer and a tunnel slot: bytes collect in the buffer until a request is
 * complete, the request is recorded, and then it is answered with prepared bytes or a second
 * socket is opened to the host it names. Once the slot is filled, later bytes skip the parsing and
 * are passed on as they are. All of it runs on socket signals, so the proxy's thread needs a
 * running event loop.
 */
#include "testsupportproxy.h"

#include "testsupporthttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

LocalProxy::LocalProxy(QObject *parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() reads back, so tests running side by
    // side do not collide.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalProxy::accept);
}

LocalProxy::~LocalProxy()
{
    m_server.close();
}

void LocalProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // A pending connection starts out as a child of m_server; from here it belongs to the
        // proxy.
        client->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        // Shared, because the handlers outlive this call: the disconnected handler is connected
        // while the slot is still null and must see a tunnel opened later.
        auto tunnel = std::make_shared<QTcpSocket *>(nullptr);
        connect(client, &QTcpSocket::disconnected, client, [client, tunnel]() {
            if (*tunnel)
                (*tunnel)->disconnectFromHost();
            // Deferred, as the socket is still emitting this signal. The target is its child and
            // goes with it.
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, tunnel]() {
            if (*tunnel) {
                (*tunnel)->write(client->readAll());
                return;
            }
            *buffer += client->readAll();
            // The head may come in several pieces; until its blank line is there, the buffer is
            // kept for the next readyRead.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            // Recorded before the cases part, so a CONNECT answered with prepared bytes is listed
            // too.
            m_requestLines.append(line);
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) != "CONNECT") {
                const QByteArray body = answerBody();
                client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                // Closes after the queued answer has been written, unlike abort().
                client->disconnectFromHost();
                return;
            }
            if (!m_connectFiller.isEmpty() && m_fillerMs > 0) {
                // Kept a few pieces ahead of the client as it takes them, for fillerMs.
                client->write(m_connectAnswer);
                const QByteArray filler = m_connectFiller;
                const auto topUp = [this, client, filler]() {
                    // With a filler of 1000 bytes, pieces are added until at least 4000 bytes are
                    // waiting. The state check ends the loop for a closed socket, which takes no
                    // more bytes and so would stay below the limit.
                    while (client->state() == QAbstractSocket::ConnectedState
                           && client->bytesToWrite() < 4 * filler.size()) {
                        client->write(filler);
                        m_fillerBytesSent += filler.size();
                    }
                };
                connect(client, &QTcpSocket::bytesWritten, client, topUp);
                topUp();
                // abort() drops what is still queued, so a slow client cannot stretch the time.
                // With the client as context, the timer does nothing once the socket is gone.
                QTimer::singleShot(m_fillerMs, client, [client]() { client->abort(); });
                return;
            }
            if (!m_connectFiller.isEmpty()) {
                // The callback keeps fillerBytesSent() counting in this mode as well.
                writeForEver(client, m_connectAnswer, m_connectFiller,
                             [this](qint64 bytes) { m_fillerBytesSent += bytes; });
                return;
            }
            if (!m_connectAnswer.isEmpty()) {
                client->write(m_connectAnswer);
                client->disconnectFromHost();
                return;
            }
            const QByteArray authority = words.value(1);
            // The last colon, since an IPv6 address has colons of its own: in "[::1]:443" it is at
            // 5, which leaves "[::1]" as the host, "::1" without its brackets, and 443 as the
            // port.
            const qsizetype colon = authority.lastIndexOf(':');
            auto *target = new QTcpSocket(client);
            *tunnel = target;
            // Bytes the client sent right behind the head belong to the tunnel; they wait here
            // until the target is connected.
            const QByteArray early = buffer->mid(end + 4);
            connect(target, &QTcpSocket::connected, client, [client, target, early]() {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!early.isEmpty())
                    target->write(early);
            });
            connect(target, &QTcpSocket::readyRead, client, [client, target]() { client->write(target->readAll()); });
            connect(target, &QTcpSocket::disconnected, client, [client]() { client->disconnectFromHost(); });
            connect(target, &QTcpSocket::errorOccurred, client, [client]() {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
            });
            QByteArray host = authority.left(colon);
            if (host.startsWith('['))
                host = host.mid(1, host.size() - 2);
            // Started last, when the handlers for its outcome are in place.
            target->connectToHost(QString::fromLatin1(host), authority.mid(colon + 1).toUShort());
        });
    }
}

LocalSocksProxy::LocalSocksProxy(int replyCode, QObject *parent) : QObject(parent), m_replyCode(replyCode)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalSocksProxy::accept);
}

LocalSocksProxy::~LocalSocksProxy()
{
    m_server.close();
}

void LocalSocksProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        // Tells the two stages of the handshake apart, as either message may arrive in pieces or
        // both in one read.
        auto greeted = std::make_shared<bool>(false);
        auto tunnel = std::make_shared<QTcpSocket *>(nullptr);
        connect(client, &QTcpSocket::disconnected, client, [client, tunnel]() {
            if (*tunnel)
                (*tunnel)->disconnectFromHost();
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, greeted, tunnel]() {
            if (*tunnel) {
                (*tunnel)->write(client->readAll());
                return;
            }
            *buffer += client->readAll();
            // Unsigned, because a plain char may be negative and a length of 128 or more would
            // then count backwards. The size has to be checked before each call.
            const auto byte = [&](qsizetype at) { return quint8(buffer->at(at)); };
            if (!*greeted) {
                // Version, the number of methods, the methods: no authentication is chosen.
                if (buffer->size() < 2 || buffer->size() < 2 + byte(1))
                    return;
                *buffer = buffer->mid(2 + byte(1));
                *greeted = true;
                // The length is given because the second byte is zero and would end a plain C
                // string.
                client->write(QByteArray("\x05\x00", 2));
            }
            // Version, CONNECT, reserved, the kind of address, the address and the port.
            if (buffer->size() < 5)
                return;
            const int kind = byte(3);
            // A name of 11 characters takes 12 bytes with its length byte, which makes a request
            // of 4 + 12 + 2 = 18 bytes. An unknown kind gives -1 and is dropped below, as is a
            // command other than CONNECT.
            const qsizetype addressBytes = kind == 1 ? 4 : kind == 4 ? 16 : kind == 3 ? 1 + byte(4) : -1;
            if (addressBytes < 0 || byte(1) != 1) {
                client->abort();
                return;
            }
            if (buffer->size() < 4 + addressBytes + 2)
                return;
            const QByteArray address = buffer->mid(4, addressBytes);
            // High byte first: 01 BB is 1 * 256 + 187 = 443.
            const quint16 port = quint16(byte(4 + addressBytes) << 8 | byte(5 + addressBytes));
            QString host;
            // A name is kept as text for the target socket to look up; an IPv4 address is turned
            // into host byte order, which QHostAddress expects of a number.
            if (kind == 3)
                host = QString::fromLatin1(address.mid(1));
            else if (kind == 1)
                host = QHostAddress(qFromBigEndian<quint32>(address.constData())).toString();
            else
                host = QHostAddress(reinterpret_cast<const quint8 *>(address.constData())).toString();
            m_requests.append(host.toLatin1() + ':' + QByteArray::number(port));
            const QByteArray early = buffer->mid(4 + addressBytes + 2);
            buffer->clear();
            // The common tail of the replies: reserved, kind IPv4, four address bytes and two port
            // bytes, all zero but the kind.
            const QByteArray bound("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
            // Comes after the recording, so refused requests appear in requests() too.
            if (m_replyCode != 0) {
                client->write("\x05" + QByteArray(1, char(m_replyCode)) + bound);
                client->disconnectFromHost();
                return;
            }
            auto *target = new QTcpSocket(client);
            *tunnel = target;
            connect(target, &QTcpSocket::connected, client, [client, target, bound, early]() {
                // The reply must be the first thing the client reads, ahead of any byte from the
                // target.
                client->write("\x05" + QByteArray(1, '\0') + bound);
                if (!early.isEmpty())
                    target->write(early);
            });
            connect(target, &QTcpSocket::readyRead, client, [client, target]() { client->write(target->readAll()); });
            connect(target, &QTcpSocket::disconnected, client, [client]() { client->disconnectFromHost(); });
            connect(target, &QTcpSocket::errorOccurred, client, [client, target, bound]() {
                // While the target is connected, the success reply has already gone out, and a
                // second reply would land in the relayed data.
                if (target->state() != QAbstractSocket::ConnectedState) {
                    // General failure, then the end.
                    client->write("\x05\x01" + bound);
                }
                client->disconnectFromHost();
            });
            target->connectToHost(host, port);
        });
    }
}
