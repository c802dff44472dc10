#include "heapsettings.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HeapSettings {

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Setting either value turns off the library's own growing thresholds, so both are set.
    mallopt(M_MMAP_THRESHOLD, int(mappedBlockThreshold));
    mallopt(M_TRIM_THRESHOLD, int(keptTopMemory));
#endif
}

} // namespace HeapSettings
