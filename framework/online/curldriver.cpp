#include "curldriver.h"

#include "httpreply.h"

#include <QSocketNotifier>

#include <mutex>
#include <utility>

namespace {

thread_local std::weak_ptr<CurlDriver> driverOfThread;

} // namespace

std::shared_ptr<CurlDriver> CurlDriver::forThisThread()
{
    std::shared_ptr<CurlDriver> driver = driverOfThread.lock();
    if (!driver) {
        // Once per process, before any handle: it sets up the TLS library.
        static std::once_flag initialised;
        std::call_once(initialised, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
        driver.reset(new CurlDriver);
        driverOfThread = driver;
    }
    return driver;
}

CurlDriver::CurlDriver() : m_multi(curl_multi_init())
{
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlDriver::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlDriver::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlDriver::~CurlDriver()
{
    // Every reply held the driver, so none runs a transfer any more.
    curl_multi_cleanup(m_multi);
    for (const Watch &watch : std::as_const(m_watches)) {
        delete watch.read;
        delete watch.write;
    }
}

void CurlDriver::start(HttpReply *reply)
{
    m_running.insert(reply->m_serial, reply);
    // curl calls back with the first timer; the transfer begins when it runs.
    curl_multi_add_handle(m_multi, reply->m_easy);
}

void CurlDriver::stop(HttpReply *reply)
{
    if (m_running.remove(reply->m_serial) > 0)
        curl_multi_remove_handle(m_multi, reply->m_easy);
}

void CurlDriver::touch(HttpReply *reply)
{
    if (!m_touched.contains(reply))
        m_touched.append(reply);
}

void CurlDriver::resume(HttpReply *reply)
{
    if (!m_running.contains(reply->m_serial))
        return;
    // What curl kept while paused may reach the reply from inside this call.
    curl_easy_pause(reply->m_easy, CURLPAUSE_CONT);
    scheduleSettle();
}

int CurlDriver::socketCallback(CURL *, curl_socket_t socket, int what, void *driver, void *)
{
    static_cast<CurlDriver *>(driver)->watch(socket, what);
    return 0;
}

int CurlDriver::timerCallback(CURLM *, long timeoutMs, void *driver)
{
    auto *self = static_cast<CurlDriver *>(driver);
    // curl may not be called from here: the timer runs it on a later turn.
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(qMin<long>(timeoutMs, 24 * 3600 * 1000)));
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
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    settle();
}

void CurlDriver::scheduleSettle()
{
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    QMetaObject::invokeMethod(
            this,
            [this]() {
                m_settleQueued = false;
                settle();
            },
            Qt::QueuedConnection);
}

void CurlDriver::settle()
{
    // Taken first: a reply's reader may abort, delete or start replies, and run a nested event
    // loop in which this runs again.
    QList<QPair<QPointer<HttpReply>, CURLcode>> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpReply *reply = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &reply);
        if (reply && m_running.contains(reply->m_serial))
            done.append({reply, message->data.result});
    }
    const QList<QPointer<HttpReply>> touched = std::exchange(m_touched, {});
    for (const QPointer<HttpReply> &reply : touched) {
        if (reply)
            reply->deliver();
    }
    for (const auto &[reply, result] : std::as_const(done)) {
        // Still the same transfer: the reader did not end it in the meantime.
        if (reply && m_running.contains(reply->m_serial)) {
            stop(reply);
            reply->transferDone(result);
        }
    }
}
