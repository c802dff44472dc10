#include "curldriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <atomic>
#include <utility>

namespace {

// How long the process's end waits for the network thread, which ends within a turn of its
// event loop unless curl holds it.
constexpr int endBoundMs = 2000;

// Trivially destroyed, so that nothing here is gone while a thread left to the process's end
// still runs.
QBasicMutex driverLock;
CurlDriver *driver = nullptr;
QThread *driverThread = nullptr;
bool ended = false;
std::atomic<bool> endBegun{false};

} // namespace

CurlDriver::CurlDriver() = default;

// On the network thread, as it ends: the transfers go first, with their connections, then the
// multi handle, then the certificates; the notifiers and the timer go with the driver.
CurlDriver::~CurlDriver()
{
    if (!m_multi)
        return;
    for (const std::shared_ptr<HttpReply::Transfer> &transfer : std::as_const(m_running))
        curl_multi_remove_handle(m_multi, transfer->easy());
    m_running.clear();
    curl_multi_cleanup(m_multi);
}

CurlDriver *CurlDriver::runningLocked()
{
    if (ended)
        return nullptr;
    if (!driver) {
        driverThread = new QThread;
        driverThread->setObjectName(QStringLiteral("network"));
        driver = new CurlDriver;
        driver->moveToThread(driverThread);
        // Deleted on its thread as that ends, after its event loop.
        connect(driverThread, &QThread::finished, driver, &QObject::deleteLater);
        driverThread->start();
        QMetaObject::invokeMethod(driver, &CurlDriver::setUp, Qt::QueuedConnection);
        qAddPostRoutine(&CurlDriver::quit);
    }
    return driver;
}

bool CurlDriver::ending()
{
    return endBegun.load(std::memory_order_relaxed);
}

TrustStore *CurlDriver::trustStoreForTesting()
{
    const QMutexLocker lock(&driverLock);
    CurlDriver *running = runningLocked();
    return running ? &running->m_trustStore : nullptr;
}

// Called as the application object goes.
void CurlDriver::quit()
{
    QThread *thread = nullptr;
    {
        const QMutexLocker lock(&driverLock);
        ended = true;
        thread = std::exchange(driverThread, nullptr);
        driver = nullptr;
    }
    if (!thread)
        return;
    endBegun = true;
    thread->quit();
    if (thread->wait(QDeadlineTimer(endBoundMs)))
        delete thread;
}

void CurlDriver::setUp()
{
    // Once per process, before any handle: it sets up the TLS library. The TLS library's own
    // clean-up at the process's end would run while a thread left to that end may be inside it.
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
    const QMutexLocker lock(&driverLock);
    if (CurlDriver *running = runningLocked())
        QMetaObject::invokeMethod(running, [running, shared]() { running->add(shared); }, Qt::QueuedConnection);
}

void CurlDriver::add(const std::shared_ptr<HttpReply::Transfer> &transfer)
{
    if (!m_multi || !transfer->prepare(m_trustStore, m_touched))
        return;
    m_running.insert(transfer->serial(), transfer);
    // curl calls back with the first timer; the transfer begins when it runs.
    curl_multi_add_handle(m_multi, transfer->easy());
}

void CurlDriver::stop(quint64 serial)
{
    const QMutexLocker lock(&driverLock);
    if (CurlDriver *running = runningLocked())
        QMetaObject::invokeMethod(running, [running, serial]() { running->remove(serial); }, Qt::QueuedConnection);
}

void CurlDriver::resume(quint64 serial)
{
    const QMutexLocker lock(&driverLock);
    CurlDriver *running = runningLocked();
    if (!running)
        return;
    QMetaObject::invokeMethod(
            running,
            [running, serial]() {
                const std::shared_ptr<HttpReply::Transfer> transfer = running->m_running.value(serial);
                if (!transfer)
                    return;
                // What curl kept while paused may reach the transfer from inside this call, and it
                // may finish there.
                transfer->resume();
                running->handOver();
                running->settle();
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
    static_cast<CurlDriver *>(driver)->watch(socket, what);
    return 0;
}

int CurlDriver::timerCallback(CURLM *, long timeoutMs, void *driver)
{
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
            notifier = new QSocketNotifier(qintptr(socket), type, this);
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
    handOver();
    settle();
}

void CurlDriver::handOver()
{
    for (const quint64 serial : std::exchange(m_touched, {})) {
        if (const std::shared_ptr<HttpReply::Transfer> transfer = m_running.value(serial))
            transfer->handOver();
    }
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
