/*
 * Cuts a polygon into convex pieces by the slow direct route, and builds the shapes that tests
 * feed to it. decomposeConvex turns the outline clockwise, rounds it to single precision, cuts
 * ears, flips inner edges and merges the triangles into pieces, each step working on the result of
 * the one before. Results are compared bit for bit, so the order in which vertices, edges and
 * triangles are tried, the strict comparisons and the order of float operations all matter. The
 * seeded shape builders give the same polygon for the same arguments.
 */
#include "testsupportreference.h"

#include "earclipping.h"
#include "exactpredicates.h"
#include "outlinetracer.h"
#include "polygonhelpers.h"
#include "trianglemesh.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>

namespace Reference {

namespace {

// The smallest sine among the triangle's three angles, since the cross product of two unit edges
// is the sine between them. Corners (0,1), (0,0), (1,0) give 1, 0.707 and 0.707, so the result is
// 0.707; a flat triangle gives about 0. The clipper prefers large values and so puts off slivers.
float measureOf(const std::vector<float> &x, const std::vector<float> &y, int prev, int i,
                int next)
{
    float e1x = x[next] - x[i], e1y = y[next] - y[i];
    float e0x = x[i] - x[prev], e0y = y[i] - y[prev];
    float e2x = x[prev] - x[next], e2y = y[prev] - y[next];
    auto unit = [](float &dx, float &dy) {
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length >= 1.1920929e-7f) {
            dx /= length;
            dy /= length;
        }
    };
    unit(e0x, e0y);
    unit(e1x, e1y);
    unit(e2x, e2y);
    const float a = std::fabs(e0x * e1y - e0y * e1x);
    const float b = std::fabs(e2x * e0y - e2y * e0x);
    const float c = std::fabs(e2x * e1y - e2y * e1x);
    return std::min(a, std::min(b, c));
}

// Cuts the outline where a vertex comes back within 0.001 on both axes, leaving one copy in each
// loop. For (0,0) (2,0) (2,2) (4,2) (4,4) (2,4) (2,2) (0,2) the first match is i = 2 and j = 6,
// which gives the loops 2 to 5 and 6, 7, 0, 1. The outputs are written only when it returns true.
bool split(const std::vector<float> &x, const std::vector<float> &y, std::vector<float> &x1,
           std::vector<float> &y1, std::vector<float> &x2, std::vector<float> &y2)
{
    const int n = int(x.size());
    if (n <= 2)
        return false;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            // Neighbours in the list are no pinch. A last vertex equal to the first does count:
            // the second loop then holds a single vertex and yields no triangles.
            if (std::fabs(x[i] - x[j]) < 0.001f && std::fabs(y[i] - y[j]) < 0.001f && j != i + 1) {
                x1.assign(x.begin() + i, x.begin() + j);
                y1.assign(y.begin() + i, y.begin() + j);
                x2.assign(x.begin() + j, x.end());
                y2.assign(y.begin() + j, y.end());
                x2.insert(x2.end(), x.begin(), x.begin() + i);
                y2.insert(y2.end(), y.begin(), y.begin() + i);
                return true;
            }
        }
    }
    return false;
}

// Orientation and containment decided exactly: a strictly convex corner whose closed triangle
// holds no other vertex.
bool isExactEar(const std::vector<float> &x, const std::vector<float> &y, int i)
{
    const int m = int(x.size());
    const int prev = (i + m - 1) % m, next = (i + 1) % m;
    for (int k : {prev, i, next}) {
        if (!std::isfinite(x[k]) || !std::isfinite(y[k]))
            return false;
    }
    // The outline runs clockwise, so a convex corner has a negative turn.
    if (orientationSign(x[prev], y[prev], x[i], y[i], x[next], y[next]) >= 0)
        return false;
    for (int k = 0; k < m; ++k) {
        if (k != i && k != prev && k != next
            && triangleContainsExact(x[i], y[i], x[next], y[next], x[prev], y[prev], x[k], y[k]))
            return false;
    }
    return true;
}

