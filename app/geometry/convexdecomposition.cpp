#include "convexdecomposition.h"

#include "earclipping.h"
#include "exactpredicates.h"
#include "polygonhelpers.h"
#include "scratchallocator.h"
#include "trianglemesh.h"

#include "error.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

constexpr float straightSine = 0.03490659f;
// Square pixels.
constexpr float largestCutArea = 0.5f;
// A cut takes at most one part in this many of its piece: on thin pieces a nearly straight vertex
// holds much of the area.
constexpr double cutParts = 100.0;

quint64 positionKey(float x, float y)
{
    // +0 and -0 are the same place.
    if (x == 0.0f)
        x = 0.0f;
    if (y == 0.0f)
        y = 0.0f;
    quint32 bx;
    quint32 by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return quint64(bx) << 32 | by;
}

bool samePlace(float x1, float y1, float x2, float y2)
{
    return x1 == x2 && y1 == y2;
}

bool isDegenerate(const FloatTriangle &t)
{
    return samePlace(t.x(0), t.y(0), t.x(1), t.y(1)) || samePlace(t.x(0), t.y(0), t.x(2), t.y(2))
           || samePlace(t.x(1), t.y(1), t.x(2), t.y(2));
}

double doubledArea(const float *x, const float *y, int n);

// Drops vertices where the outline goes on almost straight, keeping at least 3, in place; returns
// the number kept. A vertex next to a zero-length edge is kept and does not count as dropped.
// Dropping a vertex cuts the triangle it forms with its neighbours off the piece and leaves that
// much of the outline uncovered, so only a vertex whose triangle is below half a square pixel
// and a hundredth of the piece goes; the neighbours are those left at that moment, so the
// triangles add up to what is cut.
int withoutStraightVertices(float *x, float *y, int n)
{
    if (n < 4)
        return n;
    const double pieceDoubled = std::fabs(doubledArea(x, y, n));
    bool straight[16];
    for (int l = 0; l < n; ++l) {
        const int prev = l == 0 ? n - 1 : l - 1;
        const int next = l == n - 1 ? 0 : l + 1;
        const float d0x = x[l] - x[prev];
        const float d0y = y[l] - y[prev];
        const float d1x = x[next] - x[l];
        const float d1y = y[next] - y[l];
        const float length0 = std::sqrt(d0x * d0x + d0y * d0y);
        const float length1 = std::sqrt(d1x * d1x + d1y * d1y);
        straight[l] = false;
        if (length0 > 0.0f && length1 > 0.0f) {
            const float u0x = d0x / length0;
            const float u0y = d0y / length0;
            const float u1x = d1x / length1;
            const float u1y = d1y / length1;
            const float cross = u0x * u1y - u0y * u1x;
            const float dot = u0x * u1x + u0y * u1y;
            straight[l] = std::fabs(cross) < straightSine && dot > 0.0f;
        }
    }
    int target = n;
    int kept = 0;
    for (int l = 0; l < n; ++l) {
        if (straight[l] && target > 3) {
            // Kept vertices are compacted to the front, the ones still to come stay in place.
            const int prev = kept == 0 ? n - 1 : kept - 1;
            const int next = l == n - 1 ? 0 : l + 1;
            const float doubleArea = std::fabs((x[l] - x[prev]) * (y[next] - y[l])
                                               - (y[l] - y[prev]) * (x[next] - x[l]));
            if (doubleArea < 2.0f * largestCutArea && double(doubleArea) * cutParts <= pieceDoubled) {
                --target;
                continue;
            }
        }
        x[kept] = x[l];
        y[kept] = y[l];
        ++kept;
    }
    return kept;
}

// Twice the signed area, exact up to the rounding of the sum: products of single-precision
// values are exact in double precision.
double doubledArea(const float *x, const float *y, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = i == n - 1 ? 0 : i + 1;
        sum += double(x[i]) * y[j] - double(x[j]) * y[i];
    }
    return sum;
}

// The engine compares distances in its own single-precision units after the exporter has moved
// and scaled the vertices; vertices are welded a little beyond its weld distance, so that this
// rounding never brings two kept vertices within it.
constexpr double weldMargin = 1.0 / 64.0;

double weldReach(double weldDistance)
{
    return weldDistance * (1.0 + weldMargin);
}

