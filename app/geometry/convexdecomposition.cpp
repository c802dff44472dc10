#include "convexdecomposition.h"

#include "earclipping.h"
#include "exactpredicates.h"
#include "polygonhelpers.h"
#include "trianglemesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

namespace {

constexpr float straightSine = 0.03490659f;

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

// Drops vertices where the outline goes on almost straight, keeping at least 3. A vertex next to a
// zero-length edge is kept and does not count as dropped.
FloatPolygon withoutStraightVertices(const FloatPolygon &piece)
{
    const int n = piece.count();
    if (n < 4)
        return piece;
    int target = n;
    std::vector<float> x;
    std::vector<float> y;
    x.reserve(n);
    y.reserve(n);
    for (int l = 0; l < n; ++l) {
        const int prev = l == 0 ? n - 1 : l - 1;
        const int next = l == n - 1 ? 0 : l + 1;
        const float d0x = piece.x(l) - piece.x(prev);
        const float d0y = piece.y(l) - piece.y(prev);
        const float d1x = piece.x(next) - piece.x(l);
        const float d1y = piece.y(next) - piece.y(l);
        const float length0 = std::sqrt(d0x * d0x + d0y * d0y);
        const float length1 = std::sqrt(d1x * d1x + d1y * d1y);
        bool drop = false;
        if (length0 > 0.0f && length1 > 0.0f) {
            const float u0x = d0x / length0;
            const float u0y = d0y / length0;
            const float u1x = d1x / length1;
            const float u1y = d1y / length1;
            const float cross = u0x * u1y - u0y * u1x;
            const float dot = u0x * u1x + u0y * u1y;
            drop = std::fabs(cross) < straightSine && dot > 0.0f && target > 3;
        }
        if (drop) {
            --target;
        } else {
            x.push_back(piece.x(l));
            y.push_back(piece.y(l));
        }
    }
    if (int(x.size()) == n)
        return piece;
    FloatPolygon result;
    result.setVertices(std::move(x), std::move(y));
    return result;
}

// The position a merge inserted: the first one where the grown piece differs from the old one.
int insertedIndex(const FloatPolygon &before, const FloatPolygon &after)
{
    for (int i = 0; i < before.count(); ++i) {
        if (std::memcmp(&before.xData()[i], &after.xData()[i], sizeof(float)) != 0
            || std::memcmp(&before.yData()[i], &after.yData()[i], sizeof(float)) != 0)
            return i;
    }
    return before.count();
}

// Whether two edges of the polygon cross at a point inside both. Edges are sorted into a grid
// of about one cell per edge by their bounding boxes, and only edges sharing a cell are compared.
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
    const auto column = [&](float v) { return std::clamp(int((v - minX) * scaleX), 0, side - 1); };
    const auto row = [&](float v) { return std::clamp(int((v - minY) * scaleY), 0, side - 1); };
    std::vector<std::vector<int>> cells(size_t(side) * size_t(side));
    for (int i = 0; i < n; ++i) {
        const int j = i == n - 1 ? 0 : i + 1;
        const int c1 = column(std::max(x[i], x[j]));
        const int r1 = row(std::max(y[i], y[j]));
        for (int r = row(std::min(y[i], y[j])); r <= r1; ++r) {
            for (int c = column(std::min(x[i], x[j])); c <= c1; ++c)
                cells[size_t(r) * side + c].push_back(i);
        }
    }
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
    for (const std::vector<int> &cell : cells) {
        for (size_t a = 0; a < cell.size(); ++a) {
            for (size_t b = a + 1; b < cell.size(); ++b) {
                if (crosses(cell[a], cell[b]))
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

} // namespace

bool decompositionCoversOutline(const QPolygonF &polygon)
{
    if (polygon.size() < 3)
        return true;
    const FloatPolygon working = floatPolygonFromPolygon(polygon);
    if (hasCrossingEdges(working))
        return false;
    double covered = 0.0;
    for (const TriangleF &t : triangulateDelaunay(polygon))
        covered += std::fabs(t.area());
    const double area = shoelaceArea(working);
    // The triangles have the outline's own vertices, so only rounding separates the two sums.
    return std::fabs(covered - area) <= 1e-7 * area + 1e-9;
}

QList<TriangleF> trianglesToList(const FloatTriangle *triangles, int count)
{
    QList<TriangleF> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const FloatTriangle &t = triangles[i];
        result.append(TriangleF(QPointF(t.x(0), t.y(0)), QPointF(t.x(1), t.y(1)),
                                QPointF(t.x(2), t.y(2))));
    }
    return result;
}

std::vector<FloatTriangle> listToTriangles(const QList<TriangleF> &triangles)
{
    std::vector<FloatTriangle> result;
    result.reserve(triangles.size());
    for (const TriangleF &t : triangles) {
        result.emplace_back(float(t.a().x()), float(t.a().y()), float(t.b().x()),
                            float(t.b().y()), float(t.c().x()), float(t.c().y()));
    }
    return result;
}

int mergeTrianglesConvex(const FloatTriangle *triangles, int count, FloatPolygon *polygons,
                         int capacity)
{
    if (count < 1)
        return 0;

    // A triangle can only join a piece that holds at least two of its corners, so each piece
    // tries just the free triangles with two corners on it, in the same order as two passes over
    // the whole list would: a triangle that becomes such a candidate below the current position
    // is reached in the next pass, as it would be by the full scan.
    std::vector<char> taken(count, 0);
    std::unordered_map<quint64, std::vector<int>> atPlace;
    atPlace.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        const FloatTriangle &t = triangles[i];
        if (isDegenerate(t)) {
            taken[i] = 1;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!std::isnan(t.x(k)) && !std::isnan(t.y(k)))
                atPlace[positionKey(t.x(k), t.y(k))].push_back(i);
        }
    }

