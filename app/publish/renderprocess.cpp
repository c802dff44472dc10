#include "renderprocess.h"

#include "answersink.h"
#include "filework.h"
#include "glogstream.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ADDRESS_SANITIZER 1
#endif
#endif

using RenderProtocol::Frame;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// The address sanitizer reserves terabytes of address space at start: a sanitized renderer
// could not run at all under the bound.
#ifdef OSTREL_ADDRESS_SANITIZER
constexpr bool addressSpaceCanBeBounded = false;
#else
constexpr bool addressSpaceCanBeBounded = true;
#endif

QString &programForTests()
{
    static QString path;
    return path;
}

// A bound the environment gives in whole units, or 0 for none.
qint64 environmentBound(const char *name)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// How much of the process's standard error a failure text shows.
constexpr qsizetype shownErrorCharacters = 500;
constexpr int loaderFailure = 127;

QString sizeText(qint64 bytes)
{
    constexpr qint64 gibibyte = 1024 * mebibyte;
    if (bytes % gibibyte == 0)
        return QStringLiteral("%1 GiB").arg(bytes / gibibyte);
    return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
}

} // namespace

// The reading thread tells its news through this, so that it never posts to a RenderProcess that
// is gone: the owner cuts it under the lock before it goes.
struct RenderNews
{
    std::mutex lock;
    RenderProcess *to = nullptr;
};

RenderProcess::RenderProcess(QObject *parent)
    : QObject(parent)
    , m_process(std::make_unique<QProcess>())
{
    connect(m_process.get(), &QProcess::finished, this, &RenderProcess::processFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Every other error ends in finished, which tells how the process ended.
        if (error == QProcess::FailedToStart)
            failedToStart();
    });
}

RenderProcess::~RenderProcess()
{
    // The reading goes first, on its own: it may be handing bytes to the sink.
    letReadingGo();
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Usually gone by now; a large address space takes the system a while to tear down.
        m_process->waitForFinished(reapWait);
    }
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Destroying a QProcess waits for the process: the event loop reaps it instead, and one
    // stuck in the system (a hung mount) is left to it for good, never waited for.
    QProcess *process = m_process.release();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    const qint64 pid = process->processId();
    QTimer::singleShot(reapBound, process, [process, pid] {
        if (process->state() != QProcess::NotRunning)
            G_WARN("RenderProcess") << "renderer" << pid << "has not ended" << reapBound << "ms after it was killed; left to the system";
    });
}

void RenderProcess::letReadingGo()
{
    if (m_news) {
        std::lock_guard<std::mutex> lock(m_news->lock);
        m_news->to = nullptr;
    }
    if (!m_reader && !m_sink)
        return;
    ++m_lettingGo;
    // The reader's destruction stops its thread and waits for it there; the sink then removes
    // what it staged.
    FileWork::start([reader = std::move(m_reader), sink = std::move(m_sink)]() mutable {
        reader.reset();
        sink.reset();
    }, this, [this] {
        if (--m_lettingGo == 0)
            emit readingEnded();
    });
}

QString RenderProcess::program()
{
    if (!programForTests().isEmpty())
        return programForTests();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-render");
}

void RenderProcess::setProgramForTests(const QString &path)
{
    programForTests() = path;
}

qint64 RenderProcess::addressSpaceBound()
{
    qint64 bound = maximumAddressSpace;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        bound = std::min(bound, qint64(pages) * pageSize / 2);
    if (const qint64 asked = environmentBound("OSTREL_RENDER_MEMORY_MIB"))
        bound = std::min(bound, asked * mebibyte);
    // What this process may have, the process it starts may have at most.
    struct rlimit own = {};
    if (::getrlimit(RLIMIT_AS, &own) == 0 && own.rlim_max != RLIM_INFINITY)
        bound = std::min(bound, qint64(own.rlim_max));
    return bound / mebibyte * mebibyte;
}

RenderBounds RenderBounds::ofEnvironment()
{
    RenderBounds bounds;
    bounds.addressSpace = RenderProcess::addressSpaceBound();
    qint64 seconds = std::min<qint64>(environmentBound("OSTREL_RENDER_CPU_SECONDS"), 1 << 20);
    struct rlimit ownTime = {};
    if (seconds > 0 && ::getrlimit(RLIMIT_CPU, &ownTime) == 0 && ownTime.rlim_max != RLIM_INFINITY)
        seconds = std::max<qint64>(1, std::min<qint64>(seconds, qint64(ownTime.rlim_max) - 1));
    bounds.processorSeconds = int(seconds);
    return bounds;
}

