#include "convexdecomposition.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cmath>

namespace {

// A blob on whole pixels with axis-aligned steps between samples, like a traced sprite outline.
QPolygonF tracedOutline(int count)
{
    QRandomGenerator random(static_cast<quint32>(count));
    double amplitude[4], phase[4];
    for (int k = 0; k < 4; ++k) {
        amplitude[k] = random.bounded(0.15);
        phase[k] = random.bounded(2 * M_PI);
    }
    const double base = 20.0 + count / 4.0;
    QPolygonF result;
    const int samples = count / 2;
    for (int i = 0; i < samples; ++i) {
        const double angle = 2 * M_PI * i / samples;
        double radius = base;
        for (int k = 0; k < 4; ++k)
            radius += base * amplitude[k] * std::sin((k + 2) * angle + phase[k]);
        const QPointF p(std::round(base * 2 + radius * std::cos(angle)),
                        std::round(base * 2 + radius * std::sin(angle)));
        if (!result.isEmpty()) {
            const QPointF corner(p.x(), result.last().y());
            if (corner != result.last() && corner != p)
                result.append(corner);
        }
        if (result.isEmpty() || p != result.last())
            result.append(p);
    }
    return result;
}

// A star with random spikes: many reflex vertices and long thin ears.
QPolygonF starOutline(int count)
{
    QRandomGenerator random(static_cast<quint32>(count) * 3);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = 50 + random.bounded(450.0);
        result.append(QPointF(500 + radius * std::cos(angle), 500 + radius * std::sin(angle)));
    }
    return result;
}

void decomposeTraced(benchmark::State &state)
{
    const QPolygonF outline = tracedOutline(int(state.range(0)));
    state.counters["vertices"] = double(outline.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(decomposeConvex(outline));
}

void decomposeStar(benchmark::State &state)
{
    const QPolygonF outline = starOutline(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decomposeConvex(outline));
}

} // namespace

BENCHMARK(decomposeTraced)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(decomposeStar)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
