#include "gopenrequestserver.h"

#include "glogstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The socket is reachable only by the same user. A second start with files sends one command
// per file, of the same form as the registered verbs' commands ([open("path")]). An open request
// is acknowledged only when it is opened at once; while the program cannot open files yet
// (launch, a dialog, quitting) it answers "wait" and holds the request, so a request is never
// acknowledged and then lost: if the program ends first, the second start sees the connection
// close and opens its files itself. A connection that sends no complete request within the idle
// time, or leaves its answers unread, is closed, and only so many are served at once, so that no
// peer can use up the program's descriptors or memory.

namespace {

// Log lines keep the facility of the file-association handler that owns the server.
constexpr char facility[] = "GFileAssociationHandlerLinux";

// Commands and answers on the request socket end with a zero byte: paths hold no zero bytes.
const char terminator = '\0';
const QByteArray acknowledgement("ack");
// Sent once to a second start whose request is held: the program runs, but opens it later.
const QByteArray waitAnswer("wait");
// Longer than any command a path can make; a peer that sends more without a terminator is cut off.
const qsizetype maxCommandLength = 64 * 1024;
// Longer than any answer the program gives.
const qsizetype maxAnswerLength = 64;

const QRegularExpression &commandForm()
{
    static const QRegularExpression form(QStringLiteral("^\\[(\\w+)\\((.*)\\)\\]$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return form;
}

bool peerIsSameUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

GOpenRequestServer::GOpenRequestServer(const QString &applicationName, QObject *parent)
    : QObject(parent), m_applicationName(applicationName)
{
    listen();
}

GOpenRequestServer::~GOpenRequestServer()
{
    // The sockets go with the server; nothing must reach this half-destroyed object meanwhile.
    for (auto &connection : m_connections)
        disconnect(connection.first, nullptr, this, nullptr);
    m_connections.clear();
}

QString GOpenRequestServer::requestSocketPath(const QString &applicationName)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')
            + applicationName.toLower() + QStringLiteral("-open-requests");
}

bool GOpenRequestServer::isServing() const
{
    return m_server && m_server->isListening();
}

void GOpenRequestServer::setRequestReceiver(const std::function<void(const QString &)> &open,
                                                      const std::function<void()> &held)
{
    m_open = open;
    m_held = held;
}

void GOpenRequestServer::stopServing()
{
    m_waiting.clear();
    for (auto &connection : m_connections)
        disconnect(connection.first, nullptr, this, nullptr);
    m_connections.clear();
    // Deleting the server closes its connections too: their second starts stop waiting.
    delete m_server;
    m_server = nullptr;
}

void GOpenRequestServer::setRequestGate(const std::function<bool()> &opensNow)
{
    m_opensNow = opensNow;
}

void GOpenRequestServer::takeWaitingRequests()
{
    while (!m_waiting.isEmpty()) {
        if (!m_waiting.first().socket || m_waiting.first().socket->state() != QLocalSocket::ConnectedState) {
            // The second start gave up and opens the file itself.
            m_waiting.removeFirst();
            continue;
        }
        if (m_opensNow && !m_opensNow()) {
            bool newlyHeld = false;
            for (const WaitingRequest &request : std::as_const(m_waiting)) {
                const auto connection = m_connections.find(request.socket.data());
                if (connection == m_connections.end() || connection->second.toldToWait)
                    continue;
                connection->second.toldToWait = true;
                newlyHeld = true;
                answer(request.socket, waitAnswer);
            }
            // Opened once the program calls again, when it can open files.
            if (newlyHeld && m_held)
                m_held();
            return;
        }
        // Taken out first: opening may run a dialog whose event loop comes back here.
        const WaitingRequest request = m_waiting.takeFirst();
        if (m_waiting.isEmpty())
            m_waiting.squeeze();
        answer(request.socket, acknowledgement);
        if (request.socket)
            watchIdleness(request.socket);
        if (m_open)
            m_open(request.path);
    }
}

void GOpenRequestServer::listen()
{
    const QString path = requestSocketPath(m_applicationName);
    // Asked first: listening with access options moves the new socket over any existing one.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            G_INFO(facility) << "another instance serves" << path;
            return;
        }
        // Left behind by a program that ended without closing it.
        QLocalServer::removeServer(path);
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &GOpenRequestServer::acceptConnection);
    if (!m_server->listen(path)) {
        G_WARN(facility) << "cannot serve open requests at" << path << ":" << m_server->errorString();
    }
}

