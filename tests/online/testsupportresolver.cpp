/*
 * Takes the place of getaddrinfo for the process, sorts each lookup by the ending of its name, and
 * delays and counts those under the two test domains. The rest go straight to the system's
 * function. The counters are atomic because lookups may run on several threads at once.
 */
#include "testsupportresolver.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {

std::atomic<int> begun{0};
std::atomic<int> ended{0};
std::atomic<int> onMainThread{0};

// Matches whole labels: "a.slow.ostrel.test" is under "slow.ostrel.test", but "aslow.ostrel.test"
// and the domain itself are not.
bool under(const char *name, const char *domain)
{
    const size_t length = std::strlen(name);
    const size_t suffix = std::strlen(domain);
    return length > suffix && name[length - suffix - 1] == '.' && std::strcmp(name + length - suffix, domain) == 0;
}

using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

Lookup systemLookup()
{
    // RTLD_NEXT finds the definition after this one; a plain call would come back here without
    // end.
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    const bool unknown = node && under(node, "unknown.ostrel.test");
    if (unknown || (node && under(node, "slow.ostrel.test"))) {
        ++begun;
        // On Linux the thread id equals the process id just on the main thread.
        if (gettid() == getpid())
            ++onMainThread;
        std::this_thread::sleep_for(std::chrono::milliseconds(lookupDelayMs));
        const int answer = unknown ? EAI_NONAME : systemLookup()("127.0.0.1", service, hints, result);
        ++ended;
        return answer;
    }
    return systemLookup()(node, service, hints, result);
}

bool resolverShimActive()
{
    // The default search order decides which definition other libraries get, so this compares its
    // first hit with the one above.
    return dlsym(RTLD_DEFAULT, "getaddrinfo") == reinterpret_cast<void *>(&getaddrinfo);
}

int slowLookupsBegun()
{
    return begun;
}

int slowLookupsEnded()
{
    return ended;
}

int slowLookupsOnMainThread()
{
    return onMainThread;
}
