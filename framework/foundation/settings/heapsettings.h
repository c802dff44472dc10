// Process-wide settings of the C heap.
#ifndef HEAPSETTINGS_H
#define HEAPSETTINGS_H

// Process-wide settings of the C heap, made once at start-up by the program (and by the
// benchmarks, which measure what the program does).
namespace HeapSettings {

// Keeps freed memory in the process for the next large job instead of handing it back to the
// system at once. Does nothing outside the GNU C library.
void keepFreedMemoryForReuse();
// For a process whose work runs on one thread beside a main thread that only waits: every thread
// takes from the one heap, which grows in large steps. Does nothing outside the GNU C library.
void shareOneHeap();
// Hands the heap's free pages back to the system: for a program that is done with a large part
// of its memory and has no next job to keep it for. Does nothing outside the GNU C library.
void giveBackFreed();

} // namespace HeapSettings

#endif