// What the engine takes of a finished piece, in place; returns the number of vertices kept, or 0
// when it would refuse the piece. The engine welds vertices that are close together and drops
// those on the line of their neighbours, so the piece loses every vertex within the weld distance
// of one kept before it, then every vertex on the line of its neighbours; it is refused with
// fewer than 3 vertices left or no more area than the engine needs. Dropping vertices keeps a
// piece convex.
int engineReadyVertices(float *x, float *y, int n, const PieceLimits &limits)
{
    const double reach = weldReach(limits.weldDistance);
    const double reachSquared = reach * reach;
    int kept = 0;
    for (int l = 0; l < n; ++l) {
        bool apart = true;
        for (int k = 0; k < kept && apart; ++k) {
            const double dx = double(x[l]) - x[k];
            const double dy = double(y[l]) - y[k];
            apart = dx * dx + dy * dy > reachSquared;
        }
        if (apart) {
            x[kept] = x[l];
            y[kept] = y[l];
            ++kept;
        }
    }
    for (int l = 0; kept >= 3 && l < kept;) {
        const int prev = l == 0 ? kept - 1 : l - 1;
        const int next = l == kept - 1 ? 0 : l + 1;
        if (orientationSign(x[prev], y[prev], x[l], y[l], x[next], y[next]) != 0) {
            ++l;
            continue;
        }
        std::copy(x + l + 1, x + kept, x + l);
        std::copy(y + l + 1, y + kept, y + l);
        --kept;
        l = 0;
    }
    if (kept < 3)
        return 0;
    // An area that is no number is refused as well.
    if (limits.smallestArea > 0.0 && !(std::fabs(doubledArea(x, y, kept)) > 2.0 * limits.smallestArea))
        return 0;
    return kept;
}

// The outline with every vertex within reach of the one kept before it welded away, the last one
// also against the first; nothing when no vertex goes. The engine would weld such vertices in
// any piece that holds both, and triangles between them are too small for it.
std::optional<FloatPolygon> weldedOutline(const FloatPolygon &polygon, double reach)
{
    const int n = polygon.count();
    if (reach <= 0.0 || n < 4)
        return std::nullopt;
    const double reachSquared = reach * reach;
    const auto near = [&](int i, int j) {
        const double dx = double(polygon.x(i)) - polygon.x(j);
        const double dy = double(polygon.y(i)) - polygon.y(j);
        return dx * dx + dy * dy <= reachSquared;
    };
    ScratchVector<int> kept;
    kept.reserve(size_t(n));
    kept.push_back(0);
    for (int i = 1; i < n; ++i) {
        if (!near(i, kept.back()) && !(i == n - 1 && near(i, 0)))
            kept.push_back(i);
    }
    if (kept.size() == size_t(n))
        return std::nullopt;
    std::vector<float> x;
    std::vector<float> y;
    x.reserve(kept.size());
    y.reserve(kept.size());
    for (int i : kept) {
        x.push_back(polygon.x(i));
        y.push_back(polygon.y(i));
    }
    FloatPolygon result;
    result.setVertices(std::move(x), std::move(y));
    return result;
}

// Consecutive vertices at the same place, the last and the first included, make zero-length
// edges, at which the clipper would cut triangles without area. Nothing when there are none.
std::optional<FloatPolygon> withoutZeroLengthEdges(const FloatPolygon &polygon)
{
    const int n = polygon.count();
    // A vertex goes when the next one is at the same place: an outline that repeats its start at
    // the end loses that last vertex and keeps its order.
    const auto repeats = [&](int i) {
        const int next = i == n - 1 ? 0 : i + 1;
        return samePlace(polygon.x(i), polygon.y(i), polygon.x(next), polygon.y(next));
    };
    int first = 0;
    while (first < n && !repeats(first))
        ++first;
    if (first == n || n < 2)
        return std::nullopt;
    std::vector<float> x;
    std::vector<float> y;
    x.reserve(n);
    y.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (!repeats(i)) {
            x.push_back(polygon.x(i));
            y.push_back(polygon.y(i));
        }
    }
    // All at one place: that place once.
    if (x.empty()) {
        x.push_back(polygon.x(0));
        y.push_back(polygon.y(0));
    }
    FloatPolygon result;
    result.setVertices(std::move(x), std::move(y));
    return result;
}

