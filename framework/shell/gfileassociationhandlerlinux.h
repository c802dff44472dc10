#ifndef GFILEASSOCIATIONHANDLERLINUX_H
#define GFILEASSOCIATIONHANDLERLINUX_H

#include "gfileassociationhandler.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

class QLocalServer;
class QLocalSocket;

// The file association of a Linux desktop. Registering a document type writes, below the user's
// XDG data folder, a shared-mime-info package for the type (description, glob, icon) and one
// desktop entry of the application whose commands open, create and print such files, lists the
// entry in the folder's mimeinfo.cache and makes it the type's default in the user's
// mimeapps.list unless the user chose another program; files are rewritten only when their
// content changes. A local socket in the user's runtime folder,
// reachable only by the same user, takes the running program's open requests: a second start
// with files (handOpenRequestsToRunningInstance) sends one command per file, of the same form
// as the registered verbs' commands ([open("path")]). An open request is acknowledged only when
// it is opened at once; while the program cannot open files yet (launch, a dialog, quitting) it
// answers "wait" and holds the request, so a request is never acknowledged and then lost: if the
// program ends first, the second start sees the connection close and opens its files itself.
// A connection that sends no complete request within the idle time, or leaves its answers
// unread, is closed, and only so many are served at once, so that no peer can use up the
// program's descriptors or memory. Owned by the application add-ons.
class GFileAssociationHandlerLinux : public QObject, public GFileAssociationHandler
{
    Q_OBJECT

public:
    explicit GFileAssociationHandlerLinux(const QString &applicationName, QObject *parent = nullptr);
    ~GFileAssociationHandlerLinux() override;

    void registerDocumentType(const QString &typeId, const QString &description, const QString &extension,
                              const QString &iconFile, int iconIndex, bool ddeEnabled, int verbs) override;
    void registerCommand(const QString &verb, const QString &typeId, const QString &arguments,
                         const QString &ddeCommand) override;

    // Where a type's files go on the desktop: "application/x-" and the type id in lower case with
    // everything but letters and digits turned into "-" ("application/x-ostrel-spritesheet").
    static QString mimeTypeName(const QString &typeId);
    static QString requestSocketPath(const QString &applicationName);

    bool isServing() const;
    // Closes the socket: a second start then starts as a program of its own.
    void stopServing() override;
    // Whether requests are opened now; always unless set.
    void setRequestGate(const std::function<bool()> &opensNow) override;
    // Who opens the requested files and who learns that one is held; nobody unless set.
    void setRequestReceiver(const std::function<void(const QString &path)> &open,
                            const std::function<void()> &held) override;
    // Opens the held requests when the gate allows.
    void takeWaitingRequests() override;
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

protected:
    // Seams for tests: the MIME database is rebuilt by the desktop's tool, the current owner of an
    // extension comes from the MIME database, and failures are shown in a warning box.
    virtual void refreshMimeDatabase();
    virtual QString extensionOwner(const QString &extension) const;
    virtual void showWarning(const QString &text);

private:
    struct TypeEntry
    {
        QString mimeType;
        QMap<QString, QString> commands; // verb key -> Exec line
    };

    // What the server keeps of one connection while it is open.
    struct Connection
    {
        QByteArray pending; // the start of a command whose terminator has not come yet
        bool toldToWait = false;
        QTimer *idle = nullptr; // child of the socket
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
    void writeMimeInfoCache();
    void claimDefaultApplication(const QString &mimeType);
    // The path of a quoted open command, or empty for any other command.
    static QString openRequestPath(const QString &name, const QString &argument);
    bool writeIfChanged(const QString &path, const QByteArray &content, bool *changed);
    QByteArray desktopEntry() const;

    QString m_applicationName;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_opensNow;
    std::function<void(const QString &)> m_open;
    std::function<void()> m_held;
    struct WaitingRequest
    {
        QPointer<QLocalSocket> socket;
        QString path;
    };
    QList<WaitingRequest> m_waiting;
    std::map<QLocalSocket *, Connection> m_connections;
    int m_idleTimeout = 5000;
    QStringList m_typeOrder;
    QMap<QString, TypeEntry> m_types;
};

// Hands the files of a second graphical start (every argument after the program name that does not
// begin with "--") to a running program of the same user. Returns true when every file was taken
// over, so main can end; false (nothing running, no files, no answer within answerTimeout
// milliseconds) means start as usual. Told to wait, it says so on standard error and waits until
// the files are opened or the running program ends. Usable before any Qt application object exists.
bool handOpenRequestsToRunningInstance(const QString &applicationName, int argc, char *argv[],
                                       int answerTimeout = 5000);

#endif
