#pragma once

// The pieces the program hands the system to write below one folder: once armed, every write
// and pwrite on a file below the folder (an absolute path, links resolved) is counted and the
// largest kept, in whatever thread makes it; the call itself goes on to the system's own.
// Include it in exactly one file of a test program, and not beside stallingwrites.h: it defines
// those calls for the whole program.

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace WritePieces {

namespace detail {

struct Watch
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    char folder[4096] = {};
    size_t folderLength = 0;
    std::atomic<long long> largest{0};
    std::atomic<long long> total{0};
    std::atomic<long long> count{0};
};

inline Watch &watch()
{
    static Watch w;
    return w;
}

inline bool fdBelow(int fd, const Watch &w)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strncmp(target, w.folder, w.folderLength) == 0
           && (target[w.folderLength] == '/' || target[w.folderLength] == '\0');
}

inline void count(int fd, size_t size)
{
    Watch &w = watch();
    if (!w.armed.load() || !fdBelow(fd, w))
        return;
    long long seen = w.largest.load();
    while (seen < (long long)size && !w.largest.compare_exchange_weak(seen, (long long)size)) {
    }
    w.total += (long long)size;
    ++w.count;
}

template <class Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace detail

// From now on the writes below folder are counted, from nothing.
inline void watchBelow(const QByteArray &folder)
{
    detail::Watch &w = detail::watch();
    std::lock_guard<std::mutex> lock(w.lock);
    w.armed = false;
    w.folderLength = std::min(size_t(folder.size()), sizeof w.folder - 1);
    std::memcpy(w.folder, folder.constData(), w.folderLength);
    w.folder[w.folderLength] = '\0';
    w.largest = 0;
    w.total = 0;
    w.count = 0;
    w.armed = true;
}

inline void stop()
{
    detail::watch().armed = false;
}

// The largest piece written, the bytes and the calls, since watchBelow.
inline long long largest()
{
    return detail::watch().largest.load();
}

inline long long total()
{
    return detail::watch().total.load();
}

inline long long calls()
{
    return detail::watch().count.load();
}

} // namespace WritePieces

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    static const auto next = WritePieces::detail::real<ssize_t (*)(int, const void *, size_t)>("write");
    WritePieces::detail::count(fd, size);
    return next(fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const auto next = WritePieces::detail::real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    WritePieces::detail::count(fd, size);
    return next(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    static const auto next = WritePieces::detail::real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    WritePieces::detail::count(fd, size);
    return next(fd, data, size, offset);
}