void checkCoordinates(const QPolygonF &polygon)
{
    for (const QPointF &p : polygon) {
        if (std::fabs(p.x()) <= largestCoordinate && std::fabs(p.y()) <= largestCoordinate)
            continue;
        throw TracerError(QCoreApplication::translate(
                              "ConvexDecomposition",
                              "The vertex (%1, %2) lies too far out: the convex decomposition takes "
                              "coordinates up to %3 pixels from the origin.")
                              .arg(p.x(), 0, 'g', QLocale::FloatingPointShortest)
                              .arg(p.y(), 0, 'g', QLocale::FloatingPointShortest)
                              .arg(largestCoordinate, 0, 'f', 0));
    }
}

// Whether two edges of the polygon cross at a point inside both. Edges are sorted into a grid
// of about one cell per edge by the cells they pass through, and only edges sharing a cell are
// compared: a crossing point lies in a cell both edges pass through.
bool hasCrossingEdges(const FloatPolygon &polygon)
{
    const int n = polygon.count();
    if (n < 4)
        return false;
    const float *x = polygon.xData();
    const float *y = polygon.yData();
    double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return false;
        minX = std::min(minX, double(x[i]));
        maxX = std::max(maxX, double(x[i]));
        minY = std::min(minY, double(y[i]));
        maxY = std::max(maxY, double(y[i]));
    }
    const int side = std::max(1, int(std::sqrt(double(n))));
    const double scaleX = maxX > minX ? side / (maxX - minX) : 0.0;
    const double scaleY = maxY > minY ? side / (maxY - minY) : 0.0;
    // Cell bounds are widened by a hair, so that a point on a bound counts on both sides.
    constexpr double hair = 1e-6;
    const auto cellOf = [&](double g) { return std::clamp(int(std::floor(g)), 0, side - 1); };
    // The cells' edge lists lie one after the other in one array: counted first, then filled.
    const size_t cellCount = size_t(side) * size_t(side);
    ScratchVector<int> cellStart(cellCount + 1, 0);
    const auto forEachCell = [&](int i, auto &&visit) {
        const int j = i == n - 1 ? 0 : i + 1;
        double ax = (double(x[i]) - minX) * scaleX;
        double ay = (double(y[i]) - minY) * scaleY;
        double bx = (double(x[j]) - minX) * scaleX;
        double by = (double(y[j]) - minY) * scaleY;
        if (bx < ax) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const int c0 = cellOf(ax - hair);
        const int c1 = cellOf(bx + hair);
        const double slope = bx > ax ? (by - ay) / (bx - ax) : 0.0;
        for (int c = c0; c <= c1; ++c) {
            // The part of the edge above this column.
            double y0 = ay;
            double y1 = by;
            if (bx > ax) {
                const double from = std::max(ax, c - hair);
                const double to = std::min(bx, c + 1 + hair);
                y0 = ay + (from - ax) * slope;
                y1 = ay + (to - ax) * slope;
            }
            const int r0 = cellOf(std::min(y0, y1) - hair);
            const int r1 = cellOf(std::max(y0, y1) + hair);
            for (int r = r0; r <= r1; ++r)
                visit(size_t(r) * side + c);
        }
    };
    for (int i = 0; i < n; ++i)
        forEachCell(i, [&](size_t cell) { ++cellStart[cell + 1]; });
    for (size_t cell = 0; cell < cellCount; ++cell)
        cellStart[cell + 1] += cellStart[cell];
    ScratchVector<int> edges(static_cast<size_t>(cellStart[cellCount]));
    ScratchVector<int> filled(cellStart.begin(), cellStart.end() - 1);
    for (int i = 0; i < n; ++i)
        forEachCell(i, [&](size_t cell) { edges[size_t(filled[cell]++)] = i; });
    const auto crosses = [&](int e, int f) {
        const int e2 = e == n - 1 ? 0 : e + 1;
        const int f2 = f == n - 1 ? 0 : f + 1;
        if (e2 == f || f2 == e)
            return false;
        const int c = orientationSign(x[e], y[e], x[e2], y[e2], x[f], y[f]);
        const int d = orientationSign(x[e], y[e], x[e2], y[e2], x[f2], y[f2]);
        if (c == 0 || d == 0 || c == d)
            return false;
        const int a = orientationSign(x[f], y[f], x[f2], y[f2], x[e], y[e]);
        const int b = orientationSign(x[f], y[f], x[f2], y[f2], x[e2], y[e2]);
        return a != 0 && b != 0 && a != b;
    };
    for (size_t cell = 0; cell < cellCount; ++cell) {
        const int end = cellStart[cell + 1];
        for (int a = cellStart[cell]; a < end; ++a) {
            for (int b = a + 1; b < end; ++b) {
                if (crosses(edges[size_t(a)], edges[size_t(b)]))
                    return true;
            }
        }
    }
    return false;
}

