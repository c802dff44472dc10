#include "curldriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <utility>

std::atomic<bool> CurlDriver::s_quitting{false};
std::atomic<int> CurlDriver::s_stretches{0};

// Counted before the look at s_quitting, and quit() sets it before it counts: either the stretch
// sees the end, or the end sees the stretch.
CurlDriver::Stretch::Stretch()
{
    ++s_stretches;
    m_open = !s_quitting.load();
    if (!m_open)
        --s_stretches;
}

CurlDriver::Stretch::~Stretch()
{
    if (m_open)
        --s_stretches;
}

// The network thread runs its event loop until asked to stop. Neither it nor the driver is ever
// deleted: the process's end reclaims them, without waiting for a call into curl to return.
CurlDriver &CurlDriver::instance()
{
    static CurlDriver *const driver = []() {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("network"));
        auto *made = new CurlDriver;
        made->moveToThread(thread);
        thread->start();
        QMetaObject::invokeMethod(made, &CurlDriver::setUp, Qt::QueuedConnection);
        qAddPostRoutine(&CurlDriver::quit);
        return made;
    }();
    return *driver;
}

// Called as the application object goes. The network thread stays where it is: inside curl for
// as long as a peer keeps it there, or waiting for events, which it no longer acts on; only its
// own stretches under way are waited for, with a bound. The process then ends without it.
void CurlDriver::quit()
{
    s_quitting = true;
    QDeadlineTimer bound(2000);
    while (s_stretches.load() > 0 && !bound.hasExpired())
        QThread::usleep(200);
}

void CurlDriver::setUp()
{
    // Once per process, before any handle: it sets up the TLS library. The TLS library's own
    // clean-up at the process's end would run while this thread may still be inside it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this]() { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlDriver::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlDriver::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

void CurlDriver::start(std::unique_ptr<HttpReply::Transfer> transfer)
{
    std::shared_ptr<HttpReply::Transfer> shared(std::move(transfer));
    QMetaObject::invokeMethod(
            this,
            [this, shared]() {
                const Stretch stretch;
                if (!stretch || !m_multi || !shared->prepare())
                    return;
                m_running.insert(shared->serial(), shared);
                // curl calls back with the first timer; the transfer begins when it runs.
                curl_multi_add_handle(m_multi, shared->easy());
            },
            Qt::QueuedConnection);
}

void CurlDriver::stop(quint64 serial)
{
    QMetaObject::invokeMethod(
            this,
            [this, serial]() {
                if (const Stretch stretch{})
                    remove(serial);
            },
            Qt::QueuedConnection);
}

void CurlDriver::resume(quint64 serial)
{
    QMetaObject::invokeMethod(
            this,
            [this, serial]() {
                const Stretch stretch;
                if (!stretch)
                    return;
                const std::shared_ptr<HttpReply::Transfer> transfer = m_running.value(serial);
                if (!transfer)
                    return;
                // What curl kept while paused may reach the transfer from inside this call, and it
                // may finish there.
                transfer->resume();
                settle();
            },
            Qt::QueuedConnection);
}

void CurlDriver::remove(quint64 serial)
{
    const std::shared_ptr<HttpReply::Transfer> transfer = m_running.take(serial);
    // The transfer's name lookup, if one still runs, is left to end by itself (CURLOPT_QUICK_EXIT).
    if (transfer)
        curl_multi_remove_handle(m_multi, transfer->easy());
}

int CurlDriver::socketCallback(CURL *, curl_socket_t socket, int what, void *driver, void *)
{
    if (const Stretch stretch{})
        static_cast<CurlDriver *>(driver)->watch(socket, what);
    return 0;
}

int CurlDriver::timerCallback(CURLM *, long timeoutMs, void *driver)
{
    const Stretch stretch;
    if (!stretch)
        return 0;
    auto *self = static_cast<CurlDriver *>(driver);
    // curl may not be called from here: the timer runs it on a later turn.
    if (timeoutMs < 0)
        self->m_timer->stop();
    else
        self->m_timer->start(int(qMin<long>(timeoutMs, 24 * 3600 * 1000)));
    return 0;
}

void CurlDriver::watch(curl_socket_t socket, int what)
{
    Watch &watch = m_watches[socket];
    const auto place = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted) {
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, events]() { act(socket, events); });
        } else if (!wanted && notifier) {
            // Perhaps the notifier whose signal runs now: it goes once that has returned.
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
    };
    const bool remove = what == CURL_POLL_REMOVE;
    place(watch.read, QSocketNotifier::Read, !remove && (what & CURL_POLL_IN));
    place(watch.write, QSocketNotifier::Write, !remove && (what & CURL_POLL_OUT));
    if (!watch.read && !watch.write)
        m_watches.remove(socket);
}

void CurlDriver::act(curl_socket_t socket, int events)
{
    if (s_quitting.load())
        return;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    if (const Stretch stretch{})
        settle();
}

void CurlDriver::settle()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpReply::Transfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        const CURLcode result = message->data.result;
        // The message's handle is gone with its removal: nothing of it is read after that.
        if (transfer && m_running.contains(transfer->serial())) {
            transfer->done(result);
            remove(transfer->serial());
        }
    }
}