void RenderProcess::start(const RenderProtocol::Setup &setup, std::unique_ptr<AnswerSink> sink)
{
    m_sink = std::move(sink);
    m_templateName = setup.templateName;
    const Bounds bounds = m_bounds ? *m_bounds : Bounds::ofEnvironment();
    m_addressSpace = bounds.addressSpace;
    m_processorSeconds = bounds.processorSeconds;
    const rlim_t addressSpace = addressSpaceCanBeBounded ? rlim_t(m_addressSpace) : 0;
    const rlim_t processorSeconds = rlim_t(m_processorSeconds);
    const pid_t parent = ::getpid();
    // The answer and the standard error come through pipes read on a thread of their own; this
    // object hears from it only when the state of the answer changes.
    m_news = std::make_shared<RenderNews>();
    m_news->to = this;
    m_reader = std::make_unique<AnswerReader>(m_sink.get(), m_addressSpace + 16 * RenderProtocol::headerSize, [news = m_news] {
        std::lock_guard<std::mutex> lock(news->lock);
        if (news->to)
            QMetaObject::invokeMethod(news->to, &RenderProcess::takeNews, Qt::QueuedConnection);
    });
    if (!m_reader->open()) {
        const int error = errno;
        conclude(stopped(tr("The template engine could not be started to render %1: %2")
                                 .arg(m_templateName, qt_error_string(error))));
        return;
    }
    const AnswerReader *reader = m_reader.get();
    // Runs in the new process before it becomes the renderer: system calls only.
    m_process->setChildProcessModifier([addressSpace, processorSeconds, parent, reader] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (addressSpace > 0) {
            const struct rlimit bound = {addressSpace, addressSpace};
            if (::setrlimit(RLIMIT_AS, &bound) != 0)
                ::_exit(126);
        }
        if (processorSeconds > 0) {
            const struct rlimit bound = {processorSeconds, processorSeconds + 1};
            if (::setrlimit(RLIMIT_CPU, &bound) != 0)
                ::_exit(126);
        }
        if (!reader->childSetUp())
            ::_exit(126);
    });
    // Standard output and error are the reader's: QProcess opens no channel for them.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setProgram(program());
    m_process->start();
    if (isFinished())
        return;
    m_reader->start(pid_t(m_process->processId()));
    send(Frame::Setup, RenderProtocol::encodeSetup(setup));
}

void RenderProcess::send(Frame kind, QByteArrayView payload)
{
    if (isFinished() || m_process->state() == QProcess::NotRunning)
        return;
    m_process->write(RenderProtocol::frameHeader(kind, quint64(payload.size())));
    m_process->write(payload.data(), payload.size());
}

void RenderProcess::sendFrame(const QByteArray &frame)
{
    if (isFinished() || m_process->state() == QProcess::NotRunning)
        return;
    m_process->write(frame);
}

void RenderProcess::closeInput()
{
    if (m_process->state() != QProcess::NotRunning)
        m_process->closeWriteChannel();
}

void RenderProcess::pushPending()
{
    while (!isFinished() && m_process->bytesToWrite() > 0 && m_process->waitForBytesWritten(0)) {
    }
}

void RenderProcess::cancel()
{
    // Once finished, a sink not taken holds what was staged: it goes with the reading.
    if (isFinished()) {
        letReadingGo();
        return;
    }
    m_cancelled = true;
    m_process->kill();
    letReadingGo();
    conclude({Outcome::Kind::Cancelled, {}, {}});
    // Usually gone at once; otherwise the event loop reaps it, or the destructor hands it on.
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(reapWait);
}

std::unique_ptr<AnswerSink> RenderProcess::takeSink()
{
    if (!isFinished())
        return {};
    return std::move(m_sink);
}

void RenderProcess::waitForVerdict()
{
    while (!hasVerdict()) {
        // A process whose answer has ended has nothing more to say: it is waited for.
        if (m_reading.ended || m_process->state() == QProcess::NotRunning) {
            waitForFinished();
            return;
        }
        if (m_process->bytesToWrite() > 0)
            m_process->waitForBytesWritten(-1);
        else
            m_reader->waitForNews(m_reading.news);
        takeNews();
    }
}

void RenderProcess::waitForFinished()
{
    while (!isFinished()) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->waitForFinished(-1);
        } else if (!m_exited) {
            failedToStart();
        } else {
            m_reader->waitForNews(m_reading.news);
            takeNews();
        }
    }
}

