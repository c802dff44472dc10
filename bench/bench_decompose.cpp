#include "benchmarkmain.h"
#include "convexdecomposition.h"
#include "earclipping.h"
#include "testsupportreference.h"
#include "trianglemesh.h"

#include <QRandomGenerator>

#include <sys/resource.h>

#include <cmath>
#include <vector>

#ifdef OSTREL_WITH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>
#endif

namespace {

// A blob on whole pixels with axis-aligned steps between samples, like a traced sprite outline.
QPolygonF tracedOutline(int count, quint32 seed)
{
    QRandomGenerator random(static_cast<quint32>(count) + seed * 7919);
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
QPolygonF starOutline(int count, quint32 seed)
{
    return Shapes::spikyStar(count, static_cast<quint32>(count) * 3 + seed);
}

// Teeth of varying length on a base bar, four vertices per tooth.
QPolygonF combOutline(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const int teeth = std::max(1, (count - 2) / 4);
    QPolygonF result;
    result << QPointF(0, 0) << QPointF(teeth * 10.0, 0);
    for (int i = teeth - 1; i >= 0; --i) {
        const double left = i * 10.0;
        const double top = 80 + random.bounded(20);
        result << QPointF(left + 6, 20) << QPointF(left + 6, top) << QPointF(left + 2, top)
               << QPointF(left + 2, 20);
    }
    result.last().setX(0);
    return result;
}

// A band winding outwards in about three turns, its pitch, width and start drawn from the seed.
QPolygonF spiralOutline(int count, quint32 seed)
{
    QRandomGenerator random(static_cast<quint32>(count) + seed * 7919);
    const int half = count / 2;
    const double turns = 2.8 + random.bounded(0.4);
    const double pitch = 55 + random.bounded(10.0);
    const double width = 22 + random.bounded(6.0);
    const double start = random.bounded(2 * M_PI);
    QPolygonF outer, inner;
    for (int i = 0; i < half; ++i) {
        const double t = double(i) / (half - 1);
        const double angle = start + 2 * M_PI * turns * t;
        const double radius = 20 + pitch * turns * t;
        outer.append(QPointF(400 + (radius + width) * std::cos(angle),
                             400 + (radius + width) * std::sin(angle)));
        inner.prepend(QPointF(400 + radius * std::cos(angle), 400 + radius * std::sin(angle)));
    }
    return outer + inner;
}

// The Straight trace of a one-pixel diagonal line: it runs up one side and down the other,
// touching itself at every pixel corner.
QPolygonF diagonalOutline(int count, quint32)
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

using Generator = QPolygonF (*)(int, quint32);

// Each size is timed over several polygons of the family in turn: with one polygon repeated, the
// processor learns its branches by heart, and small sizes look up to three times faster than any
// polygon seen once.
constexpr quint32 variants = 16;

std::vector<QPolygonF> family(Generator generator, int count)
{
    std::vector<QPolygonF> result;
    for (quint32 seed = 0; seed < variants; ++seed)
        result.push_back(generator(count, seed));
    return result;
}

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

// Mean flips and flip tests of the Delaunay step per polygon, outside the timed loop.
void countFlips(benchmark::State &state, const std::vector<QPolygonF> &outlines)
{
    double flips = 0;
    double tests = 0;
    double cycles = 0;
    for (const QPolygonF &outline : outlines) {
        const FloatPolygon working = floatPolygonFromPolygon(outline);
        std::vector<FloatTriangle> triangles(size_t(working.count()));
        const int found =
            earClipTriangulate(working.xData(), working.yData(), working.count(), triangles.data());
        if (found <= 0)
            continue;
        TriangleMesh mesh(trianglesToList(triangles.data(), found));
        mesh.flipToDelaunay();
        flips += double(mesh.flipCount());
        tests += double(mesh.stepCount());
        cycles += mesh.stoppedAtCycle() ? 1 : 0;
    }
    state.counters["flips"] = flips / double(outlines.size());
    state.counters["flipTests"] = tests / double(outlines.size());
    state.counters["cycles"] = cycles;
}

double meanSize(const std::vector<QPolygonF> &outlines)
{
    double sum = 0;
    for (const QPolygonF &outline : outlines)
        sum += double(outline.size());
    return sum / double(outlines.size());
}

void decompose(benchmark::State &state, Generator generator)
{
    const std::vector<QPolygonF> outlines = family(generator, int(state.range(0)));
    state.counters["vertices"] = meanSize(outlines);
    countFlips(state, outlines);
    double pieces = 0;
    size_t next = 0;
    for (auto _ : state) {
        const QList<QPolygonF> result = decomposeConvex(outlines[next]);
        next = (next + 1) % outlines.size();
        pieces += double(result.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["pieces"] = pieces / double(state.iterations());
}

#ifdef OSTREL_WITH_CGAL
// The standard Hertel-Mehlhorn partition (pieces of any vertex count) of the same outline. It
// needs a simple polygon, so the self-touching diagonal is left out.
void hertelMehlhorn(benchmark::State &state, Generator generator)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Traits = CGAL::Partition_traits_2<Kernel>;
    std::vector<std::vector<Traits::Point_2>> outlines;
    double vertices = 0;
    for (const QPolygonF &outline : family(generator, int(state.range(0)))) {
        std::vector<Traits::Point_2> points;
        for (const QPointF &p : counterClockwise(outline))
            points.emplace_back(p.x(), p.y());
        vertices += double(points.size());
        outlines.push_back(std::move(points));
    }
    state.counters["vertices"] = vertices / double(outlines.size());
    double pieces = 0;
    size_t next = 0;
    for (auto _ : state) {
        std::vector<Traits::Polygon_2> partition;
        CGAL::approx_convex_partition_2(outlines[next].begin(), outlines[next].end(),
                                        std::back_inserter(partition), Traits());
        next = (next + 1) % outlines.size();
        pieces += double(partition.size());
        benchmark::DoNotOptimize(partition);
    }
    state.counters["pieces"] = pieces / double(state.iterations());
}
#endif

// Outlines far finer than a pixel, as generated files hold them: a circle of radius 9 and a star
// whose vertices lie 4 to 9 pixels from its centre.
QPolygonF fineCircle(int count, quint32)
{
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        result.append(QPointF(20 + 9 * std::cos(angle), 20 + 9 * std::sin(angle)));
    }
    return result;
}

QPolygonF fineStar(int count, quint32 seed)
{
    QRandomGenerator random(static_cast<quint32>(count) + seed * 7919);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = 4 + random.bounded(5.0);
        result.append(QPointF(20 + radius * std::cos(angle), 20 + radius * std::sin(angle)));
    }
    return result;
}

double outlineArea(const QPolygonF &polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF &p = polygon[i];
        const QPointF &q = polygon[(i + 1) % polygon.size()];
        sum += p.x() * q.y() - q.x() * p.y();
    }
    return std::fabs(sum) / 2;
}

