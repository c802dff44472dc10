#ifndef HEAPSETTINGS_H
#define HEAPSETTINGS_H

#include <cstddef>

// Process-wide settings of the C heap, made once at start-up by the program (and by the
// benchmarks, which measure what the program does).
namespace HeapSettings {

// Blocks up to this size come from the heap instead of a mapping of their own.
constexpr std::size_t mappedBlockThreshold = std::size_t(32) << 20;
// Up to this much free memory stays at the top of the heap.
constexpr std::size_t keptTopMemory = std::size_t(64) << 20;

// Keeps freed memory in the process for the next large job instead of handing it back to the
// system at once. A decomposition of a detailed outline allocates and frees a few megabytes
// several times; by default each round gets fresh pages from the system, and faulting them in
// costs a quarter to a half of the work on a virtual machine. Does nothing outside the GNU C
// library.
void keepFreedMemoryForReuse();

} // namespace HeapSettings

#endif