// An ear of the plain test stands unless it is none in exact terms; flat corners stay ears.
bool isConfirmedEar(const std::vector<float> &x, const std::vector<float> &y, int i)
{
    const int m = int(x.size());
    if (!isEar(i, x.data(), y.data(), m))
        return false;
    const int prev = (i + m - 1) % m, next = (i + 1) % m;
    const int turn = orientationSign(x[prev], y[prev], x[i], y[i], x[next], y[next]);
    // A flat corner keeps the plain test's verdict, a negative turn needs the exact test to agree,
    // and a positive turn is refused.
    return turn == 0 || (turn < 0 && isExactEar(x, y, i));
}

} // namespace

// Appends triangles to out and returns their number: 0 below three vertices, -1 when some loop
// yields no ear at all. If the ears run out midway, those already cut are kept, so a positive
// result may cover only part of the outline. A loop of n vertices without a pinch that is cut to
// the end gives n - 2 triangles.
int earClipTriangulate(const float *xs, const float *ys, int n, std::vector<FloatTriangle> &out)
{
    if (n < 3)
        return 0;
    std::vector<float> x(xs, xs + n), y(ys, ys + n);
    std::vector<float> x1, y1, x2, y2;
    // Both loops are shorter than the input, so the recursion ends. Going through a and b leaves
    // out untouched when either loop fails.
    if (split(x, y, x1, y1, x2, y2)) {
        std::vector<FloatTriangle> a, b;
        const int ca = earClipTriangulate(x1.data(), y1.data(), int(x1.size()), a);
        const int cb = earClipTriangulate(x2.data(), y2.data(), int(x2.size()), b);
        if (ca < 0 || cb < 0)
            return -1;
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
        return ca + cb;
    }
    std::vector<FloatTriangle> found;
    bool exact = false;
    while (x.size() > 3) {
        const int m = int(x.size());
        int best = -1;
        // Lower than any measure, so an ear of measure 0 can still be chosen when nothing better
        // exists.
        float bestMeasure = -10.0f;
        for (int i = 0; i < m; ++i) {
            if (!(exact ? isExactEar(x, y, i) : isConfirmedEar(x, y, i)))
                continue;
            const int prev = i == 0 ? m - 1 : i - 1;
            const int next = i == m - 1 ? 0 : i + 1;
            const float measure = measureOf(x, y, prev, i, next);
            // Strictly greater, so the lowest index wins among equally good ears.
            if (measure > bestMeasure) {
                best = i;
                bestMeasure = measure;
            }
        }
        if (best == -1 && !exact) {
            // Once the plain test finds no ear, the exact one carries on.
            exact = true;
            // The same vertices are rated again. The flag is never cleared, so all later rounds
            // use the exact test.
            continue;
        }
        if (best == -1) {
            out.insert(out.end(), found.begin(), found.end());
            return found.empty() ? -1 : int(found.size());
        }
        const int prev = best == 0 ? m - 1 : best - 1;
        const int next = best == m - 1 ? 0 : best + 1;
        // Tip, next, previous is the outline's own order started at the tip, so each triangle
        // keeps the outline's direction.
        found.emplace_back(x[best], y[best], x[next], y[next], x[prev], y[prev]);
        x.erase(x.begin() + best);
        y.erase(y.begin() + best);
    }
    found.emplace_back(x[1], y[1], x[2], y[2], x[0], y[0]);
    out.insert(out.end(), found.begin(), found.end());
    return int(found.size());
}

