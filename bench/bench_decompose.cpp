#include "convexdecomposition.h"
#include "earclipping.h"
#include "testsupportreference.h"
#include "trianglemesh.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cmath>
#include <vector>

#ifdef OSTREL_WITH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>
#endif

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
    while (result.size() > 1 && result.first() == result.last())
        result.removeLast();
    return result;
}

// Spikes of radius 250 between valleys of radius 50 to 150: many reflex vertices, long thin ears.
QPolygonF starOutline(int count)
{
    QRandomGenerator random(static_cast<quint32>(count) * 3);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = i % 2 == 0 ? 250.0 : 50 + random.bounded(100.0);
        result.append(QPointF(300 + radius * std::cos(angle), 300 + radius * std::sin(angle)));
    }
    return result;
}

// Teeth of varying length on a base bar, four vertices per tooth.
QPolygonF combOutline(int count)
{
    const int teeth = std::max(1, (count - 2) / 4);
    QPolygonF result;
    result << QPointF(0, 0) << QPointF(teeth * 10.0, 0);
    for (int i = teeth - 1; i >= 0; --i) {
        const double left = i * 10.0;
        const double top = 80 + (i % 3) * 7;
        result << QPointF(left + 6, 20) << QPointF(left + 6, top) << QPointF(left + 2, top)
               << QPointF(left + 2, 20);
    }
    result.last().setX(0);
    return result;
}

// The Straight trace of a one-pixel diagonal line: it runs up one side and down the other,
// touching itself at every pixel corner.
QPolygonF diagonalOutline(int count)
{
    const int pixels = std::max(1, count / 4);
    QPolygonF result;
    for (int k = 0; k < pixels; ++k)
        result << QPointF(k, k) << QPointF(k + 1, k);
    result << QPointF(pixels, pixels);
    for (int k = pixels - 1; k >= 0; --k)
        result << QPointF(k, k + 1) << QPointF(k, k);
    result.removeLast();
    return result;
}

using Generator = QPolygonF (*)(int);

QPolygonF counterClockwise(const QPolygonF &polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF &p = polygon[i];
        const QPointF &q = polygon[(i + 1) % polygon.size()];
        sum += p.x() * q.y() - q.x() * p.y();
    }
    if (sum >= 0)
        return polygon;
    return QPolygonF(QList<QPointF>(polygon.crbegin(), polygon.crend()));
}

// Flips and flip tests of the Delaunay step, outside the timed loop.
void countFlips(benchmark::State &state, const QPolygonF &outline)
{
    const FloatPolygon working = floatPolygonFromPolygon(outline);
    std::vector<FloatTriangle> triangles(size_t(working.count()));
    const int found =
        earClipTriangulate(working.xData(), working.yData(), working.count(), triangles.data());
    state.counters["triangles"] = found;
    if (found <= 0)
        return;
    TriangleMesh mesh(trianglesToList(triangles.data(), found));
    mesh.flipToDelaunay();
    state.counters["flips"] = double(mesh.flipCount());
    state.counters["flipTests"] = double(mesh.stepCount());
    state.counters["cycle"] = mesh.stoppedAtCycle() ? 1 : 0;
}

void decompose(benchmark::State &state, Generator generator)
{
    const QPolygonF outline = generator(int(state.range(0)));
    state.counters["vertices"] = double(outline.size());
    countFlips(state, outline);
    qint64 pieces = 0;
    for (auto _ : state) {
        const QList<QPolygonF> result = decomposeConvex(outline);
        pieces = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["pieces"] = double(pieces);
}

#ifdef OSTREL_WITH_CGAL
// The standard Hertel-Mehlhorn partition (pieces of any vertex count) of the same outline. It
// needs a simple polygon, so the self-touching diagonal is left out.
void hertelMehlhorn(benchmark::State &state, Generator generator)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Traits = CGAL::Partition_traits_2<Kernel>;
    const QPolygonF outline = counterClockwise(generator(int(state.range(0))));
    std::vector<Traits::Point_2> points;
    for (const QPointF &p : outline)
        points.emplace_back(p.x(), p.y());
    state.counters["vertices"] = double(points.size());
    qint64 pieces = 0;
    for (auto _ : state) {
        std::vector<Traits::Polygon_2> partition;
        CGAL::approx_convex_partition_2(points.begin(), points.end(),
                                        std::back_inserter(partition), Traits());
        pieces = qint64(partition.size());
        benchmark::DoNotOptimize(partition);
    }
    state.counters["pieces"] = double(pieces);
}
#endif

void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (int n : {200, 1000, 5000, 20000})
        benchmark->Arg(n);
    benchmark->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(decompose, star, starOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, comb, combOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, spiral, Shapes::spiral)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, traced, tracedOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, diagonal, diagonalOutline)->Apply(sizes);
#ifdef OSTREL_WITH_CGAL
BENCHMARK_CAPTURE(hertelMehlhorn, star, starOutline)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, comb, combOutline)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, spiral, Shapes::spiral)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, traced, tracedOutline)->Apply(sizes);
#endif

BENCHMARK_MAIN();
