#include "heapsettings.h"

// Any C library header tells whether this is the GNU one.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HeapSettings {

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Setting either value turns off the library's own growing thresholds, so both are set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace HeapSettings