// Keeps a record of the triangles at each edge and a queue of inner edges to test. A flip replaces
// an edge by the other diagonal of its quadrilateral and queues the four sides again, since the
// triangles beside them have changed. Returns nothing when more than two triangles claim an edge
// or when more than maxSteps edges are taken from the queue.
std::optional<QList<TriangleF>> flipToDelaunay(const QList<TriangleF> &input, int maxSteps)
{
    QList<TriangleF> triangles = input;
    QHash<QLineF, EdgeTriangles> edges;
    QList<QLineF> queue;
    {
        QMultiHash<QLineF, int> recorded;
        for (int t = 0; t < triangles.size(); ++t) {
            for (int e = 0; e < 3; ++e) {
                const QLineF edge = triangles[t].edge(e);
                recorded.insert(normalizedEdge(edge.p1(), edge.p2()), t);
            }
        }
        QList<QLineF> keys = recorded.uniqueKeys();
        // Keys come out of the hash in arbitrary order; sorting gives the queue, and with it the
        // result, a fixed start.
        std::sort(keys.begin(), keys.end(),
                  [](const QLineF &a, const QLineF &b) { return edgeLess(a, b); });
        for (const QLineF &key : keys) {
            // The most recently inserted value comes first, so value.first gets the higher
            // triangle number.
            const QList<int> owners = recorded.values(key);
            EdgeTriangles value;
            if (owners.size() == 2) {
                value.first = owners[0];
                value.second = owners[1];
                queue.append(key);
            } else if (owners.size() == 1) {
                value.first = owners[0];
            } else {
                return std::nullopt;
            }
            edges.insert(key, value);
        }
    }
    // Enters triangle t in the records of its three edges or takes it out. The corners are read
    // from triangles[t], so removal must come before the triangle is overwritten and adding after.
    auto reg = [&](int t, bool add) {
        for (int e = 0; e < 3; ++e) {
            const QLineF edge = triangles[t].edge(e);
            EdgeTriangles &value = edges[normalizedEdge(edge.p1(), edge.p2())];
            if (add)
                value.add(t);
            else
                value.remove(t);
        }
    };
    auto queueEdge = [&](const QLineF &e) {
        const EdgeTriangles &value = edges[e];
        // An outline edge has an empty slot and nothing to flip with; an edge already waiting is
        // not queued twice.
        if (value.first < 0 || value.second < 0 || queue.contains(e))
            return;
        queue.append(e);
    };
    int steps = 0;
    while (!queue.isEmpty()) {
        if (++steps > maxSteps)
            return std::nullopt;
        const QLineF e = queue.takeFirst();
        const EdgeTriangles value = edges.value(e);
        const QPointF p1 = e.p1(), p2 = e.p2();
        const QPointF o1 = triangles[value.first].oppositeVertex(p1, p2);
        const QPointF o2 = triangles[value.second].oppositeVertex(p1, p2);
        // The quadrilateral is p1, o1, p2, o2. Unless it is strictly convex, the other diagonal
        // would leave it or run through a corner. An edge that stays is tested again only if a
        // flip beside it queues it.
        if (inCircleTest(p1, p2, o1, o2)
            || !isStrictlyConvexQuad(p1.x(), p1.y(), o1.x(), o1.y(), p2.x(), p2.y(), o2.x(), o2.y()))
            continue;
        reg(value.first, false);
        reg(value.second, false);
        edges.remove(e);
        // Triangles p1 p2 o1 and p1 p2 o2 become o1 o2 p1 and o1 o2 p2 in the same two places, so
        // triangle numbers held by other records stay valid.
        triangles[value.first] = TriangleF(o1, o2, p1);
        triangles[value.second] = TriangleF(o1, o2, p2);
        edges[normalizedEdge(o1, o2)] = EdgeTriangles();
        reg(value.first, true);
        reg(value.second, true);
        // Queued only now, because queueEdge looks for two filled slots. The order of the five
        // calls affects later flips.
        queueEdge(normalizedEdge(o1, o2));
        queueEdge(normalizedEdge(o1, p1));
        queueEdge(normalizedEdge(o2, p1));
        queueEdge(normalizedEdge(o1, p2));
        queueEdge(normalizedEdge(o2, p2));
    }
    return triangles;
}