// Publishing's decomposition at Box2D's weld distance for 32 pixels per meter. The counters give
// the share of the outline the pieces cover and the process's peak resident size so far.
void decomposeFine(benchmark::State &state, Generator generator)
{
    const QPolygonF outline = generator(int(state.range(0)), 1);
    const double weld = 0.0025 * 32;
    double covered = 0;
    double pieces = 0;
    for (auto _ : state) {
        const QList<QPolygonF> result = decomposeConvex(outline, weld);
        pieces = double(result.size());
        covered = 0;
        for (const QPolygonF &piece : result)
            covered += outlineArea(piece);
        benchmark::DoNotOptimize(result);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["vertices"] = double(outline.size());
    state.counters["pieces"] = pieces;
    state.counters["coveredPercent"] = 100 * covered / outlineArea(outline);
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024;
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (int n : {50, 100, 200, 1000, 5000, 20000})
        benchmark->Arg(n);
    benchmark->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(decompose, star, starOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, comb, combOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, spiral, spiralOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, traced, tracedOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decompose, diagonal, diagonalOutline)->Apply(sizes);
BENCHMARK_CAPTURE(decomposeFine, circle, fineCircle)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decomposeFine, star, fineStar)
    ->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
#ifdef OSTREL_WITH_CGAL
BENCHMARK_CAPTURE(hertelMehlhorn, star, starOutline)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, comb, combOutline)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, spiral, spiralOutline)->Apply(sizes);
BENCHMARK_CAPTURE(hertelMehlhorn, traced, tracedOutline)->Apply(sizes);
#endif

OSTREL_BENCHMARK_MAIN()
