#include "renderprocess.h"

#include "glogstream.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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

// More than the largest block the heap keeps for itself (32 MiB where the program sets it, at
// most that by default).
constexpr qsizetype answerBlock = 64 * mebibyte;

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

// How much of the process's standard error is kept, and how much of it a failure text shows.
constexpr qsizetype keptErrorBytes = 4096;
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

RenderProcess::RenderProcess(QObject *parent)
    : QObject(parent)
    , m_process(*new QProcess)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &RenderProcess::readAnswer);
    connect(&m_process, &QProcess::readyReadStandardError, this, &RenderProcess::readErrors);
    connect(&m_process, &QProcess::finished, this, &RenderProcess::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Every other error ends in finished, which tells how the process ended.
        if (error == QProcess::FailedToStart)
            failedToStart();
    });
}

RenderProcess::~RenderProcess()
{
    QProcess *process = &m_process;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Usually gone by now; a large address space takes the system a while to tear down.
        process->waitForFinished(reapWait);
    }
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Destroying a QProcess waits for the process: the event loop reaps it instead, and one
    // stuck in the system (a hung mount) is left to it for good, never waited for.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    const qint64 pid = process->processId();
    QTimer::singleShot(reapBound, process, [process, pid] {
        if (process->state() != QProcess::NotRunning)
            G_WARN("RenderProcess") << "renderer" << pid << "has not ended" << reapBound << "ms after it was killed; left to the system";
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

void RenderProcess::start(const RenderProtocol::Setup &setup)
{
    m_templateName = setup.templateName;
    m_addressSpace = addressSpaceBound();
    qint64 seconds = std::min<qint64>(environmentBound("OSTREL_RENDER_CPU_SECONDS"), 1 << 20);
    struct rlimit ownTime = {};
    if (seconds > 0 && ::getrlimit(RLIMIT_CPU, &ownTime) == 0 && ownTime.rlim_max != RLIM_INFINITY)
        seconds = std::max<qint64>(1, std::min<qint64>(seconds, qint64(ownTime.rlim_max) - 1));
    m_processorSeconds = int(seconds);
    const rlim_t addressSpace = addressSpaceCanBeBounded ? rlim_t(m_addressSpace) : 0;
    const rlim_t processorSeconds = rlim_t(m_processorSeconds);
    const pid_t parent = ::getpid();
    // Runs in the new process before it becomes the renderer: system calls only.
    m_process.setChildProcessModifier([addressSpace, processorSeconds, parent] {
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
    });
    // The engine's own warnings go on to the program's standard error (readErrors).
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProgram(program());
    m_process.start();
    send(Frame::Setup, RenderProtocol::encodeSetup(setup));
}

void RenderProcess::send(Frame kind, QByteArrayView payload)
{
    if (isFinished() || m_process.state() == QProcess::NotRunning)
        return;
    m_process.write(RenderProtocol::frameHeader(kind, quint64(payload.size())));
    m_process.write(payload.data(), payload.size());
}

void RenderProcess::closeInput()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.closeWriteChannel();
}

void RenderProcess::pushPending()
{
    while (!isFinished() && m_process.bytesToWrite() > 0 && m_process.waitForBytesWritten(0)) {
    }
}

void RenderProcess::cancel()
{
    if (isFinished())
        return;
    m_cancelled = true;
    // Killed, not waited for: the event loop reaps it, or the destructor hands it on.
    disconnect(&m_process, &QProcess::readyReadStandardOutput, this, nullptr);
    m_process.closeReadChannel(QProcess::StandardOutput);
    m_process.kill();
    conclude({Outcome::Kind::Cancelled, {}, {}});
}

void RenderProcess::waitForVerdict()
{
    while (!hasVerdict() && m_process.state() != QProcess::NotRunning) {
        // A process that closed its answer channel has nothing more to say: it is waited for.
        if (!m_process.waitForReadyRead(-1))
            m_process.waitForFinished(-1);
    }
}

void RenderProcess::waitForFinished()
{
    while (!isFinished() && m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(-1);
}

void RenderProcess::readErrors()
{
    const QByteArray bytes = m_process.readAllStandardError();
    ::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    if (m_errors.size() < keptErrorBytes)
        m_errors.append(bytes.left(keptErrorBytes - m_errors.size()));
}

// The frames are read from the process as they come, without a buffer between: the published
// bytes go on to where they are written, and only the small frames are gathered.
void RenderProcess::readAnswer()
{
    try {
        for (;;) {
            if (m_badAnswer) {
                // Counted, so that an answer without end still meets the bound below.
                const qint64 skipped = m_process.skip(std::max<qint64>(m_process.bytesAvailable(), 0));
                m_received += std::max<qint64>(skipped, 0);
                if (m_received > m_addressSpace + 16 * RenderProtocol::headerSize)
                    stopReading();
                return;
            }
            if (!m_inFrame) {
                char header[RenderProtocol::headerSize];
                if (m_process.bytesAvailable() < RenderProtocol::headerSize)
                    return;
                m_process.read(header, RenderProtocol::headerSize);
                m_received += RenderProtocol::headerSize;
                if (!RenderProtocol::decodeHeader(header, m_frameKind, m_frameLeft)) {
                    m_malformed = true;
                    m_badAnswer = true;
                    continue;
                }
                m_inFrame = true;
                m_frame.clear();
            } else {
                // The renderer cannot have held more than its address space: what goes past that
                // is no answer, and the program stops taking it.
                const qint64 available = std::min<qint64>(m_process.bytesAvailable(), qint64(m_frameLeft));
                if (available <= 0 && m_frameLeft > 0)
                    return;
                if (m_received + available > m_addressSpace + 16 * RenderProtocol::headerSize) {
                    stopReading();
                    return;
                }
                if (m_frameKind == Frame::Part) {
                    if (!takePart(available))
                        return;
                } else if (available > 0) {
                    const qsizetype had = m_frame.size();
                    m_frame.resize(had + available);
                    m_process.read(m_frame.data() + had, available);
                    m_received += available;
                    m_frameLeft -= quint64(available);
                }
            }
            if (m_inFrame && m_frameLeft == 0) {
                m_inFrame = false;
                QByteArray payload = std::move(m_frame);
                m_frame = QByteArray();
                if (m_frameKind != Frame::Part)
                    takeFrame(m_frameKind, payload);
            }
        }
    } catch (const std::bad_alloc &) {
        stopReading();
    }
}

bool RenderProcess::takePart(qint64 length)
{
    if (length <= 0)
        return m_frameLeft == 0;
    // Published bytes count only between the load and the final answer.
    if (!m_loaded || m_answered)
        m_badAnswer = true;
    if (m_badAnswer)
        return true;
    qint64 read = 0;
    if (m_answerDevice) {
        if (m_scratch.isEmpty())
            m_scratch.resize(RenderProtocol::partSize);
        const qint64 step = std::min<qint64>(length, m_scratch.size());
        read = m_process.read(m_scratch.data(), step);
        if (read > 0)
            m_answerDevice->write(m_scratch.constData(), read);
    } else {
        // Past its first MiB the answer gets a block larger than any the heap hands out, which
        // the system maps on its own: its untouched pages cost nothing, and it grows further
        // without a copy. Grown in the heap instead, each step would copy the answer and leave
        // the earlier block behind.
        const qsizetype had = m_answer.size();
        if (had + length > m_answer.capacity()) {
            const qsizetype step = had == 0 ? 4 * RenderProtocol::partSize : answerBlock;
            m_answer.reserve(std::max<qsizetype>({had + length, 2 * m_answer.capacity(), step}));
        }
        m_answer.resize(had + length);
        read = m_process.read(m_answer.data() + had, length);
        m_answer.resize(had + std::max<qint64>(read, 0));
    }
    if (read <= 0)
        return false;
    m_received += read;
    m_frameLeft -= quint64(read);
    return true;
}

void RenderProcess::stopReading()
{
    m_badAnswer = true;
    m_answerRefused = true;
    m_inFrame = false;
    m_frame = QByteArray();
    m_answer = QByteArray();
    m_process.kill();
}

void RenderProcess::takeFrame(Frame kind, QByteArray &payload)
{
    const bool verdictBefore = hasVerdict();
    if (m_answered) {
        m_badAnswer = true;
        return;
    }
    switch (kind) {
    case Frame::Loaded:
        if (m_loaded)
            m_badAnswer = true;
        m_loaded = true;
        break;
    case Frame::Failed: // the load's failure is the final answer as well
    case Frame::OutOfMemory:
    case Frame::OutOfStack:
        m_answered = true;
        m_answerKind = kind;
        m_reason = std::move(payload);
        break;
    case Frame::Rendered:
    case Frame::Exception:
        m_answered = true;
        m_answerKind = kind;
        m_reason = std::move(payload);
        m_badAnswer = m_badAnswer || !m_loaded || (kind == Frame::Rendered && !m_reason.isEmpty());
        break;
    default:
        m_badAnswer = true;
        break;
    }
    if (!verdictBefore && hasVerdict())
        emit verdictArrived();
}

void RenderProcess::processFinished(int exitCode, QProcess::ExitStatus status)
{
    readErrors();
    readAnswer();
    if (m_cancelled)
        conclude({Outcome::Kind::Cancelled, {}, {}});
    else
        conclude(endedBy(exitCode, status));
}

void RenderProcess::failedToStart()
{
    if (isFinished())
        return;
    conclude({Outcome::Kind::Stopped, {},
              tr("The template engine could not be started to render %1: %2").arg(m_templateName,
                                                                                   m_process.errorString())});
}

void RenderProcess::conclude(Outcome outcome)
{
    if (isFinished())
        return;
    m_outcome = std::move(outcome);
    emit finished();
}

QString RenderProcess::loaderText() const
{
    QString text = QString::fromLocal8Bit(m_errors).simplified();
    if (text.size() > shownErrorCharacters) {
        qsizetype cut = shownErrorCharacters;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QStringLiteral("...");
    }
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
    const quint64 stackBytes = m_answerKind == Frame::OutOfStack ? RenderProtocol::stackOfFrame(m_answer) : 0;
    const QString stack = tr("The template engine stopped while rendering %1: it ran out of stack space (%2)")
                                  .arg(name, sizeText(stackBytes > 0 ? qint64(stackBytes) : qint64(RenderProtocol::stackSize)));
    const QString unreadable = tr("The template engine stopped while rendering %1: its answer could not be read").arg(name);
    if (m_answerRefused)
        return stopped(unreadable);
    const bool answered = m_answered && !m_badAnswer && !m_malformed && !m_inFrame;
    if (status == QProcess::CrashExit) {
        // The process tells what it ran out of, where it can, just before it dies.
        if (m_answered && m_answerKind == Frame::OutOfMemory)
            return stopped(memory);
        if (m_answered && m_answerKind == Frame::OutOfStack)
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
    if (exitCode == loaderFailure && !m_answered && !loaderText().isEmpty())
        return stopped(tr("The template engine could not be started to render %1: %2").arg(name, loaderText()));
    if (exitCode != 0)
        return stopped(tr("The template engine stopped while rendering %1: it ended with exit code %2").arg(name).arg(exitCode));
    if (!answered)
        return stopped(unreadable);
    switch (m_answerKind) {
    case Frame::Rendered:
        return {Outcome::Kind::Rendered, m_answer, {}};
    case Frame::Failed:
        return {Outcome::Kind::Refused, {}, RenderProtocol::readableReason(QString::fromUtf8(m_reason))};
    case Frame::OutOfMemory:
        return stopped(memory);
    case Frame::OutOfStack:
        return stopped(stack);
    default:
        return stopped(tr("The template engine stopped while rendering %1: it failed with an unexpected error (%2)")
                               .arg(name, RenderProtocol::readableReason(QString::fromUtf8(m_reason))));
    }
}