    std::vector<int> shared(count, 0);
    std::vector<int> touched;
    std::set<int> candidates;
    auto addCorner = [&](float x, float y) {
        if (std::isnan(x) || std::isnan(y))
            return;
        const auto found = atPlace.find(positionKey(x, y));
        if (found == atPlace.end())
            return;
        for (int t : found->second) {
            if (shared[t] == 0)
                touched.push_back(t);
            if (++shared[t] == 2 && !taken[t])
                candidates.insert(t);
        }
    };

    int pieces = 0;
    int start = 0;
    for (;;) {
        while (start < count && taken[start])
            ++start;
        if (start == count)
            break;
        taken[start] = 1;
        FloatPolygon piece(triangles[start]);
        for (int k = 0; k < 3; ++k)
            addCorner(piece.x(k), piece.y(k));

        for (int pass = 0; pass < 2; ++pass) {
            int position = 0;
            for (auto it = candidates.lower_bound(position); it != candidates.end();
                 it = candidates.lower_bound(position)) {
                const int a = *it;
                position = a + 1;
                if (taken[a]) {
                    candidates.erase(it);
                    continue;
                }
                std::optional<FloatPolygon> grown = piece.addTriangle(triangles[a]);
                if (!grown || grown->count() >= 9 || !grown->isConvex())
                    continue;
                taken[a] = 1;
                candidates.erase(a);
                const int inserted = insertedIndex(piece, *grown);
                piece = std::move(*grown);
                addCorner(piece.x(inserted), piece.y(inserted));
            }
        }

        for (int t : touched)
            shared[t] = 0;
        touched.clear();
        candidates.clear();

        piece = withoutStraightVertices(piece);
        if (piece.count() >= 3 && pieces < capacity)
            polygons[pieces++] = piece;
    }
    return pieces;
}

QList<TriangleF> triangulateDelaunay(const QPolygonF &polygon)
{
    if (polygon.size() < 3)
        return {};
    const FloatPolygon working = floatPolygonFromPolygon(polygon);
    const int n = working.count();
    std::vector<FloatTriangle> triangles(size_t(n - 2));
    const int found = earClipTriangulate(working.xData(), working.yData(), n, triangles.data());
    if (found <= 0)
        return {};
    TriangleMesh mesh(trianglesToList(triangles.data(), found));
    mesh.flipToDelaunay();
    return mesh.triangles();
}

QList<QPolygonF> decomposeConvex(const QPolygonF &polygon)
{
    const QList<TriangleF> refined = triangulateDelaunay(polygon);
    if (refined.isEmpty())
        return {};
    const std::vector<FloatTriangle> triangles = listToTriangles(refined);
    const int count = int(triangles.size());
    std::vector<FloatPolygon> pieces(static_cast<size_t>(count));
    const int made = mergeTrianglesConvex(triangles.data(), count, pieces.data(), count);
    QList<QPolygonF> result;
    result.reserve(made);
    for (int i = 0; i < made; ++i)
        result.append(polygonFromArrays(pieces[i].xData(), pieces[i].yData(), pieces[i].count()));
    return result;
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
