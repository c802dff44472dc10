#include "answerreader.h"

#include "answersink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

using RenderProtocol::Frame;

namespace {

// What one read takes from a pipe: more than a pipe holds, so that a read empties it.
constexpr qsizetype readSize = RenderProtocol::partSize;

// Past its first MiB an answer held here gets a block larger than any the heap hands out, which
// the system maps on its own: its untouched pages cost nothing, and it grows further without a
// copy.
constexpr qsizetype answerBlock = 64 * 1024 * 1024;

// A descriptor above the standard ones, so that putting it on the child's standard output or
// error never lands on itself; closed at exec, so that no other program started meanwhile keeps
// it.
UserFilePlatform::Descriptor aboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return UserFilePlatform::Descriptor(fd);
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return UserFilePlatform::Descriptor(moved);
}

// A pipe whose both ends close at exec; the reading end does not block.
bool makePipe(UserFilePlatform::Descriptor &readEnd, UserFilePlatform::Descriptor &writeEnd)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd = aboveStandard(ends[0]);
    writeEnd = aboveStandard(ends[1]);
    if (!readEnd.isOpen() || !writeEnd.isOpen())
        return false;
    const int flags = ::fcntl(readEnd.fd(), F_GETFL);
    return flags >= 0 && ::fcntl(readEnd.fd(), F_SETFL, flags | O_NONBLOCK) == 0;
}

enum class Read { More, Empty, Closed };

// A handle of the process that cannot come to mean another one; -1 where the system has none.
int processHandle(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

void killByHandle(int handle)
{
#ifdef SYS_pidfd_send_signal
    ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
#else
    Q_UNUSED(handle);
#endif
}

} // namespace

AnswerReader::AnswerReader(AnswerSink *sink, qint64 bound, std::function<void()> news)
    : m_sink(sink)
    , m_bound(bound)
    , m_news(std::move(news))
{
}

AnswerReader::~AnswerReader()
{
    stop();
}

bool AnswerReader::open()
{
    if (!makePipe(m_answerRead, m_answerWrite) || !makePipe(m_errorRead, m_errorWrite))
        return false;
    m_wake = UserFilePlatform::Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return m_wake.isOpen();
}

bool AnswerReader::childSetUp() const
{
    // dup2 leaves the copies open across exec; the pipes' own descriptors close there.
    return ::dup2(m_answerWrite.fd(), STDOUT_FILENO) == STDOUT_FILENO
           && ::dup2(m_errorWrite.fd(), STDERR_FILENO) == STDERR_FILENO;
}

void AnswerReader::start(pid_t pid)
{
    // Only the process holds the writing ends now: they read as ended once it has ended.
    m_answerWrite = UserFilePlatform::Descriptor();
    m_errorWrite = UserFilePlatform::Descriptor();
    m_pid = pid;
    // Readable once the process has ended; also a kill that cannot reach another process that
    // was given the same number later.
    if (pid > 0)
        m_processHandle = UserFilePlatform::Descriptor(processHandle(pid));
    m_thread = std::thread([this] { run(); });
}

void AnswerReader::processEnded()
{
    wake(Stop::Drain);
}

void AnswerReader::stop()
{
    wake(Stop::Now);
    if (m_thread.joinable())
        m_thread.join();
}

void AnswerReader::wake(Stop stop)
{
    Stop expected = Stop::No;
    if (stop == Stop::Now)
        m_stop.store(Stop::Now);
    else if (!m_stop.compare_exchange_strong(expected, stop))
        return;
    if (m_wake.isOpen()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake.fd(), &one, sizeof(one));
    }
}

AnswerReader::State AnswerReader::state() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shared;
}

void AnswerReader::waitForNews(int seen) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this, seen] { return m_shared.news != seen; });
}

QByteArray AnswerReader::takeAnswer()
{
    // The thread no longer touches it once it has told that it ended.
    return std::exchange(m_answer, QByteArray());
}

QByteArray AnswerReader::errors() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_errorText;
}

void AnswerReader::tell()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_own.news;
        m_shared = m_own;
    }
    m_changed.notify_all();
    // The owner that ends the reading knows that it ended.
    if (m_stop.load() != Stop::Now && m_news)
        m_news();
}