double shoelaceArea(const FloatPolygon &polygon)
{
    const int n = polygon.count();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = i == n - 1 ? 0 : i + 1;
        sum += double(polygon.x(i)) * polygon.y(j) - double(polygon.x(j)) * polygon.y(i);
    }
    return std::fabs(sum) / 2.0;
}

// The triangles have the outline's own vertices, so only rounding separates the two sums.
bool trianglesFillOutline(double area, const ScratchVector<TriangleF> &triangles)
{
    double covered = 0.0;
    for (const TriangleF &t : triangles)
        covered += std::fabs(t.area());
    return std::fabs(covered - area) <= 1e-7 * area + 1e-9;
}

void toTriangleF(const FloatTriangle *triangles, int count, TriangleF *out)
{
    for (int i = 0; i < count; ++i) {
        const FloatTriangle &t = triangles[i];
        out[i] = TriangleF(QPointF(t.x(0), t.y(0)), QPointF(t.x(1), t.y(1)),
                           QPointF(t.x(2), t.y(2)));
    }
}

template<typename Out>
void toFloatTriangles(const TriangleF *triangles, qsizetype count, Out &out)
{
    out.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const TriangleF &t = triangles[i];
        out.emplace_back(float(t.a().x()), float(t.a().y()), float(t.b().x()),
                         float(t.b().y()), float(t.c().x()), float(t.c().y()));
    }
}

// The outline a triangulation was made of: the orientation-fixed single-precision copy of the
// polygon, and the area of the outline handed to the clipper (the copy less its repeated and
// welded vertices).
struct Triangulated
{
    FloatPolygon oriented;
    double clippedArea = 0.0;
};

// The ear-clipped and Delaunay-refined triangles of the polygon, into refined; none for fewer
// than 3 points or when ear clipping finds nothing. Vertices within weldReach of the one kept
// before them are welded first, unless that would make edges cross. With outline given, it
// receives the outline (from 3 points on), which the coverage check measures.
void refineTriangles(const QPolygonF &polygon, ScratchVector<TriangleF> &refined, double weldReach = 0.0,
                     Triangulated *outline = nullptr)
{
    refined.clear();
    if (polygon.size() < 3)
        return;
    checkCoordinates(polygon);
    FloatPolygon copy = floatPolygonFromPolygon(polygon);
    const std::optional<FloatPolygon> cleaned = withoutZeroLengthEdges(copy);
    const FloatPolygon *working = cleaned ? &*cleaned : &copy;
    std::optional<FloatPolygon> welded = weldedOutline(*working, weldReach);
    if (welded && hasCrossingEdges(*welded) && !hasCrossingEdges(*working))
        welded.reset();
    if (welded)
        working = &*welded;
    const int n = working->count();
    if (n >= 3) {
        ScratchVector<FloatTriangle> triangles(static_cast<size_t>(n - 2));
        const int found = earClipTriangulate(working->xData(), working->yData(), n, triangles.data());
        if (found > 0) {
            ScratchVector<TriangleF> clipped(static_cast<size_t>(found));
            toTriangleF(triangles.data(), found, clipped.data());
            TriangleMesh mesh(clipped.data(), found);
            mesh.flipToDelaunay();
            refined.resize(size_t(mesh.triangleCount()));
            mesh.copyTriangles(refined.data());
        }
    }
    if (outline) {
        outline->clippedArea = shoelaceArea(*working);
        outline->oriented = std::move(copy);
    }
}

} // namespace

bool decompositionCoversOutline(const QPolygonF &polygon)
{
    if (polygon.size() < 3)
        return true;
    // A crossing outline is not covered, whatever its coordinates: triangulated only when it is not.
    if (hasCrossingEdges(floatPolygonFromPolygon(polygon)))
        return false;
    Triangulated outline;
    ScratchVector<TriangleF> refined;
    refineTriangles(polygon, refined, 0.0, &outline);
    return trianglesFillOutline(outline.clippedArea, refined);
}

