#include "outlinesimplification.h"

namespace {

// The differences are taken in double and only then rounded, so large coordinates lose no more
// than the single-precision result itself.
float squaredDistance(const QPointF &a, const QPointF &b)
{
    const float dx = float(a.x() - b.x());
    const float dy = float(a.y() - b.y());
    return dx * dx + dy * dy;
}

float squaredSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const float dot = float(QPointF::dotProduct(p - a, ab));
    const float length2 = float(QPointF::dotProduct(ab, ab));
    if (dot <= 0)
        return squaredDistance(p, a);
    if (dot >= length2)
        return squaredDistance(p, b);
    // The ratio in double, so that a point exactly on the chord lands exactly on its foot.
    return squaredDistance(p, a + (double(dot) / double(length2)) * ab);
}

// Whether every point from index from to index to (both exclusive, counted around the ring)
// lies within the tolerance of the chord between them.
bool chordCovers(const QPolygonF &ring, int from, int to, float tolerance2)
{
    const int n = int(ring.size());
    const QPointF a = ring.at(from);
    const QPointF b = ring.at(to);
    for (int i = (from + 1) % n; i != to; i = (i + 1) % n) {
        if (!(squaredSegmentDistance(ring.at(i), a, b) <= tolerance2))
            return false;
    }
    return true;
}

} // namespace

QPolygonF rotateToLongestEdge(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    if (n == 0)
        return polygon;
    int longest = 0;
    float longest2 = -1;
    for (int i = 0; i < n; ++i) {
        const float length2 = squaredDistance(polygon.at(i), polygon.at((i + 1) % n));
        if (length2 > longest2) {
            longest2 = length2;
            longest = i;
        }
    }
    QPolygonF rotated;
    rotated.reserve(n);
    for (int k = 1; k <= n; ++k)
        rotated.append(polygon.at((longest + k) % n));
    return rotated;
}

void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last,
                            QList<bool> &keep)
{
    const float tolerance2 = tolerance * tolerance;
    // Only the left part recurses; the right part loops, which keeps the depth down on long runs.
    while (first + 1 < last) {
        const QPointF a = polygon.at(first);
        const QPointF b = polygon.at(last);
        float farthest2 = 0;
        int farthest = -1;
        for (int i = first + 1; i < last; ++i) {
            const float distance2 = squaredSegmentDistance(polygon.at(i), a, b);
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        if (!(tolerance2 < farthest2) || farthest < 0)
            return;
        keep[farthest] = true;
        simplifyDouglasPeucker(tolerance, polygon, first, farthest, keep);
        first = farthest;
    }
}

QPolygonF simplifyPolygon(const QPolygonF &polygon, float tolerance)
{
    const int n = int(polygon.size());
    if (n == 0)
        return QPolygonF();
    const float tolerance2 = tolerance * tolerance;

    QPolygonF radial;
    radial.reserve(n);
    radial.append(polygon.at(0));
    bool lastDropped = false;
    for (int i = 1; i < n; ++i) {
        lastDropped = tolerance2 > squaredDistance(polygon.at(i), radial.last());
        if (!lastDropped)
            radial.append(polygon.at(i));
    }
    if (lastDropped)
        radial.append(polygon.at(n - 1));
    // The outline is a ring: the points just before the first one are its neighbours too.
    while (radial.size() > 3 && tolerance2 > squaredDistance(radial.last(), radial.first()))
        radial.removeLast();

    const int m = int(radial.size());
    QList<bool> keep(m, false);
    keep[0] = true;
    keep[m - 1] = true;
    if (m <= 3) {
        simplifyDouglasPeucker(tolerance, radial, 0, m - 1, keep);
    } else {
        // Around the ring from the first point to the point farthest from it and back, so that
        // no other point is kept only for being an end of the chain.
        int farthest = 1;
        float farthest2 = 0;
        for (int i = 1; i < m; ++i) {
            const float distance2 = squaredDistance(radial.at(i), radial.at(0));
            if (distance2 > farthest2) {
                farthest2 = distance2;
                farthest = i;
            }
        }
        QPolygonF closed = radial;
        closed.append(radial.at(0));
        keep.append(true);
        keep[m - 1] = false;
        keep[farthest] = true;
        simplifyDouglasPeucker(tolerance, closed, 0, farthest, keep);
        simplifyDouglasPeucker(tolerance, closed, farthest, m, keep);
        keep.removeLast();

        // The first point is only an end of both chains: it goes like any other point when the
        // chord between its kept neighbours passes within the tolerance of it and what it spans.
        int kept = 0;
        int before = 0;
        int after = 0;
        for (int i = 0; i < m; ++i) {
            if (!keep.at(i))
                continue;
            ++kept;
            before = i;
            if (after == 0 && i > 0)
                after = i;
        }
        if (kept > 3 && chordCovers(radial, before, after, tolerance2))
            keep[0] = false;
    }

    QPolygonF result;
    for (int i = 0; i < m; ++i) {
        if (keep.at(i))
            result.append(radial.at(i));
    }
    return result;
}