// Grows each piece from the first unused triangle and offers it the other unused ones in index
// order, twice. The second pass catches those that had no shared edge before: if 1 touches only 2,
// and 2 touches the seed 0, the first pass joins 2 and the second joins 1. What does not fit is
// left for later pieces.
std::vector<FloatPolygon> mergeTrianglesConvex(const std::vector<FloatTriangle> &t, bool cleanUp)
{
    const int m = int(t.size());
    std::vector<FloatPolygon> result;
    std::vector<char> taken(m, 0);
    for (int i = 0; i < m; ++i) {
        auto same = [&](int a, int b) { return t[i].x(a) == t[i].x(b) && t[i].y(a) == t[i].y(b); };
        // A triangle with two equal corners has no area; marked as taken, it neither starts nor
        // joins a piece.
        taken[i] = same(0, 1) || same(0, 2) || same(1, 2);
    }
    for (;;) {
        int k = 0;
        while (k < m && taken[k])
            ++k;
        if (k == m)
            break;
        taken[k] = 1;
        FloatPolygon piece(t[k]);
        for (int attempt = 0; attempt < 2 * m; ++attempt) {
            const int a = attempt % m;
            if (taken[a])
                continue;
            const std::optional<FloatPolygon> grown = piece.addTriangle(t[a]);
            // A piece has at most eight vertices. A refused triangle stays free, and the piece
            // stays as it was.
            if (grown && grown->count() < 9 && grown->isConvex()) {
                piece = *grown;
                taken[a] = 1;
            }
        }
        const int n = piece.count();
        if (n >= 4 && cleanUp) {
            int target = n;
            double pieceDoubled = 0;
            for (int l = 0; l < n; ++l) {
                const int next = (l + 1) % n;
                // Twice the area, summed before any vertex is dropped, so the limit derived from
                // it does not shrink along the way.
                pieceDoubled += double(piece.x(l)) * piece.y(next) - double(piece.x(next)) * piece.y(l);
            }
            pieceDoubled = std::fabs(pieceDoubled);
            std::vector<float> x, y;
            for (int l = 0; l < n; ++l) {
                const int prev = (l + n - 1) % n, next = (l + 1) % n;
                const float d0x = piece.x(l) - piece.x(prev), d0y = piece.y(l) - piece.y(prev);
                const float d1x = piece.x(next) - piece.x(l), d1y = piece.y(next) - piece.y(l);
                const float l0 = std::sqrt(d0x * d0x + d0y * d0y);
                const float l1 = std::sqrt(d1x * d1x + d1y * d1y);
                if (l0 > 0 && l1 > 0) {
                    // Sine and cosine of the turn between the piece's original edges; a sine of
                    // 0.0349 is about 2 degrees. The cosine has to be positive because a path that
                    // doubles back has a sine near 0 too.
                    const float cross = (d0x / l0) * (d1y / l1) - (d0y / l0) * (d1x / l1);
                    const float dot = (d0x / l0) * (d1x / l1) + (d0y / l0) * (d1y / l1);
                    // The triangle cut off with the neighbours left at this point.
                    const float px = x.empty() ? piece.x(prev) : x.back();
                    const float py = y.empty() ? piece.y(prev) : y.back();
                    // The last vertex closes onto the first one kept. There is always one, since
                    // target > 3 lets at most n - 3 vertices go.
                    const float nx = l == n - 1 ? x.front() : piece.x(next);
                    const float ny = l == n - 1 ? y.front() : piece.y(next);
                    const float cut = std::fabs((piece.x(l) - px) * (ny - piece.y(l))
                                                - (piece.y(l) - py) * (nx - piece.x(l)))
                                      / 2;
                    // At most half a square pixel and a hundredth of the piece.
                    if (std::fabs(cross) < 0.03490659f && dot > 0 && target > 3 && cut < 0.5f
                        && double(cut * 2) * 100 <= pieceDoubled) {
                        --target;
                        continue;
                    }
                }
                x.push_back(piece.x(l));
                y.push_back(piece.y(l));
            }
            piece.setVertices(x, y);
        }
        result.push_back(piece);
    }
    return result;
}

