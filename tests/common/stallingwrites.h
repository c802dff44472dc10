#pragma once

// A volume that stops answering, as a network share or a USB stick does: once armed, the calls
// that write (write, pwrite), that flush and rename (fsync, fdatasync, syncfs, rename,
// renameat2) or that look at a file (the stat family) on files below one folder block until the
// test releases them, in whatever thread makes them; the kinds combine with |. Include it in exactly one file of a test program: it defines those calls for the
// whole program and hands every other call on to the system's own. The release may come from a
// thread of the test's own, so that a program that waits on its window's thread still ends; it
// may make the held calls fail, as a volume that comes back with an error does.

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace StallingWrites {

enum class Calls : unsigned { Writes = 1, Flushes = 2, Looks = 4 };

inline Calls operator|(Calls a, Calls b)
{
    return Calls(unsigned(a) | unsigned(b));
}

namespace detail {

struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    std::atomic<bool> armed{false};
    Calls calls = Calls::Writes;
    char folder[4096] = {};
    size_t folderLength = 0;
    std::atomic<int> waiting{0};
    int failWith = 0; // the errno the held calls end with; 0: they go on
    std::atomic<int> stalled{0}; // calls held so far since armed
};

inline Gate &gate()
{
    static Gate g;
    return g;
}

inline bool below(const char *path, const Gate &g)
{
    return path && std::strncmp(path, g.folder, g.folderLength) == 0
           && (path[g.folderLength] == '/' || path[g.folderLength] == '\0');
}

inline bool fdBelow(int fd, const Gate &g)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return below(target, g);
}

// A path relative to a folder descriptor counts by the folder's own path.
inline bool atBelow(int folder, const char *path, const Gate &g)
{
    if (path && path[0] == '/')
        return below(path, g);
    return folder == AT_FDCWD ? false : fdBelow(folder, g);
}

// True when the held call is to fail with failWith.
inline bool holdIf(Calls calls, bool matches)
{
    Gate &g = gate();
    if (!g.armed.load() || (unsigned(g.calls) & unsigned(calls)) == 0 || !matches)
        return false;
    std::unique_lock<std::mutex> lock(g.lock);
    if (!g.armed.load())
        return false;
    ++g.waiting;
    ++g.stalled;
    g.opened.wait(lock, [&g] { return !g.armed.load(); });
    --g.waiting;
    if (g.failWith == 0)
        return false;
    errno = g.failWith;
    return true;
}

template <class Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace detail

// From now on the calls of that kind on files below folder (an absolute path, links resolved)
// block until release.
inline void stallBelow(const QByteArray &folder, Calls calls)
{
    detail::Gate &g = detail::gate();
    std::lock_guard<std::mutex> lock(g.lock);
    g.calls = calls;
    g.folderLength = std::min(size_t(folder.size()), sizeof g.folder - 1);
    std::memcpy(g.folder, folder.constData(), g.folderLength);
    g.folder[g.folderLength] = '\0';
    g.stalled = 0;
    g.failWith = 0;
    g.armed = true;
}

// The calls held go on, or fail with error when it is not 0, and no more are held. Safe from
// any thread.
inline void release(int error = 0)
{
    detail::Gate &g = detail::gate();
    {
        std::lock_guard<std::mutex> lock(g.lock);
        g.failWith = error;
        g.armed = false;
    }
    g.opened.notify_all();
}

// How many calls wait at the gate now.
inline int waiting()
{
    return detail::gate().waiting.load();
}

inline int stalled()
{
    return detail::gate().stalled.load();
}

} // namespace StallingWrites

extern "C" int statx(int folder, const char *path, int flags, unsigned int mask, struct statx *buffer) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int, const char *, int, unsigned int, struct statx *)>("statx");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Looks, detail::atBelow(folder, path, detail::gate())))
            return -1;
    return next(folder, path, flags, mask, buffer);
}

extern "C" int fstatat(int folder, const char *path, struct stat *buffer, int flags) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Looks, detail::atBelow(folder, path, detail::gate())))
            return -1;
    return next(folder, path, buffer, flags);
}

extern "C" int fstatat64(int folder, const char *path, struct stat64 *buffer, int flags) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int, const char *, struct stat64 *, int)>("fstatat64");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Looks, detail::atBelow(folder, path, detail::gate())))
            return -1;
    return next(folder, path, buffer, flags);
}

extern "C" int stat(const char *path, struct stat *buffer) noexcept
{
    return fstatat(AT_FDCWD, path, buffer, 0);
}

extern "C" int stat64(const char *path, struct stat64 *buffer) noexcept
{
    return fstatat64(AT_FDCWD, path, buffer, 0);
}

extern "C" int lstat(const char *path, struct stat *buffer) noexcept
{
    return fstatat(AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW);
}

extern "C" int lstat64(const char *path, struct stat64 *buffer) noexcept
{
    return fstatat64(AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW);
}

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using namespace StallingWrites;
    static const auto next = detail::real<ssize_t (*)(int, const void *, size_t)>("write");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Writes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    using namespace StallingWrites;
    static const auto next = detail::real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Writes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    using namespace StallingWrites;
    static const auto next = detail::real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Writes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd, data, size, offset);
}

extern "C" int fsync(int fd)
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int)>("fsync");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Flushes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int)>("fdatasync");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Flushes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd);
}

extern "C" int syncfs(int fd) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int)>("syncfs");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Flushes, detail::fdBelow(fd, detail::gate())))
            return -1;
    return next(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(const char *, const char *)>("rename");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Flushes, detail::below(to, detail::gate())))
            return -1;
    return next(from, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using namespace StallingWrites;
    static const auto next = detail::real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (detail::gate().armed.load())
        if (detail::holdIf(Calls::Flushes, detail::atBelow(toFolder, to, detail::gate())))
            return -1;
    return next(fromFolder, from, toFolder, to, flags);
}