QList<TriangleF> trianglesToList(const FloatTriangle *triangles, int count)
{
    QList<TriangleF> result(count);
    toTriangleF(triangles, count, result.data());
    return result;
}

std::vector<FloatTriangle> listToTriangles(const QList<TriangleF> &triangles)
{
    std::vector<FloatTriangle> result;
    toFloatTriangles(triangles.constData(), triangles.size(), result);
    return result;
}

namespace {

// The merge itself; every finished piece of 3 or more vertices goes to store (x, y, count, twice
// its area before nearly straight vertices were dropped), which returns whether it took it; it
// may change the piece's arrays. The triangles of a piece it refuses are free again for the
// pieces after it to take in, but start none.
template<typename Store>
int mergeTriangles(const FloatTriangle *triangles, int count, Store store)
{
    if (count < 1)
        return 0;

    // A triangle can only join a piece that holds at least two of its corners, so each piece
    // tries just the free triangles with two corners on it, in the same order as two passes over
    // the whole list would: a triangle that becomes such a candidate below the current position
    // is reached in the next pass, as it would be by the full scan. Places are numbered once,
    // through a hash of the position, as they first come up.
    ScratchVector<char> taken(count, 0);
    ScratchVector<char> refused(count, 0);
    ScratchVector<int> pieceTriangles;
    ScratchVector<int> placeOf(size_t(count) * 3, -1);
    size_t tableSize = 16;
    while (tableSize < size_t(count) * 6)
        tableSize *= 2;
    ScratchVector<std::pair<quint64, int>> table(tableSize, {0, -1});
    int places = 0;
    for (int i = 0; i < count; ++i) {
        const FloatTriangle &t = triangles[i];
        if (isDegenerate(t)) {
            taken[i] = 1;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(t.x(k)) || std::isnan(t.y(k)))
                continue;
            const quint64 key = positionKey(t.x(k), t.y(k));
            size_t slot = qHash(key, 0) & (tableSize - 1);
            while (table[slot].second >= 0 && table[slot].first != key)
                slot = (slot + 1) & (tableSize - 1);
            if (table[slot].second < 0)
                table[slot] = {key, places++};
            placeOf[size_t(i) * 3 + k] = table[slot].second;
        }
    }

    // Each place's usable triangles, and its neighbouring places each with the triangle whose
    // edge joins them, so that the triangles with two corners on a piece are found without going
    // through every triangle at a much shared place.
    // Each usable triangle's corners with the place of the next corner: counted once, then filed.
    const auto eachCorner = [&](auto visit) {
        for (int i = 0; i < count; ++i) {
            if (taken[i])
                continue;
            for (int k = 0; k < 3; ++k)
                visit(i, placeOf[size_t(i) * 3 + k], placeOf[size_t(i) * 3 + (k + 1) % 3]);
        }
    };
    ScratchVector<int> placeStart(size_t(places) + 1, 0);
    ScratchVector<int> neighbourStart(size_t(places) + 1, 0);
    eachCorner([&](int, int p, int q) {
        if (p >= 0)
            ++placeStart[size_t(p) + 1];
        if (p >= 0 && q >= 0) {
            ++neighbourStart[size_t(p) + 1];
            ++neighbourStart[size_t(q) + 1];
        }
    });
    for (int p = 0; p < places; ++p) {
        placeStart[size_t(p) + 1] += placeStart[size_t(p)];
        neighbourStart[size_t(p) + 1] += neighbourStart[size_t(p)];
    }
    ScratchVector<int> atPlace(placeStart.back());
    ScratchVector<std::pair<int, int>> neighbours(neighbourStart.back());
    ScratchVector<int> placeFill(placeStart.begin(), placeStart.end() - 1);
    ScratchVector<int> neighbourFill(neighbourStart.begin(), neighbourStart.end() - 1);
    eachCorner([&](int i, int p, int q) {
        if (p >= 0)
            atPlace[size_t(placeFill[size_t(p)]++)] = i;
        if (p >= 0 && q >= 0) {
            neighbours[size_t(neighbourFill[size_t(p)]++)] = {q, i};
            neighbours[size_t(neighbourFill[size_t(q)]++)] = {p, i};
        }
    });

