#pragma once

// The name lookup of this process, as libcurl's lookup threads call it: names under
// slow.ostrel.test lead to 127.0.0.1 after lookupDelayMs, names under unknown.ostrel.test are
// not found after as long, every other name is the system's. Linked into a test, it stands in
// for the C library's getaddrinfo, so none of these names leaves the machine.

constexpr int lookupDelayMs = 3000;

// Whether the lookups of the process's libraries come here.
bool resolverShimActive();
// Lookups of those two kinds of names (the slow ones) begun and ended so far.
int slowLookupsBegun();
int slowLookupsEnded();
// Lookups of slow names that ran on the process's main thread, the window's.
int slowLookupsOnMainThread();
