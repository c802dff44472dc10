#include "quitsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int handledCount = int(sizeof(handled) / sizeof(handled[0]));

// The handler's end of the event loop: one byte per signal. Made once, never closed, as a
// handler may still run while the object goes.
int wake[2] = {-1, -1};
std::atomic<int> first{0};
QuitSignals *installed = nullptr;
struct sigaction earlier[handledCount] = {};

void defaultActionFor(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Async-signal-safe only.
void onQuitSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    if (!first.compare_exchange_strong(none, signal)) {
        // The signal stays blocked until this handler returns; then its default action ends
        // the process.
        defaultActionFor(signal);
        ::raise(signal);
        errno = saved;
        return;
    }
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
    errno = saved;
}

void onClosedOutput(int)
{
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(!installed);
    if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake[0] = wake[1] = -1;
        return;
    }
    // What an earlier object was told and left unread.
    char bytes[64];
    while (::read(wake[0], bytes, sizeof bytes) > 0) {
    }
    first = 0;
    installed = this;
    m_notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::takeWakes);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A read or a wait that the signal breaks goes on; the loop hears of it from the pipe.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handled[i], &action, &earlier[i]);
}

QuitSignals::~QuitSignals()
{
    if (installed != this)
        return;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handled[i], &earlier[i], nullptr);
    installed = nullptr;
}

QuitSignals *QuitSignals::current()
{
    return installed;
}

int QuitSignals::received()
{
    return installed ? first.load() : 0;
}

QString QuitSignals::nameOf(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void QuitSignals::endBy(int signal)
{
    std::fflush(nullptr);
    defaultActionFor(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal whose default action does not end the process.
    ::_exit(128 + signal);
}

void QuitSignals::takeWakes()
{
    char bytes[64];
    while (::read(wake[0], bytes, sizeof bytes) > 0) {
    }
    if (m_told || first.load() == 0)
        return;
    m_told = true;
    emit arrived(first.load());
}

void letClosedOutputsFail()
{
    struct sigaction action = {};
    action.sa_handler = onClosedOutput;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}