// Returns nothing when the flips give up, and an empty list when the outline has fewer than three
// points or no ear can be cut.
std::optional<QList<QPolygonF>> decomposeConvex(const QPolygonF &polygon)
{
    if (polygon.size() < 3)
        return QList<QPolygonF>();
    const QPolygonF oriented = ensureClockwise(polygon);
    std::vector<float> x, y;
    for (const QPointF &p : oriented) {
        x.push_back(float(p.x()));
        y.push_back(float(p.y()));
    }
    std::vector<FloatTriangle> triangles;
    if (earClipTriangulate(x.data(), y.data(), int(x.size()), triangles) <= 0)
        return QList<QPolygonF>();
    QList<TriangleF> list;
    for (const FloatTriangle &t : triangles)
        list.append(TriangleF({t.x(0), t.y(0)}, {t.x(1), t.y(1)}, {t.x(2), t.y(2)}));
    const std::optional<QList<TriangleF>> refined = flipToDelaunay(list);
    if (!refined)
        return std::nullopt;
    std::vector<FloatTriangle> back;
    for (const TriangleF &t : *refined)
        back.emplace_back(float(t.a().x()), float(t.a().y()), float(t.b().x()), float(t.b().y()),
                          float(t.c().x()), float(t.c().y()));
    QList<QPolygonF> result;
    for (const FloatPolygon &piece : mergeTrianglesConvex(back)) {
        QPolygonF p;
        for (int i = 0; i < piece.count(); ++i)
            p.append(QPointF(piece.x(i), piece.y(i)));
        result.append(p);
    }
    return result;
}

} // namespace Reference

namespace Shapes {

// The angle around (300, 300) only grows, so from three vertices on no edges cross, whatever
// radius between 50 and 300 each vertex draws.
QPolygonF star(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = 50 + random.bounded(250.0);
        result.append(QPointF(300 + radius * std::cos(angle), 300 + radius * std::sin(angle)));
    }
    return result;
}

// Over three turns the inner radius grows from 20 to 200, 60 a turn. With a band 25 wide, 35 stay
// free between windings. Prepending makes the inner edge run backwards. An odd count loses one
// vertex, and count must be at least 4, as t divides by half - 1.
QPolygonF spiral(int count)
{
    // A band winding outwards, with its inner edge coming back the same way.
    const int half = count / 2;
    const double turns = 3.0;
    QPolygonF outer, inner;
    for (int i = 0; i < half; ++i) {
        const double t = double(i) / (half - 1);
        const double angle = 2 * M_PI * turns * t;
        const double radius = 20 + 60 * turns * t;
        outer.append(QPointF(400 + (radius + 25) * std::cos(angle),
                             400 + (radius + 25) * std::sin(angle)));
        inner.prepend(QPointF(400 + radius * std::cos(angle), 400 + radius * std::sin(angle)));
    }
    return outer + inner;
}

// Teeth are listed from right to left and end at 80, 87 or 94 by index. There are 2 + 4 * teeth
// vertices.
QPolygonF comb(int teeth)
{
    QPolygonF result;
    result << QPointF(0, 0) << QPointF(teeth * 10.0, 0);
    for (int i = teeth - 1; i >= 0; --i) {
        const double left = i * 10.0;
        result << QPointF(left + 6, 20) << QPointF(left + 6, 80 + (i % 3) * 7)
               << QPointF(left + 2, 80 + (i % 3) * 7) << QPointF(left + 2, 20);
    }
    // Moves the last point from x = 2 to 0, so the closing edge runs straight down the left side.
    result.last().setX(0);
    return result;
}

