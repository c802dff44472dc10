#pragma once

#include <unistd.h>

// Whether the address sanitizer is built in: g++ names it with __SANITIZE_ADDRESS__, clang with
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// Once in the file of a test that measures the peak memory. The address sanitizer keeps freed
// memory from reuse for a while, 256 MiB of it by default, so pieces written one after another
// would seem held at once; a smaller wait still catches a use after free, and leaves the peak to
// what the code holds.
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
#define OSTREL_TEST_SMALL_QUARANTINE()                                                             \
    extern "C" const char *__asan_default_options()                                                \
    {                                                                                              \
        return "quarantine_size_mb=8";                                                             \
    }
#else
#define OSTREL_TEST_SMALL_QUARANTINE()
#endif

// Once in the file of a test program that runs itself where /proc is not mounted. There the
// sanitizer reads no environment (it takes it from /proc/self/environ), so no options reach it
// but these, and its leak check cannot run: it finds the threads it must stop in /proc/<pid>/task,
// and failing that ends the program as a failure. The leak check is left out there only; every
// other check stays, and the same code runs with /proc, leak check included, in the process that
// started it.
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
#define OSTREL_TEST_NO_LEAK_CHECK_WITHOUT_PROC()                                                   \
    extern "C" const char *__asan_default_options()                                                \
    {                                                                                              \
        return ::access("/proc/self/environ", R_OK) == 0 ? "" : "detect_leaks=0";                  \
    }
#else
#define OSTREL_TEST_NO_LEAK_CHECK_WITHOUT_PROC()
#endif