void RenderProcess::takeNews()
{
    if (!m_reader || isFinished())
        return;
    const bool verdictBefore = hasVerdict();
    m_reading = m_reader->state();
    m_loaded = m_reading.loaded;
    m_answered = m_reading.answered;
    // An answer past every bound: the reader has killed the process already, where it could.
    if (m_reading.refused)
        m_process->kill();
    if (!verdictBefore && hasVerdict()) {
        emit verdictArrived();
        if (isFinished())
            return;
    }
    if (m_reading.ended && m_exited) {
        m_reader->stop();
        m_answer = m_reader->takeAnswer();
        m_errors = m_reader->errors();
        conclude(endedBy(m_exitCode, m_exitStatus));
    }
}

void RenderProcess::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_exited = true;
    m_exitCode = exitCode;
    m_exitStatus = status;
    if (m_cancelled) {
        conclude({Outcome::Kind::Cancelled, {}, {}});
        return;
    }
    // What its pipes still hold is read; the reader then tells that the answer has ended.
    if (m_reader)
        m_reader->processEnded();
    takeNews();
}

void RenderProcess::failedToStart()
{
    if (isFinished())
        return;
    conclude({Outcome::Kind::Stopped, {},
              tr("The template engine could not be started to render %1: %2").arg(m_templateName,
                                                                                   m_process->errorString())});
}

void RenderProcess::conclude(Outcome outcome)
{
    if (isFinished())
        return;
    if (m_reader) {
        m_reader->stop();
        m_reading = m_reader->state();
        m_errors = m_reader->errors();
    }
    m_outcome = std::move(outcome);
    emit finished();
}

QString RenderProcess::loaderText() const
{
    QString text = QString::fromLocal8Bit(m_errors).simplified();
    if (text.size() > shownErrorCharacters)
        text = RenderProtocol::headOf(text, shownErrorCharacters) + QStringLiteral("...");
    return text;
}

RenderProcess::Outcome RenderProcess::stopped(const QString &text) const
{
    return {Outcome::Kind::Stopped, {}, text};
}

RenderProcess::Outcome RenderProcess::endedBy(int exitCode, QProcess::ExitStatus status) const
{
    const QString name = m_templateName;
    const QString memory = tr("The template engine stopped while rendering %1: it ran out of memory (%2)")
                                   .arg(name, sizeText(m_addressSpace));
    // The renderer names the stack its engine had; an answer without it counts what was asked for.
    const quint64 stackBytes = m_reading.answerKind == Frame::OutOfStack ? RenderProtocol::stackOfFrame(m_reading.reason) : 0;
    const QString stack = tr("The template engine stopped while rendering %1: it ran out of stack space (%2)")
                                  .arg(name, sizeText(stackBytes > 0 ? qint64(stackBytes) : qint64(RenderProtocol::stackSize)));
    const QString unreadable = tr("The template engine stopped while rendering %1: its answer could not be read").arg(name);
    if (m_reading.refused)
        return stopped(unreadable);
    const bool answered = m_reading.answered && !m_reading.badAnswer && !m_reading.malformed && !m_reading.inFrame;
    if (status == QProcess::CrashExit) {
        // The process tells what it ran out of, where it can, just before it dies.
        if (m_reading.answered && m_reading.answerKind == Frame::OutOfMemory)
            return stopped(memory);
        if (m_reading.answered && m_reading.answerKind == Frame::OutOfStack)
            return stopped(stack);
        // On a crash the exit code is the signal's number.
        if (exitCode == SIGXCPU && m_processorSeconds > 0) {
            return stopped(tr("The template engine stopped while rendering %1: it used up its processor time (%2 s)")
                                   .arg(name)
                                   .arg(m_processorSeconds));
        }
        return stopped(tr("The template engine stopped while rendering %1: it crashed (signal %2)").arg(name).arg(exitCode));
    }
    // The system's loader ends a program it cannot start with 127, after saying why.
    if (exitCode == loaderFailure && !m_reading.answered && !loaderText().isEmpty())
        return stopped(tr("The template engine could not be started to render %1: %2").arg(name, loaderText()));
    if (exitCode != 0)
        return stopped(tr("The template engine stopped while rendering %1: it ended with exit code %2").arg(name).arg(exitCode));
    if (!answered)
        return stopped(unreadable);
    switch (m_reading.answerKind) {
    case Frame::Rendered:
        return {Outcome::Kind::Rendered, m_answer, {}};
    case Frame::Failed:
        return {Outcome::Kind::Refused, {}, RenderProtocol::readableReason(QString::fromUtf8(m_reading.reason))};
    case Frame::OutOfMemory:
        return stopped(memory);
    case Frame::OutOfStack:
        return stopped(stack);
    default:
        return stopped(tr("The template engine stopped while rendering %1: it failed with an unexpected error (%2)")
                               .arg(name, RenderProtocol::readableReason(QString::fromUtf8(m_reading.reason))));
    }
}