    // The candidates of a piece are the free triangles with at least two corners on places of
    // the piece's vertices, counted with repetition; sorted, as a piece has few at a time.
    ScratchVector<char> listed(count, 0);
    ScratchVector<int> candidates;
    ScratchVector<int> listedOnce;
    ScratchVector<int> piecePlaces;
    const auto list = [&](int t) {
        if (taken[t] || listed[t])
            return;
        listed[t] = 1;
        listedOnce.push_back(t);
        candidates.insert(std::lower_bound(candidates.begin(), candidates.end(), t), t);
    };
    auto addCorner = [&](int place) {
        if (place < 0)
            return;
        for (int other : piecePlaces) {
            if (other == place) {
                for (int c = placeStart[place]; c < placeStart[place + 1]; ++c)
                    list(atPlace[c]);
                continue;
            }
            for (int c = neighbourStart[place]; c < neighbourStart[place + 1]; ++c) {
                if (neighbours[size_t(c)].first == other)
                    list(neighbours[size_t(c)].second);
            }
        }
        piecePlaces.push_back(place);
    };

    // The growing piece and a trial of it grown by one triangle: at most 8 vertices are kept, a
    // trial has one more.
    constexpr int limit = 9;
    float x[limit + 1];
    float y[limit + 1];
    int place[limit + 1];
    float trialX[limit + 1];
    float trialY[limit + 1];
    int trialPlace[limit + 1];
    int n = 0;

    // The piece grown by triangle t across two vertices they share (matched by exact position),
    // as a new polygon would be; false when they share fewer than two.
    auto grow = [&](int t) {
        const FloatTriangle &triangle = triangles[t];
        auto [firstP, firstT, secondP, secondT] = sharedCorners(x, y, n, triangle);
        if (firstP == 0 && secondP == n - 1)
            firstP = n - 1;
        else if (secondP < 0)
            return -1;
        int added = 0;
        if (firstT == 0 || secondT == 0)
            added = (firstT == 1 || secondT == 1) ? 2 : 1;
        int out = 0;
        for (int p = 0; p < n; ++p) {
            trialX[out] = x[p];
            trialY[out] = y[p];
            trialPlace[out++] = place[p];
            if (p == firstP) {
                trialX[out] = triangle.x(added);
                trialY[out] = triangle.y(added);
                trialPlace[out++] = placeOf[size_t(t) * 3 + added];
            }
        }
        return firstP + 1;
    };
    auto trialIsConvex = [&](int m) {
        bool positive = false;
        bool negative = false;
        for (int i = 0; i < m; ++i) {
            const int prev = i == 0 ? m - 1 : i - 1;
            const int next = i == m - 1 ? 0 : i + 1;
            const float cross = (trialX[i] - trialX[prev]) * (trialY[next] - trialY[i])
                                - (trialY[i] - trialY[prev]) * (trialX[next] - trialX[i]);
            if (cross >= 0.0f)
                positive = true;
            else
                negative = true;
        }
        return !(positive && negative);
    };

    int pieces = 0;
    int start = 0;
    for (;;) {
        while (start < count && (taken[start] || refused[start]))
            ++start;
        if (start == count)
            break;
        taken[start] = 1;
        pieceTriangles.clear();
        pieceTriangles.push_back(start);
        n = 3;
        for (int k = 0; k < 3; ++k) {
            x[k] = triangles[start].x(k);
            y[k] = triangles[start].y(k);
            place[k] = placeOf[size_t(start) * 3 + k];
        }
        for (int k = 0; k < 3; ++k)
            addCorner(place[k]);

        for (int pass = 0; pass < 2; ++pass) {
            int position = 0;
            for (auto it = std::lower_bound(candidates.begin(), candidates.end(), position);
                 it != candidates.end();
                 it = std::lower_bound(candidates.begin(), candidates.end(), position)) {
                const int a = *it;
                position = a + 1;
                if (taken[a]) {
                    candidates.erase(it);
                    continue;
                }
                // A grown piece of 9 or more vertices is refused whatever its shape.
                if (n + 1 >= limit)
                    continue;
                const int inserted = grow(a);
                if (inserted < 0 || !trialIsConvex(n + 1))
                    continue;
                taken[a] = 1;
                pieceTriangles.push_back(a);
                candidates.erase(it);
                ++n;
                std::copy(trialX, trialX + n, x);
                std::copy(trialY, trialY + n, y);
                std::copy(trialPlace, trialPlace + n, place);
                addCorner(place[inserted]);
            }
        }

        for (int t : listedOnce)
            listed[t] = 0;
        listedOnce.clear();
        piecePlaces.clear();
        candidates.clear();

        const double merged = doubledArea(x, y, n);
        const int kept = withoutStraightVertices(x, y, n);
        if (kept >= 3 && store(x, y, kept, merged)) {
            ++pieces;
        } else {
            for (int t : pieceTriangles) {
                taken[t] = 0;
                refused[t] = 1;
            }
        }
    }
    return pieces;
}

} // namespace