void GOpenRequestServer::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            G_WARN(facility) << "refused an open request of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_connections.size() >= size_t(maxConnections)) {
            // The second start sees the connection close and starts on its own.
            G_WARN(facility) << "too many open requests at once, connection refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What waits in the socket's own buffer stays bounded too; the rest waits in the system's.
        socket->setReadBufferSize(maxCommandLength);
        Connection &connection = m_connections[socket];
        connection.idle = new QTimer(socket);
        connection.idle->setSingleShot(true);
        connect(connection.idle, &QTimer::timeout, socket, [socket] {
            G_WARN(facility) << "open request connection idle too long, closed";
            socket->abort();
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        watchIdleness(socket);
        readRequests(socket);
    }
}

void GOpenRequestServer::forget(QLocalSocket *socket)
{
    m_connections.erase(socket);
    // Held requests of a gone connection are left to their second start.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [](const WaitingRequest &request) { return !request.socket; }),
                    m_waiting.end());
}

void GOpenRequestServer::watchIdleness(QLocalSocket *socket)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    const bool holdsRequest = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [socket](const WaitingRequest &request) {
        return request.socket == socket;
    });
    // A held request may wait for as long as a dialog is up; its second start waits with it.
    if (holdsRequest)
        connection->second.idle->stop();
    else
        connection->second.idle->start(m_idleTimeout);
}

void GOpenRequestServer::answer(QLocalSocket *socket, const QByteArray &text)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(text + terminator);
    socket->flush();
    if (socket->bytesToWrite() > maxUnreadAnswerBytes) {
        G_WARN(facility) << "open request peer reads no answers, connection closed";
        socket->abort();
    }
}

qint64 GOpenRequestServer::waitingPathBytes() const
{
    qint64 bytes = 0;
    for (const WaitingRequest &request : m_waiting)
        bytes += qint64(request.path.size()) * qint64(sizeof(QChar));
    return bytes;
}

bool GOpenRequestServer::mayHold(QLocalSocket *socket, qint64 pathBytes) const
{
    if (m_waiting.size() >= maxHeldRequests || waitingPathBytes() + pathBytes > maxHeldPathBytes)
        return false;
    const auto own = std::count_if(m_waiting.cbegin(), m_waiting.cend(),
                                   [socket](const WaitingRequest &request) { return request.socket == socket; });
    return own < maxHeldRequestsPerConnection;
}

void GOpenRequestServer::cutOff(QLocalSocket *socket, const char *why)
{
    G_WARN(facility) << why;
    // Its second start opens the files itself once it sees the connection close.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [socket](const WaitingRequest &request) {
                                       return !request.socket || request.socket == socket;
                                   }),
                    m_waiting.end());
    if (m_waiting.isEmpty())
        m_waiting.squeeze();
    const auto connection = m_connections.find(socket);
    if (connection != m_connections.end())
        connection->second.pending = QByteArray();
    socket->abort();
}

