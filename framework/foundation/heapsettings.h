#ifndef HEAPSETTINGS_H
#define HEAPSETTINGS_H

// Process-wide settings of the C heap, made once at start-up by the program (and by the
// benchmarks, which measure what the program does).
namespace HeapSettings {

// Keeps freed memory in the process for the next large job instead of handing it back to the
// system at once: blocks up to 32 MB come from the heap, and up to 64 MB of free memory stays at
// its top. A decomposition of a detailed outline allocates and frees a few megabytes
// several times; by default each round gets fresh pages from the system, and faulting them in
// costs a quarter to a half of the work on a virtual machine. Does nothing outside the GNU C
// library.
void keepFreedMemoryForReuse();

} // namespace HeapSettings

#endif
