#ifndef CURLDRIVER_H
#define CURLDRIVER_H

#include <QHash>
#include <QObject>

#include <curl/curl.h>

#include <atomic>
#include <memory>

#include "httpreply.h"

class QSocketNotifier;
class QTimer;

// Runs every libcurl transfer of the process on one network thread of its own: curl's
// multi-socket interface asks for sockets to watch and a timer to run, and gets them as
// QSocketNotifiers and a QTimer of that thread's event loop. Whatever curl does there (a byte at a
// time for as long as a peer sends, a name lookup, a certificate store read) holds only that
// thread. The replies ask from theirs (start, resume, stop, all queued) and hear through their
// Exchange. Made with the first transfer and never destroyed: the process's end stops the
// thread's own code and waits for nothing else, not even a transfer stuck in a read.
class CurlDriver : public QObject
{
    Q_OBJECT

public:
    // The process's driver; its thread starts with the first call.
    static CurlDriver &instance();
    // A stretch of the network thread's own code that reaches what the process's end takes down
    // (the toolkit, the certificate store): false once the end has begun, and the end waits for
    // the stretches under way, which are short. Calls into curl are no stretch: the end never
    // waits for curl.
    class Stretch
    {
    public:
        Stretch();
        ~Stretch();
        Stretch(const Stretch &) = delete;
        Stretch &operator=(const Stretch &) = delete;
        explicit operator bool() const { return m_open; }

    private:
        bool m_open;
    };

    // From any thread; each takes effect on the network thread, in the order asked.
    void start(std::unique_ptr<HttpReply::Transfer> transfer);
    // Ends the transfer (its connection closes) without telling the reply.
    void stop(quint64 serial);
    // Lets the paused transfer go on.
    void resume(quint64 serial);

private:
    CurlDriver() = default;
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static void quit();
    // On the network thread.
    void setUp();
    static int socketCallback(CURL *easy, curl_socket_t socket, int what, void *driver, void *);
    static int timerCallback(CURLM *, long timeoutMs, void *driver);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void remove(quint64 serial);
    // Transfers curl has finished are passed on to their replies and removed.
    void settle();

    static std::atomic<bool> s_quitting;
    static std::atomic<int> s_stretches;
    CURLM *m_multi = nullptr;
    QTimer *m_timer = nullptr;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<quint64, std::shared_ptr<HttpReply::Transfer>> m_running;
};

#endif
