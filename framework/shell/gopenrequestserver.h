#ifndef GOPENREQUESTSERVER_H
#define GOPENREQUESTSERVER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The single-instance server of a Linux desktop: a local socket in the user's runtime folder
// that takes the open requests of a second start and hands them to the running program when it
// can open files. Owned by the Linux file-association handler.
class GOpenRequestServer : public QObject
{
    Q_OBJECT

public:
    explicit GOpenRequestServer(const QString &applicationName, QObject *parent = nullptr);
    ~GOpenRequestServer() override;

    static QString requestSocketPath(const QString &applicationName);

    bool isServing() const;
    // Closes the socket: a second start then starts as a program of its own.
    void stopServing();
    // Whether requests are opened now; always unless set.
    void setRequestGate(const std::function<bool()> &opensNow);
    // Who opens the requested files and who learns that one is held; nobody unless set.
    void setRequestReceiver(const std::function<void(const QString &path)> &open,
                            const std::function<void()> &held);
    // Opens the held requests when the gate allows.
    void takeWaitingRequests();
    int waitingRequestCount() const { return int(m_waiting.size()); }
    qint64 waitingPathBytes() const;
    int connectionCount() const { return int(m_connections.size()); }
    // How long a connection may stay open without a complete request; tests shorten it.
    void setIdleTimeout(int milliseconds) { m_idleTimeout = milliseconds; }

    // More connections at once are refused: each holds a descriptor, and when the process runs
    // out of them the server stops listening for good.
    static constexpr int maxConnections = 32;
    // A peer that leaves more answers unread than this is cut off; its answers would pile up here.
    static constexpr qint64 maxUnreadAnswerBytes = 16 * 1024;
    // Open requests held while the program cannot open files: a second start sends one per file.
    // A peer whose request would pass one of these bounds is cut off, and its held requests go.
    static constexpr int maxHeldRequestsPerConnection = 256;
    static constexpr int maxHeldRequests = 1024;
    // The bytes of the held paths, in all.
    static constexpr qint64 maxHeldPathBytes = 4 * 1024 * 1024;

private:
    // What the server keeps of one connection while it is open.
    struct Connection
    {
        QByteArray pending; // the start of a command whose terminator has not come yet
        bool toldToWait = false;
        QTimer *idle = nullptr; // child of the socket
    };
    struct WaitingRequest
    {
        QPointer<QLocalSocket> socket;
        QString path;
    };

    void listen();
    void acceptConnection();
    void readRequests(QLocalSocket *socket);
    void answer(QLocalSocket *socket, const QByteArray &text);
    // Runs the connection's idle time-out unless one of its requests is held.
    void watchIdleness(QLocalSocket *socket);
    void forget(QLocalSocket *socket);
    // Whether one more request of the socket, for a path of that many bytes, may be held.
    bool mayHold(QLocalSocket *socket, qint64 pathBytes) const;
    void cutOff(QLocalSocket *socket, const char *why);
    // The path of a quoted open command, or empty for any other command.
    static QString openRequestPath(const QString &name, const QString &argument);

    QString m_applicationName;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_opensNow;
    std::function<void(const QString &)> m_open;
    std::function<void()> m_held;
    QList<WaitingRequest> m_waiting;
    std::map<QLocalSocket *, Connection> m_connections;
    int m_idleTimeout = 5000;
};

// The client side of the server, for a second graphical start: hands its files (every argument
// after the program name that does not begin with "--") to a running program of the same user.
// True when every file was taken over, so main can end; false means start as usual. Usable
// before any Qt application object exists.
bool handOpenRequestsToRunningInstance(const QString &applicationName, int argc, char *argv[],
                                       int answerTimeout = 5000);

#endif
