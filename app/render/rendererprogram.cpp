#include "rendererprogram.h"

#include "heapsettings.h"
#include "renderprotocol.h"
#include "scriptengineenvironment.h"
#include "templaterenderer.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using RenderProtocol::Frame;

namespace {

// Where the answer goes: standard output as the editor connected it. Standard output itself
// then leads to standard error, so that nothing a library prints can break an answer.
int answerChannel = -1;
long pageSize = 4096;
// The lowest address of the worker's stack: a fault just below it is the stack running out.
uintptr_t stackLimit = 0;
// The answer for a stack that ran out, made beforehand: it carries the size the worker's stack
// really has, so the editor's text names what was set, not what was meant.
char outOfStackAnswer[RenderProtocol::headerSize + 8] = {};

bool writeAll(int channel, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(channel, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

void answer(Frame kind, QByteArrayView payload = {})
{
    const QByteArray header = RenderProtocol::frameHeader(kind, quint64(payload.size()));
    writeAll(answerChannel, header.constData(), size_t(header.size()));
    writeAll(answerChannel, payload.data(), size_t(payload.size()));
}

// Hands the published bytes to the editor as the engine renders them, a Part at a time, so that
// the answer is held whole in neither process. Each Part leaves in one write with its header.
class AnswerParts : public QIODevice
{
public:
    AnswerParts() : m_frame(new char[size_t(RenderProtocol::headerSize + RenderProtocol::partSize)])
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Sends what is held: the bytes rendered so far are all with the editor.
    void sendHeld()
    {
        if (m_held == 0)
            return;
        m_frame[0] = char(Frame::Part);
        const quint64 length = quint64(m_held);
        std::memcpy(m_frame.get() + 1, &length, sizeof(length));
        writeAll(answerChannel, m_frame.get(), size_t(RenderProtocol::headerSize + m_held));
        m_held = 0;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 left = size; left > 0;) {
            const qint64 taken = std::min(left, RenderProtocol::partSize - m_held);
            std::memcpy(m_frame.get() + RenderProtocol::headerSize + m_held, data, size_t(taken));
            m_held += taken;
            data += taken;
            left -= taken;
            if (m_held == RenderProtocol::partSize)
                sendHeld();
        }
        return size;
    }

private:
    std::unique_ptr<char[]> m_frame;
    qint64 m_held = 0;
};

// Ends at once after the answer: the engine's teardown can take long or fail, and has nothing
// left to tell.
[[noreturn]] void finish(int code)
{
    ::_exit(code);
}

// Async-signal-safe: whether the address space in use is within an eighth of its bound.
bool nearAddressSpaceBound()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return false;
    char text[64];
    const ssize_t length = ::read(statm, text, sizeof(text));
    ::close(statm);
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + unsigned(text[i] - '0');
    return pages * unsigned(pageSize) > limit.rlim_cur - limit.rlim_cur / 8;
}

// Tells the editor, where it can, why the process dies: the stack ran out, or the memory did
// (an allocation that cannot fail cleanly, such as the script engine's heap growing).
void reportFatalSignal(int signal, siginfo_t *info, void *)
{
    Frame kind = Frame::OutOfMemory;
    bool known = false;
    // Only a fault the system raised has an address; a signal another process sent has none.
    if ((signal == SIGSEGV || signal == SIGBUS) && info && info->si_code > 0 && stackLimit != 0) {
        const auto address = uintptr_t(info->si_addr);
        if (address < stackLimit + uintptr_t(pageSize) && address + (1 << 20) >= stackLimit) {
            kind = Frame::OutOfStack;
            known = true;
        }
    }
    if (!known)
        known = nearAddressSpaceBound();
    if (known && kind == Frame::OutOfStack) {
        writeAll(answerChannel, outOfStackAnswer, sizeof(outOfStackAnswer));
    } else if (known) {
        char header[RenderProtocol::headerSize] = {char(kind)};
        writeAll(answerChannel, header, sizeof(header));
    }
    // The handler is gone: the signal's own action follows, also for one another process sent.
    ::raise(signal);
}

void installFatalSignalReports()
{
    struct sigaction action = {};
    action.sa_sigaction = reportFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        ::sigaction(signal, &action, nullptr);
}

// The handler runs on a stack of its own, since the worker's may be the one that ran out.
void prepareWorkerStack()
{
    static char alternate[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof(alternate);
    ::sigaltstack(&stack, nullptr);
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        void *lowest = nullptr;
        size_t size = 0;
        if (::pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
            stackLimit = uintptr_t(lowest);
            const QByteArray answer = RenderProtocol::outOfStackFrame(quint64(size));
            std::memcpy(outOfStackAnswer, answer.constData(), std::min(sizeof(outOfStackAnswer), size_t(answer.size())));
        }
        ::pthread_attr_destroy(&attributes);
    }
}

// The next whole frame from standard input; the process ends when the editor closed it first.
void readFrame(RenderProtocol::FrameReader &reader, Frame &kind, QByteArray &payload)
{
    char chunk[64 * 1024];
    while (!reader.next(kind, payload)) {
        if (reader.malformed())
            finish(2);
        const ssize_t length = ::read(STDIN_FILENO, chunk, sizeof(chunk));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            finish(1);
        reader.append(QByteArrayView(chunk, length));
    }
}

void serve()
{
    RenderProtocol::FrameReader reader;
    Frame kind;
    QByteArray payload;
    readFrame(reader, kind, payload);
    const std::optional<RenderProtocol::Setup> setup =
            kind == Frame::Setup ? RenderProtocol::decodeSetup(payload) : std::nullopt;
    if (!setup)
        finish(2);
    // Every message in the editor's language, the framework's and Qt's own texts as well.
    std::vector<std::unique_ptr<QTranslator>> translators;
    for (const QByteArray &translation : setup->translations) {
        auto translator = std::make_unique<QTranslator>();
        if (!translation.isEmpty()
            && translator->load(reinterpret_cast<const uchar *>(translation.constData()), int(translation.size()))) {
            QCoreApplication::installTranslator(translator.get());
            translators.push_back(std::move(translator));
        }
    }

    TemplateRenderer renderer(*setup);
    QString reason;
    if (!renderer.load(&reason)) {
        answer(Frame::Failed, reason.toUtf8());
        finish(0);
    }
    answer(Frame::Loaded);

    QVariantMap globals;
    QVariantList bodies;
    // The reader's table of shared points goes before the render.
    auto values = std::make_unique<RenderProtocol::ValueReader>();
    for (;;) {
        readFrame(reader, kind, payload);
        QVariant value;
        if (kind == Frame::End)
            break;
        if ((kind != Frame::Globals && kind != Frame::Body) || !values->read(payload, value))
            finish(2);
        if (kind == Frame::Globals)
            globals = value.toMap();
        else
            bodies.append(std::move(value));
    }
    payload = QByteArray();
    values.reset();

    AnswerParts parts;
    if (renderer.render(globals, bodies, &parts, &reason)) {
        parts.sendHeld();
        answer(Frame::Rendered);
    } else {
        answer(Frame::Failed, reason.toUtf8());
    }
    finish(0);
}

void serveAndAnswerFailures()
{
    prepareWorkerStack();
    try {
        serve();
    } catch (const std::bad_alloc &) {
        answer(Frame::OutOfMemory);
    } catch (const std::exception &unexpected) {
        answer(Frame::Exception, QByteArrayView(unexpected.what()));
    }
    finish(0);
}

} // namespace

int runRenderer(int argc, char **argv)
{
    answerChannel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answerChannel < 0)
        return 2;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // A pipe that holds a few Parts lets the engine go on while the editor writes; the system
    // may refuse the size, and the answer then goes in smaller steps.
    ::fcntl(answerChannel, F_SETPIPE_SZ, int(4 * RenderProtocol::partSize));
    pageSize = ::sysconf(_SC_PAGESIZE);
    installFatalSignalReports();
    // The script engine backs some of its memory with files, which the file-size limit bounds
    // too: past it a mapping fails and the engine does without, where the signal would end us.
    ::signal(SIGXFSZ, SIG_IGN);

    HeapSettings::keepFreedMemoryForReuse();
    HeapSettings::shareOneHeap();
    prepareScriptEngineEnvironment();
    QCoreApplication application(argc, argv);
    QThread *worker = QThread::create(serveAndAnswerFailures);
    worker->setObjectName(QStringLiteral("render"));
    worker->setStackSize(RenderProtocol::stackSize);
    worker->start();
    worker->wait();
    // The worker ends the process; here only when it could not be started.
    answer(Frame::OutOfMemory);
    return 0;
}
