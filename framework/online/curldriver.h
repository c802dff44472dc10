#ifndef CURLDRIVER_H
#define CURLDRIVER_H

#include <QHash>
#include <QList>
#include <QObject>

#include <curl/curl.h>

#include <memory>

#include "httpreply.h"
#include "truststore.h"

class QSocketNotifier;
class QTimer;

// Runs every libcurl transfer of the process on one network thread of its own: curl's
// multi-socket interface asks for sockets to watch and a timer to run, and gets them as
// QSocketNotifiers and a QTimer of that thread's event loop. Whatever curl does there (a byte at a
// time for as long as a peer sends, a name lookup, a certificate store read) holds only that
// thread. The replies ask from theirs (start, resume, stop, all queued) and hear through their
// Exchange. The driver and its thread are made with the first transfer and end as the
// application object goes, as the toolkit ends its own network thread: the thread is asked to
// quit and waited for a bounded time, and the driver, with the transfers, the multi handle and
// the certificates it owns, is deleted on that thread as it ends. A thread that does not end in
// time (held inside curl) is left to the process's end with all it owns.
class CurlDriver : public QObject
{
    Q_OBJECT

public:
    // From any thread; each takes effect on the network thread, in the order asked. Once the
    // process's end has begun they do nothing.
    static void start(std::unique_ptr<HttpReply::Transfer> transfer);
    // Ends the transfer (its connection closes) without telling the reply.
    static void stop(quint64 serial);
    // Lets the paused transfer go on.
    static void resume(quint64 serial);
    // Once true, every transfer's callbacks end what curl does, so that the network thread gets
    // back to its event loop and ends.
    static bool ending();

    // For tests, from any thread before the process's end: the certificates of the handshakes.
    static TrustStore *trustStoreForTesting();

private:
    CurlDriver();
    ~CurlDriver() override;
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    // The driver, made with its thread on the first call; nullptr once the end has begun. The
    // caller holds the lock, so that the end cannot delete it while a call is posted to it.
    static CurlDriver *runningLocked();
    static void quit();
    // On the network thread.
    void setUp();
    void add(const std::shared_ptr<HttpReply::Transfer> &transfer);
    static int socketCallback(CURL *easy, curl_socket_t socket, int what, void *driver, void *);
    static int timerCallback(CURLM *, long timeoutMs, void *driver);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void remove(quint64 serial);
    // What the transfers took in since the last hand-over goes to their replies.
    void handOver();
    // Transfers curl has finished are passed on to their replies and removed.
    void settle();

    CURLM *m_multi = nullptr;
    QTimer *m_timer = nullptr;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<quint64, std::shared_ptr<HttpReply::Transfer>> m_running;
    // Transfers that took in body since the last hand-over.
    QList<quint64> m_touched;
    TrustStore m_trustStore;

    friend class HttpReply;
};

#endif
