#include "testsupportproxy.h"

#include "testsupporthttpserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

LocalProxy::LocalProxy(QObject *parent) : QObject(parent)
{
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
        client->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        auto tunnel = std::make_shared<QTcpSocket *>(nullptr);
        connect(client, &QTcpSocket::disconnected, client, [client, tunnel]() {
            if (*tunnel)
                (*tunnel)->disconnectFromHost();
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, tunnel]() {
            if (*tunnel) {
                (*tunnel)->write(client->readAll());
                return;
            }
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            m_requestLines.append(line);
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) != "CONNECT") {
                const QByteArray body = answerBody();
                client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                client->disconnectFromHost();
                return;
            }
            if (!m_connectFiller.isEmpty() && m_fillerMs > 0) {
                // Kept a few pieces ahead of the client as it takes them, for fillerMs.
                client->write(m_connectAnswer);
                const QByteArray filler = m_connectFiller;
                const auto topUp = [this, client, filler]() {
                    while (client->state() == QAbstractSocket::ConnectedState
                           && client->bytesToWrite() < 4 * filler.size()) {
                        client->write(filler);
                        m_fillerBytesSent += filler.size();
                    }
                };
                connect(client, &QTcpSocket::bytesWritten, client, topUp);
                topUp();
                QTimer::singleShot(m_fillerMs, client, [client]() { client->abort(); });
                return;
            }
            if (!m_connectFiller.isEmpty()) {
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
            const qsizetype colon = authority.lastIndexOf(':');
            auto *target = new QTcpSocket(client);
            *tunnel = target;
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
            target->connectToHost(QString::fromLatin1(host), authority.mid(colon + 1).toUShort());
        });
    }
}
