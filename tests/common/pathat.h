#pragma once

// The path that a name given relative to a folder descriptor (openat, renameat2, linkat,
// unlinkat) stands for, so that a test's stand-in for a system call matches it as it matches a
// whole path: the folder's path as the kernel names it, then the name.

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

inline std::string pathAt(int folder, const char *name)
{
    if (!name)
        return std::string();
    if (name[0] == '/' || folder == AT_FDCWD)
        return name;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return name;
    return std::string(target, size_t(length)) + '/' + name;
}
