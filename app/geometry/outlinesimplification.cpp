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
    // The last point is the start of the closing (longest) edge, which must survive.
    if (lastDropped)
        radial.append(polygon.at(n - 1));

    const int m = int(radial.size());
    QList<bool> keep(m, false);
    keep[0] = true;
    keep[m - 1] = true;
    simplifyDouglasPeucker(tolerance, radial, 0, m - 1, keep);

    QPolygonF result;
    for (int i = 0; i < m; ++i) {
        if (keep.at(i))
            result.append(radial.at(i));
    }
    return result;
}
