// The four calls by which a program opens a file by name, taken by the test program itself so
// that it sees (or steers) the opens of the code under test.
#ifndef OPENINTERPOSERS_H
#define OPENINTERPOSERS_H

#include <cstdarg>

#include <fcntl.h>

// Defines open, open64, openat and openat64, each handing its call to
// handle(symbol, folder, path, flags, arguments): folder is AT_FDCWD for open and open64, and
// arguments holds the mode where flags ask for one.
#define OSTREL_TEST_INTERPOSE_OPENS(handle)                                                         \
    extern "C" int open(const char *path, int flags, ...)                                          \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const int fd = handle("open", AT_FDCWD, path, flags, arguments);                           \
        va_end(arguments);                                                                         \
        return fd;                                                                                 \
    }                                                                                              \
    extern "C" int open64(const char *path, int flags, ...)                                        \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const int fd = handle("open64", AT_FDCWD, path, flags, arguments);                         \
        va_end(arguments);                                                                         \
        return fd;                                                                                 \
    }                                                                                              \
    extern "C" int openat(int folder, const char *path, int flags, ...)                            \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const int fd = handle("openat", folder, path, flags, arguments);                           \
        va_end(arguments);                                                                         \
        return fd;                                                                                 \
    }                                                                                              \
    extern "C" int openat64(int folder, const char *path, int flags, ...)                          \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const int fd = handle("openat64", folder, path, flags, arguments);                         \
        va_end(arguments);                                                                         \
        return fd;                                                                                 \
    }

#endif