void AnswerReader::run()
{
    ::pthread_setname_np(::pthread_self(), "publish-read");
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(readSize)]);
    bool answerOpen = buffer != nullptr;
    bool errorsOpen = buffer != nullptr;
    bool draining = false;
    // One read of a pipe: what it takes goes on at once.
    const auto readOnce = [&](int fd, bool answer) {
        const ssize_t got = ::read(fd, buffer.get(), size_t(readSize));
        if (got < 0)
            return errno == EINTR ? Read::More : errno == EAGAIN ? Read::Empty : Read::Closed;
        if (got == 0)
            return Read::Closed;
        try {
            if (answer)
                takeAnswerBytes(buffer.get(), got);
            else
                takeErrors(buffer.get(), got);
        } catch (...) {
            // Nothing can travel back from here: an answer that cannot be taken is no answer.
            refuse();
        }
        return m_own.refused ? Read::Closed : Read::More;
    };
    while ((answerOpen || errorsOpen) && m_stop.load() != Stop::Now) {
        if (m_stop.load() == Stop::Drain)
            draining = true;
        if (draining) {
            // The process has ended: its pipes hold all it wrote, and nothing waits for more.
            Read answer = answerOpen ? Read::More : Read::Closed;
            while (answer == Read::More && m_stop.load() != Stop::Now)
                answer = readOnce(m_answerRead.fd(), true);
            Read errors = errorsOpen && !m_own.refused ? Read::More : Read::Closed;
            while (errors == Read::More && m_stop.load() != Stop::Now)
                errors = readOnce(m_errorRead.fd(), false);
            break;
        }
        pollfd ready[4] = {};
        nfds_t count = 0;
        const auto watch = [&](const UserFilePlatform::Descriptor &fd, bool wanted) {
            if (!wanted || !fd.isOpen())
                return static_cast<pollfd *>(nullptr);
            ready[count] = {fd.fd(), POLLIN, 0};
            return &ready[count++];
        };
        const pollfd *answer = watch(m_answerRead, answerOpen);
        const pollfd *errors = watch(m_errorRead, errorsOpen);
        const pollfd *woken = watch(m_wake, true);
        const pollfd *ended = watch(m_processHandle, true);
        if (::poll(ready, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (woken && woken->revents) {
            quint64 value = 0;
            [[maybe_unused]] const ssize_t taken = ::read(m_wake.fd(), &value, sizeof(value));
            continue;
        }
        if (ended && ended->revents) {
            draining = true;
            continue;
        }
        if (answer && answer->revents && readOnce(m_answerRead.fd(), true) == Read::Closed)
            answerOpen = false;
        if (m_own.refused)
            break;
        if (errors && errors->revents && readOnce(m_errorRead.fd(), false) == Read::Closed)
            errorsOpen = false;
    }
    // Bytes of a frame whose end never came, a part of a header as well, leave the answer cut.
    if (!m_own.refused)
        m_own.inFrame = m_decoder.midFrame();
    m_own.ended = true;
    tell();
}

// The frames are cut from the bytes as they come, without a buffer between: the published bytes
// go on to the sink, and only the small frames are gathered.
void AnswerReader::takeAnswerBytes(const char *data, qint64 size)
{
    using Piece = RenderProtocol::FrameDecoder::Piece;
    QByteArrayView bytes(data, size);
    while (!bytes.isEmpty()) {
        if (m_own.badAnswer) {
            // Counted, so that an answer without end still meets the bound.
            m_received += bytes.size();
            if (m_received > m_bound)
                refuse();
            return;
        }
        const qsizetype before = bytes.size();
        const Piece piece = m_decoder.next(bytes);
        // The renderer cannot have held more than its address space: what goes past that is no
        // answer, and the program stops taking it.
        m_received += before - bytes.size();
        if (m_received > m_bound) {
            refuse();
            return;
        }
        switch (piece.what) {
        case Piece::What::None:
            return;
        case Piece::What::Malformed:
            m_own.malformed = true;
            m_own.badAnswer = true;
            continue;
        case Piece::What::Start:
            // Published bytes count only between the load and the final answer.
            if (piece.kind == Frame::Part && (!m_own.loaded || m_own.answered)) {
                m_own.badAnswer = true;
                continue;
            }
            m_frame.clear();
            break;
        case Piece::What::Payload:
            if (piece.kind == Frame::Part)
                takePart(piece.payload.data(), piece.payload.size());
            else
                m_frame.append(piece.payload.data(), piece.payload.size());
            break;
        }
        if (piece.ends && piece.kind != Frame::Part)
            takeFrame(piece.kind, std::exchange(m_frame, QByteArray()));
    }
}

void AnswerReader::takePart(const char *data, qint64 size)
{
    if (m_sink) {
        m_sink->take(QByteArrayView(data, size));
        return;
    }
    const qsizetype had = m_answer.size();
    if (had + size > m_answer.capacity()) {
        const qsizetype step = had == 0 ? 4 * RenderProtocol::partSize : answerBlock;
        m_answer.reserve(std::max<qsizetype>({had + size, 2 * m_answer.capacity(), step}));
    }
    m_answer.append(data, size);
}

void AnswerReader::takeFrame(Frame kind, QByteArray payload)
{
    if (m_own.answered) {
        m_own.badAnswer = true;
        return;
    }
    switch (kind) {
    case Frame::Loaded:
        if (m_own.loaded)
            m_own.badAnswer = true;
        m_own.loaded = true;
        break;
    case Frame::Failed: // the load's failure is the final answer as well
    case Frame::OutOfMemory:
    case Frame::OutOfStack:
        m_own.answered = true;
        m_own.answerKind = kind;
        m_own.reason = std::move(payload);
        break;
    case Frame::Rendered:
    case Frame::Exception:
        m_own.answered = true;
        m_own.answerKind = kind;
        m_own.reason = std::move(payload);
        m_own.badAnswer = m_own.badAnswer || !m_own.loaded || (kind == Frame::Rendered && !m_own.reason.isEmpty());
        break;
    default:
        m_own.badAnswer = true;
        return;
    }
    tell();
}

void AnswerReader::takeErrors(const char *data, qint64 size)
{
    ::fwrite(data, 1, size_t(size), stderr);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_errorText.size() < keptErrorBytes)
        m_errorText.append(data, std::min<qint64>(size, keptErrorBytes - m_errorText.size()));
}

void AnswerReader::refuse()
{
    m_own.badAnswer = true;
    m_own.refused = true;
    m_frame = QByteArray();
    m_answer = QByteArray();
    // Without a handle the number is used: the process cannot have been reaped while its
    // answer was still arriving, save for the moment after it ended.
    if (m_processHandle.isOpen())
        killByHandle(m_processHandle.fd());
    else if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    tell();
}