void GOpenRequestServer::readRequests(QLocalSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    bool opens = false;
    bool complete = false;
    // Taken in pieces, so that neither the unfinished command nor one piece outgrows the bound.
    for (QByteArray piece; !(piece = socket->read(maxCommandLength)).isEmpty();) {
        connection.pending += piece;
        qsizetype start = 0;
        qsizetype end;
        while ((end = connection.pending.indexOf(terminator, start)) >= 0) {
            const QString command = QString::fromUtf8(connection.pending.constData() + start, end - start);
            start = end + 1;
            complete = true;
            const QRegularExpressionMatch match = commandForm().match(command);
            const QString path = match.hasMatch() ? openRequestPath(match.captured(1), match.captured(2)) : QString();
            if (path.isEmpty()) {
                // Every command is answered; the ones that open nothing at once.
                answer(socket, acknowledgement);
                if (socket->state() != QLocalSocket::ConnectedState)
                    return;
                continue;
            }
            if (!mayHold(socket, qint64(path.size()) * qint64(sizeof(QChar)))) {
                cutOff(socket, "too many open requests held, connection closed");
                return;
            }
            m_waiting.append({socket, path});
            opens = true;
        }
        // A copy of the rest: the buffer of the commands taken goes.
        connection.pending = connection.pending.mid(start);
        if (connection.pending.size() > maxCommandLength) {
            cutOff(socket, "open request too long, connection closed");
            return;
        }
    }
    if (complete)
        watchIdleness(socket);
    if (opens)
        QTimer::singleShot(0, this, &GOpenRequestServer::takeWaitingRequests);
}

QString GOpenRequestServer::openRequestPath(const QString &name, const QString &argument)
{
    const bool quoted = argument.size() >= 2 && argument.startsWith(QLatin1Char('"'))
            && argument.endsWith(QLatin1Char('"'));
    if (name.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0 || !quoted)
        return QString();
    return QDir::fromNativeSeparators(argument.mid(1, argument.size() - 2));
}

bool handOpenRequestsToRunningInstance(const QString &applicationName, int argc, char *argv[], int answerTimeout)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0)
            files.append(QFileInfo(QFile::decodeName(argv[i])).absoluteFilePath());
    }
    if (files.isEmpty())
        return false;

    const QByteArray path = QFile::encodeName(GOpenRequestServer::requestSocketPath(applicationName));
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), path.size());

    // Plain sockets: no Qt application object exists yet.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto finish = [fd](bool result) {
        ::close(fd);
        return result;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || !peerIsSameUser(fd))
        return finish(false);

    QByteArray request;
    for (const QString &file : std::as_const(files))
        request += QStringLiteral("[open(\"%1\")]").arg(file).toUtf8() + terminator;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t written = ::send(fd, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return finish(false);
        sent += written;
    }

    // A program that does not answer within a few seconds is stuck; this start then opens the files.
    // One that said "wait" runs and holds the files for later (a dialog is up): this start waits
    // until they are opened, or opens them itself when that program ends first.
    // Answers are taken one at a time and only counted: a peer that sends something else without
    // end is cut off instead of filling this start's memory.
    QByteArray unfinished;
    qsizetype acknowledged = 0;
    bool toldToWait = false;
    bool sayWaiting = false;
    while (acknowledged < files.size()) {
        if (sayWaiting) {
            sayWaiting = false;
            // A desktop start shows nothing of this; the running program raises its window.
            std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral(
                "%1 is already running and opens %2 once it has started and no dialog is open there; "
                "waiting for it (stop this command to open nothing).")
                .arg(applicationName, files.join(QStringLiteral(", ")))));
            std::fflush(stderr);
        }
        struct pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, toldToWait ? -1 : answerTimeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return finish(false);
        char buffer[256];
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return finish(false);
        unfinished.append(buffer, received);
        qsizetype end;
        while ((end = unfinished.indexOf(terminator)) >= 0) {
            const QByteArray answer = unfinished.left(end);
            unfinished.remove(0, end + 1);
            if (answer == acknowledgement) {
                ++acknowledged;
            } else if (answer == waitAnswer && !toldToWait) {
                toldToWait = true;
                sayWaiting = true;
            }
        }
        if (unfinished.size() > maxAnswerLength)
            return finish(false);
    }
    return finish(true);
}
