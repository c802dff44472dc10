#include "crashhandler.h"

#include "crashdumpfolder.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

// A handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT runs on an alternate stack (of the
// installing thread). On a crash it writes one dump named by a fresh GUID with ".dmp", created
// exclusively with mode 0600; when that succeeded it starts the program again under its own path
// with the arguments "--gui" and "--report-crash" and lets the signal end the process. A failed
// dump write hands the signal to whatever handler was there before, without a restart. The
// handler uses only memory prepared at installation and async-signal-safe calls; the backtrace
// machinery is loaded at installation so that its first use in the handler allocates nothing.

namespace {

const int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int maxFrames = 64;
const int maxVersionLength = 128;
const int guidLength = 36;

// Everything the handler touches, prepared at installation and never freed.
struct CrashState
{
    // The private folder, opened at installation; -1 when it could not be made private.
    int folder = -1;
    char dumpName[guidLength + sizeof(".dmp")] = {};
    char *programPath = nullptr;
    // The program's own path stays its name (argv[0]); "--gui" keeps the restart out of the
    // console mode that any other argument selects.
    char guiArgument[sizeof("--gui")] = "--gui";
    char reportArgument[sizeof("--report-crash")] = "--report-crash";
    char *restartArguments[4] = {nullptr, nullptr, nullptr, nullptr};
    char version[maxVersionLength] = {};
    uint32_t versionLength = 0;
    uint64_t loadAddress = 0;
    void *frames[maxFrames] = {};
    // The handler's stack. The kernel's copy of the pointer is the only other one, and no
    // scan of the program's memory sees it.
    char *alternateStack = nullptr;
    unsigned char record[64 + maxVersionLength + 8 * maxFrames] = {};
    struct sigaction previous[sizeof(handledSignals) / sizeof(handledSignals[0])] = {};
};

CrashState *state = nullptr;
std::atomic<bool> handling{false};

char *copyOf(const QByteArray &bytes)
{
    char *copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.constData(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

int programHeaderVisitor(struct dl_phdr_info *info, size_t, void *data)
{
    // The first object is the program itself.
    *static_cast<uint64_t *>(data) = info->dlpi_addr;
    return 1;
}

unsigned char *put32(unsigned char *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        *at++ = static_cast<unsigned char>(value >> (8 * i));
    return at;
}

unsigned char *put64(unsigned char *at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        *at++ = static_cast<unsigned char>(value >> (8 * i));
    return at;
}

// A version 4 GUID in its usual lower-case form, written into exactly guidLength characters.
void writeGuid(char *out)
{
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy at hand: time and process id still keep names apart between crashes.
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t mix[2] = {static_cast<uint64_t>(now.tv_sec) ^ (static_cast<uint64_t>(getpid()) << 32),
                                 static_cast<uint64_t>(now.tv_nsec)};
        std::memcpy(bytes, mix, sizeof bytes);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789abcdef";
    int position = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[position++] = '-';
        out[position++] = hex[bytes[i] >> 4];
        out[position++] = hex[bytes[i] & 0x0F];
    }
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Past the file-size limit a write fails, as on a full disk, instead of ending the process by
// its signal before the cut dump is removed.
class FileSizeSignalIgnored
{
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &m_previous);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &m_previous, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction m_previous = {};
};

// Dump layout, every number little-endian:
//   offset  size  field
//        0     4  magic "ODMP"
//        4     4  layout version, 1
//        8     4  signal number
//       12     4  signal code (si_code)
//       16     8  fault address (si_addr)
//       24     8  kernel thread id of the crashing thread
//       32     8  process id
//       40     8  crash time, seconds since 1970-01-01 UTC
//       48     8  load address of the program file (to map the frames onto its symbols)
//       56     4  length N of the program version in bytes
//       60     N  program version, UTF-8, no terminator
//     60+N     4  number M of stack frames (at most 64)
//     64+N   8*M  return addresses, innermost first
bool writeDump(int signalNumber, const siginfo_t *info)
{
    if (state->folder < 0)
        return false;
    const FileSizeSignalIgnored fileSizeSignal;
    writeGuid(state->dumpName);
    std::memcpy(state->dumpName + guidLength, ".dmp", sizeof(".dmp"));
    const int fd = openat(state->folder, state->dumpName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const int frameCount = backtrace(state->frames, maxFrames);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);

    unsigned char *at = state->record;
    std::memcpy(at, "ODMP", 4);
    at = put32(at + 4, 1);
    at = put32(at, static_cast<uint32_t>(signalNumber));
    at = put32(at, static_cast<uint32_t>(info ? info->si_code : 0));
    at = put64(at, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    at = put64(at, static_cast<uint64_t>(syscall(SYS_gettid)));
    at = put64(at, static_cast<uint64_t>(getpid()));
    at = put64(at, static_cast<uint64_t>(now.tv_sec));
    at = put64(at, state->loadAddress);
    at = put32(at, state->versionLength);
    std::memcpy(at, state->version, state->versionLength);
    at += state->versionLength;
    const uint32_t frames = frameCount > 0 ? static_cast<uint32_t>(frameCount) : 0;
    at = put32(at, frames);
    for (uint32_t i = 0; i < frames; ++i)
        at = put64(at, reinterpret_cast<uintptr_t>(state->frames[i]));

    const bool written = writeAll(fd, state->record, static_cast<size_t>(at - state->record));
    if (close(fd) == 0 && written)
        return true;
    // A cut-off dump (full disk, file-size limit) would be sent as a report of its own.
    unlinkat(state->folder, state->dumpName, 0);
    return false;
}

void restartForReport()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // _Fork runs no fork handlers, so a crash inside the allocator cannot lock up the restart.
    const pid_t child = _Fork();
#else
    const pid_t child = fork();
#endif
    if (child != 0)
        return;
    // The crashing signal is blocked while its handler runs, and exec keeps the mask.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(state->programPath, state->restartArguments, environ);
    _exit(127);
}

int indexOfSignal(int signalNumber)
{
    for (size_t i = 0; i < sizeof(handledSignals) / sizeof(handledSignals[0]); ++i) {
        if (handledSignals[i] == signalNumber)
            return static_cast<int>(i);
    }
    return -1;
}

void crashSignalHandler(int signalNumber, siginfo_t *info, void *)
{
    const int index = indexOfSignal(signalNumber);
    // Only the first crash writes a dump; a second one (another thread, or the handler itself)
    // just ends the process.
    if (!handling.exchange(true) && writeDump(signalNumber, info)) {
        restartForReport();
        signal(signalNumber, SIG_DFL);
    } else if (index >= 0) {
        sigaction(signalNumber, &state->previous[index], nullptr);
    } else {
        signal(signalNumber, SIG_DFL);
    }
    // Returning from a fault re-runs the faulting instruction under the new disposition; raised
    // signals (abort, kill) need raising once more.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signalNumber);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(signalNumber);
}

} // namespace

void installCrashHandler()
{
    if (state)
        return;
    state = new CrashState;

    // Held open, so the handler writes into this very folder even if the path changes later.
    const QString folder = crashDumpFolder();
    if (makePrivateCrashDumpFolder(folder))
        state->folder = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    state->programPath = copyOf(QFile::encodeName(QCoreApplication::applicationFilePath()));
    state->restartArguments[0] = state->programPath;
    state->restartArguments[1] = state->guiArgument;
    state->restartArguments[2] = state->reportArgument;
    QByteArray version = QCoreApplication::applicationVersion().toUtf8().left(maxVersionLength);
    std::memcpy(state->version, version.constData(), version.size());
    state->versionLength = static_cast<uint32_t>(version.size());
    dl_iterate_phdr(programHeaderVisitor, &state->loadAddress);

    // The first backtrace loads the unwinder; afterwards it runs without allocating.
    backtrace(state->frames, maxFrames);

    // A stack overflow leaves no room on the thread's own stack for the handler.
    stack_t alternate = {};
    alternate.ss_size = static_cast<size_t>(SIGSTKSZ) > 65536 ? static_cast<size_t>(SIGSTKSZ) : 65536;
    state->alternateStack = new char[alternate.ss_size];
    alternate.ss_sp = state->alternateStack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : handledSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (size_t i = 0; i < sizeof(handledSignals) / sizeof(handledSignals[0]); ++i)
        sigaction(handledSignals[i], &action, &state->previous[i]);
}