QPolygonF traced(int count, quint32 seed)
{
    // A smooth blob on whole pixels, with axis-aligned steps between the samples, as a contour
    // tracer produces them.
    QRandomGenerator random(seed);
    // Four waves of less than 30 each on a radius of 200 keep the blob between 80 and 320 from its
    // centre, before rounding.
    double amplitude[4], phase[4];
    for (int k = 0; k < 4; ++k) {
        amplitude[k] = random.bounded(30.0);
        phase[k] = random.bounded(2 * M_PI);
    }
    const int samples = count / 2;
    QPolygonF result;
    for (int i = 0; i < samples; ++i) {
        const double angle = 2 * M_PI * i / samples;
        double radius = 200;
        for (int k = 0; k < 4; ++k)
            radius += amplitude[k] * std::sin((k + 2) * angle + phase[k]);
        const QPointF p(std::round(256 + radius * std::cos(angle)),
                        std::round(256 + radius * std::sin(angle)));
        if (!result.isEmpty()) {
            // Goes sideways first: from (10, 5) to (12, 8) by way of (12, 5). A step along one
            // axis needs no corner.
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

QPolygonF spikyStar(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = i % 2 == 0 ? 250.0 : 50 + random.bounded(100.0);
        result.append(QPointF(300 + radius * std::cos(angle), 300 + radius * std::sin(angle)));
    }
    return result;
}

// The seed picks 1.5 to 4.5 turns, a pitch of 40 to 80 and a width of 0.3 to 0.7 of that pitch, so
// smooth curves would leave a gap between windings. With few vertices the straight edges cut
// across the curve and may cross.
QPolygonF spiralBand(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const int half = count / 2;
    const double turns = 1.5 + random.bounded(3.0);
    const double pitch = 40 + random.bounded(40.0);
    const double width = 0.3 * pitch + random.bounded(0.4 * pitch);
    QPolygonF outer, inner;
    for (int i = 0; i < half; ++i) {
        const double t = double(i) / (half - 1);
        const double angle = 2 * M_PI * turns * t;
        const double radius = 20 + pitch * turns * t;
        outer.append(QPointF(500 + (radius + width) * std::cos(angle),
                             500 + (radius + width) * std::sin(angle)));
        inner.prepend(QPointF(500 + radius * std::cos(angle), 500 + radius * std::sin(angle)));
    }
    return outer + inner;
}

QPolygonF blob(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    double amplitude[6], phase[6];
    for (int k = 0; k < 6; ++k) {
        // The six amplitudes can add up to nearly 1.225, more than the base radius of 1. The floor
        // of 0.1 below keeps the radius positive, so the outline cannot pass through its centre.
        amplitude[k] = random.bounded(0.5 / (k + 1));
        phase[k] = random.bounded(2 * M_PI);
    }
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        double radius = 1.0;
        for (int k = 0; k < 6; ++k)
            radius += amplitude[k] * std::sin((k + 2) * angle + phase[k]);
        radius = std::max(radius, 0.1) * (150 + random.bounded(4.0));
        result.append(QPointF(400 + radius * std::cos(angle), 400 + radius * std::sin(angle)));
    }
    return result;
}

QPolygonF tracedSprite(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const double middle = size / 2.0;
        painter.drawEllipse(QPointF(middle, middle), size / 4.0, size / 4.0);
        // Each disc's centre lies inside the middle disc, so the sprite is one connected shape. It
        // also stays off the image's rim: for size 100 it reaches at most 25 + 2.5 + 12.5 = 40 of
        // the 50 from the middle.
        for (int k = 0; k < 12; ++k) {
            const double angle = random.bounded(2 * M_PI);
            const double distance = random.bounded(size / 4.0);
            const double radius = size / 40.0 + random.bounded(size / 8.0);
            painter.drawEllipse(QPointF(middle + distance * std::cos(angle),
                                        middle + distance * std::sin(angle)),
                                radius, radius);
        }
    }
    OutlineTracer tracer;
    tracer.trace(image, 0, OutlineTracer::Natural);
    return tracer.simplifiedOutline(0.0f);
}

namespace {

double cross(const QPointF &o, const QPointF &a, const QPointF &b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Looks at the bounding box only, so p must already be known to lie on the line through a and b.
bool onSegment(const QPointF &a, const QPointF &b, const QPointF &p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
           && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// True for a crossing, where the ends of each segment lie strictly on opposite sides of the other,
// and also for a mere touch, where an end lies on the other segment, as in a T.
bool touches(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c),
                 d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b))
           || (d3 == 0 && onSegment(a, b, c)) || (d4 == 0 && onSegment(a, b, d));
}

} // namespace

// Tries pairs of edges, so the time grows with the square of the vertex count. Neighbouring edges,
// the last and first included, share a vertex and would always touch, so they are left out.
bool isSimple(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1))
                continue;
            if (touches(polygon[i], polygon[(i + 1) % n], polygon[j], polygon[(j + 1) % n]))
                return false;
        }
    }
    return true;
}

// The pieces must also come in the same order and start at the same vertex. Comparing bytes tells
// 0.0 from -0.0, and sees differences that QPointF's tolerant comparison accepts. Sizes are
// compared first, so memcmp stays inside both lists.
bool identical(const QList<QPolygonF> &a, const QList<QPolygonF> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()
            || std::memcmp(a[i].constData(), b[i].constData(), sizeof(QPointF) * a[i].size()) != 0)
            return false;
    }
    return true;
}

} // namespace Shapes
