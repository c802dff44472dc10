#ifndef BENCHMARKMAIN_H
#define BENCHMARKMAIN_H

#include "heapsettings.h"

#include <benchmark/benchmark.h>

// Entry of a benchmark program: the heap set up as the program sets it, so that the figures are
// the program's.
#define OSTREL_BENCHMARK_MAIN()                                                                 \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        HeapSettings::keepFreedMemoryForReuse();                                                \
        benchmark::Initialize(&argc, argv);                                                     \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                 \
            return 1;                                                                           \
        benchmark::RunSpecifiedBenchmarks();                                                    \
        benchmark::Shutdown();                                                                  \
        return 0;                                                                               \
    }

#endif
