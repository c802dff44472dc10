#ifndef WIDGETBENCHMARKMAIN_H
#define WIDGETBENCHMARKMAIN_H

#include "heapsettings.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// Entry of a benchmark program that needs widgets: an application object on the offscreen
// platform, so it runs without a display, and the heap set up as the program sets it.
#define OSTREL_WIDGET_BENCHMARK_MAIN()                                                          \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        HeapSettings::keepFreedMemoryForReuse();                                                \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                \
        QApplication app(argc, argv);                                                           \
        benchmark::Initialize(&argc, argv);                                                     \
        benchmark::RunSpecifiedBenchmarks();                                                    \
        benchmark::Shutdown();                                                                  \
        return 0;                                                                               \
    }

#endif
