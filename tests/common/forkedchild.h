#pragma once

// A part of a test run in a forked child under limits the test itself must not take on: a file
// size, or an address space for a road that runs out of memory. The child sends the text its
// road returns, or the text of the Error it throws, back through a pipe; a child that does not
// end within 20 s is killed.

#include "addresssanitizer.h"
#include "error.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


namespace ForkedChild {

// The address sanitizer reserves terabytes of address space at start: a limit on it leaves a
// sanitized program unable to run at all.
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
constexpr bool addressSpaceCanBeLimited = false;
#else
constexpr bool addressSpaceCanBeLimited = true;
#endif

struct Result
{
    int exitCode = -1; // 0 when the road returned, 10 when it threw Error, -1 when it did not end
    QString text;
};

inline void limitFileSize(rlim_t bytes)
{
    // A write past the limit then fails with "File too large", as a full disk fails.
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(statm.readLine().split(' ').value(0).toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// The address space in use now and headroom more: an allocation larger than the headroom fails.
inline void limitAddressSpace(rlim_t headroom)
{
    const rlim_t bound = addressSpaceInUse() + headroom;
    const struct rlimit limit = {bound, bound};
    ::setrlimit(RLIMIT_AS, &limit);
}

// The same bound on the test process itself for as long as it lives, for a road that cannot run
// in a forked child: one that paints, since Qt's painting waits on helper threads that a child
// of a threaded process does not have. Only the soft limit moves, so it can be given back.
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit(rlim_t headroom)
    {
        m_set = ::getrlimit(RLIMIT_AS, &m_earlier) == 0;
        if (!m_set)
            return;
        struct rlimit limit = m_earlier;
        limit.rlim_cur = addressSpaceInUse() + headroom;
        if (m_earlier.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_earlier.rlim_max)
            limit.rlim_cur = m_earlier.rlim_max;
        m_set = ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~ScopedAddressSpaceLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_earlier);
    }
    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit &) = delete;
    ScopedAddressSpaceLimit &operator=(const ScopedAddressSpaceLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    struct rlimit m_earlier = {};
    bool m_set = false;
};

inline Result run(const std::function<void()> &limit, const std::function<QString()> &road)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        limit();
        int code = 0;
        QByteArray text;
        try {
            text = road().toUtf8();
        } catch (const Error &error) {
            code = 10;
            text = error.text().toUtf8();
        }
        for (qsizetype at = 0; at < text.size();) {
            const ssize_t written = ::write(channel[1], text.constData() + at, size_t(text.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    Result result;
    if (child < 0) {
        ::close(channel[0]);
        return result;
    }
    QByteArray text;
    bool ended = false; // the child closed its end of the pipe
    struct pollfd watched = {channel[0], POLLIN, 0};
    while (::poll(&watched, 1, 20000) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        text.append(buffer, got);
    }
    ::close(channel[0]);
    int status = 0;
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (!ended)
        return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.text = QString::fromUtf8(text);
    return result;
}

} // namespace ForkedChild
