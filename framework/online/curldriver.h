#ifndef CURLDRIVER_H
#define CURLDRIVER_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

#include <memory>

class HttpReply;
class QSocketNotifier;

// Runs the libcurl transfers of one thread on that thread's event loop: curl's multi-socket
// interface asks for sockets to watch and a timer to run, and gets them as QSocketNotifiers and a
// QTimer, so no call waits and no thread of ours is made. Shared by the HttpAccessManagers of the
// thread and their replies, which hold it while they live. No call into curl here waits for a
// name lookup: a transfer ended during one leaves the lookup's thread to end by itself.
class CurlDriver : public QObject
{
    Q_OBJECT

public:
    static std::shared_ptr<CurlDriver> forThisThread();
    ~CurlDriver() override;

    // Starts the transfer of the reply's easy handle; the reply hears of it through
    // HttpReply::deliver and HttpReply::transferDone.
    void start(HttpReply *reply);
    // Ends the reply's transfer at once (its connection closes) without telling the reply.
    void stop(HttpReply *reply);
    // The reply has news for its reader, taken from within a curl callback: it is told once curl
    // has returned.
    void touch(HttpReply *reply);
    // Lets the reply's paused transfer go on; outside curl's callbacks only.
    void resume(HttpReply *reply);

private:
    CurlDriver();
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int socketCallback(CURL *easy, curl_socket_t socket, int what, void *driver, void *);
    static int timerCallback(CURLM *, long timeoutMs, void *driver);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    // What curl has finished or handed over is passed on to the replies.
    void settle();
    void scheduleSettle();

    CURLM *m_multi;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QList<QPointer<HttpReply>> m_touched;
    bool m_settleQueued = false;
    // Replies by their transfer's serial number, so a finished transfer finds its reply only
    // while the reply still runs it.
    QHash<quint64, QPointer<HttpReply>> m_running;
};

#endif