int mergeTrianglesConvex(const FloatTriangle *triangles, int count, FloatPolygon *polygons,
                         int capacity)
{
    int stored = 0;
    return mergeTriangles(triangles, count, [&](float *x, float *y, int n, double) {
        if (stored >= capacity)
            return false;
        polygons[stored++] = FloatPolygon(x, y, n);
        return true;
    });
}

QList<TriangleF> triangulateDelaunay(const QPolygonF &polygon)
{
    ScratchVector<TriangleF> refined;
    refineTriangles(polygon, refined);
    return QList<TriangleF>(refined.cbegin(), refined.cend());
}

QList<QPolygonF> decomposeConvex(const QPolygonF &polygon, const PieceLimits &limits,
                                 DecompositionCoverage *coverage)
{
    ScratchVector<TriangleF> refined;
    Triangulated outline;
    refineTriangles(polygon, refined, weldReach(limits.weldDistance), coverage ? &outline : nullptr);
    if (coverage) {
        *coverage = DecompositionCoverage();
        if (polygon.size() >= 3) {
            coverage->coversOutline = !hasCrossingEdges(outline.oriented)
                                      && trianglesFillOutline(outline.clippedArea, refined);
            coverage->outlineArea = shoelaceArea(outline.oriented);
        }
    }
    if (refined.empty()) {
        if (coverage)
            coverage->lostArea = coverage->outlineArea;
        return {};
    }
    ScratchVector<FloatTriangle> triangles;
    toFloatTriangles(refined.data(), qsizetype(refined.size()), triangles);
    // Collected first, so that the result list is made once at its final size.
    ScratchVector<QPolygonF> pieces;
    // Twice the area of the pieces, and of what dropping nearly straight vertices cut off them.
    double published = 0.0;
    double straightened = 0.0;
    mergeTriangles(triangles.data(), int(triangles.size()),
                   [&](float *x, float *y, int n, double merged) {
                       const double cleaned = doubledArea(x, y, n);
                       const int kept = engineReadyVertices(x, y, n, limits);
                       if (kept == 0)
                           return false;
                       straightened += merged - cleaned;
                       published += doubledArea(x, y, kept);
                       pieces.push_back(polygonFromArrays(x, y, kept));
                       return true;
                   });
    if (coverage)
        coverage->lostArea = std::max(0.0, coverage->outlineArea - (published + straightened) / 2.0);
    return QList<QPolygonF>(std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

QList<QPolygonF> decomposeConvex(const QPolygonF &polygon, double weldDistance, bool *coversOutline)
{
    PieceLimits limits;
    limits.weldDistance = weldDistance;
    DecompositionCoverage coverage;
    QList<QPolygonF> pieces = decomposeConvex(polygon, limits, coversOutline ? &coverage : nullptr);
    if (coversOutline)
        *coversOutline = coverage.coversOutline;
    return pieces;
}

QPolygonF polygonFromArrays(const float *x, const float *y, int count)
{
    QPolygonF result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(QPointF(x[i], y[i]));
    return result;
}

FloatPolygon floatPolygonFromPolygon(const QPolygonF &polygon)
{
    const QPolygonF oriented = ensureClockwise(polygon);
    std::vector<float> x;
    std::vector<float> y;
    x.reserve(oriented.size());
    y.reserve(oriented.size());
    for (const QPointF &p : oriented) {
        x.push_back(float(p.x()));
        y.push_back(float(p.y()));
    }
    FloatPolygon result;
    result.setVertices(std::move(x), std::move(y));
    return result;
}
