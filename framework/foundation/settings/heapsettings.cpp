// Process-wide settings of the C heap.
#include "heapsettings.h"

// Any C library header tells whether this is the GNU one.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HeapSettings {

// Blocks up to 32 MB come from the heap, and up to 64 MB of free memory stays at its top. A
// decomposition of a detailed outline allocates and frees a few megabytes several times; by
// default each round gets fresh pages from the system, and faulting them in costs a quarter to a
// half of the work on a virtual machine.
void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Setting either value turns off the library's own growing thresholds, so both are set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// A heap of a thread's own grows a page or a few at a time, one system call each: thousands in
// one render. The process's main heap grows by 16 MB at a time, and the thread that does the work
// has no other to share it with.
void shareOneHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

void giveBackFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace HeapSettings
