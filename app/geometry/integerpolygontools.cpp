/*
 * Answers exact geometric questions about integer points, lines and polygons, and derives new
 * polygons from old ones. The line predicates rest on the signs of 128-bit cross products, so no
 * rounding can tip an answer. segmentsIntersect decides crossings and falls back on pointOnSegment
 * for parallel segments; segmentHitsPolygon runs it over a closed outline, and the
 * self-intersection and diagonal searches build on that. The functions share no state, and a
 * positive doubled area means counter-clockwise in y-up.
 */
#include "integerpolygontools.h"

#include <algorithm>

namespace {

// 32-bit coordinates give differences of 33 bits and products of 67 bits: wider than 64.
using Wide = __int128;

// Positive when point lies left of the line in y-up: from (0,0) to (4,0), the point (1,2) gives 4
// * 2 - 0 * 1 = 8. Operands are widened before each subtraction and product.
Wide cross(const QPoint &from, const QPoint &to, const QPoint &point)
{
    return Wide(qint64(to.x()) - from.x()) * (qint64(point.y()) - from.y())
           - Wide(qint64(to.y()) - from.y()) * (qint64(point.x()) - from.x());
}

Wide crossOfVectors(qint64 ax, qint64 ay, qint64 bx, qint64 by)
{
    return Wide(ax) * by - Wide(ay) * bx;
}

// Comparing x first and then y finds the outer ends of collinear points on vertical lines too.
bool pointLess(const QPoint &a, const QPoint &b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

bool rangesOverlap(int a1, int a2, int b1, int b2)
{
    return (a1 < b1 && b1 < a2) || (a1 < b2 && b2 < a2) || (b1 < a1 && a2 < b2)
           || (b2 < a1 && a2 < b1) || (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

bool touchesEnd(const QLine &edge, const QLine &segment)
{
    return edge.p1() == segment.p1() || edge.p1() == segment.p2() || edge.p2() == segment.p1()
           || edge.p2() == segment.p2();
}

} // namespace

// Left doubled so that it stays an integer: the square (0,0), (2,0), (2,2), (0,2) gives 8 for an
// area of 4.
qint64 polygonDoubledArea(const QPolygon &polygon)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return 0;
    qint64 sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPoint &p = polygon.at(i);
        const QPoint &q = polygon.at((i + 1) % n);
        sum += qint64(p.x()) * q.y() - qint64(q.x()) * p.y();
    }
    return sum;
}

double polygonArea(const QPolygon &polygon)
{
    return double(polygonDoubledArea(polygon)) * 0.5;
}

bool isCounterClockwisePolygon(const QPolygon &polygon)
{
    return polygonDoubledArea(polygon) > 0;
}

// An area of 0 is reversed here too, while makeClockwisePolygon leaves it as it is.
QPolygon makeCounterClockwisePolygon(const QPolygon &polygon)
{
    return polygonDoubledArea(polygon) < 1 ? reversedPolygon(polygon) : polygon;
}

QPolygon makeClockwisePolygon(const QPolygon &polygon)
{
    return polygonDoubledArea(polygon) > 0 ? reversedPolygon(polygon) : polygon;
}

QPolygon reversedPolygon(const QPolygon &polygon)
{
    QPolygon reversed(polygon);
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

bool isPointRightOfOrOn(const QLine &segment, const QPoint &point)
{
    return cross(segment.p1(), segment.p2(), point) <= 0;
}

bool isPointLeftOfOrOn(const QLine &segment, const QPoint &point)
{
    // Wide like its mirror image: 32-bit products would wrap for coordinates beyond 2^15.
    return cross(segment.p1(), segment.p2(), point) >= 0;
}

// Past the end points, a point must be no farther from p1 than p2 is, lie forwards and be on the
// line. For (0,0)-(4,2), the point (2,1) has 20 against 5, dot product 10 and cross product 0, so
// it is on; (6,3) has 45 and is not.
bool pointOnSegment(const QLine &segment, const QPoint &point)
{
    if (point == segment.p1() || point == segment.p2())
        return true;
    const qint64 dx = qint64(segment.x2()) - segment.x1();
    const qint64 dy = qint64(segment.y2()) - segment.y1();
    const qint64 vx = qint64(point.x()) - segment.x1();
    const qint64 vy = qint64(point.y()) - segment.y1();
    const Wide d2 = Wide(dx) * dx + Wide(dy) * dy;
    const Wide v2 = Wide(vx) * vx + Wide(vy) * vy;
    const Wide dot = Wide(dx) * vx + Wide(dy) * vy;
    // |d|²·|v|² = (d·v)² exactly when d × v = 0 (Lagrange's identity); the cross product stays
    // inside 128 bits for every 32-bit input, the squared products would not.
    return d2 >= v2 && dot >= 1 && crossOfVectors(dx, dy, vx, vy) == 0;
}

// A zero vector has no direction: its dot product is 0, so the result is false.
bool sameDirection(const QPoint &a, const QPoint &b)
{
    const Wide dot = Wide(a.x()) * b.x() + Wide(a.y()) * b.y();
    return dot > 0 && crossOfVectors(a.x(), a.y(), b.x(), b.y()) == 0;
}

// Compares numerators with the denominator instead of dividing, which keeps the test exact. For
// (0,0)-(4,4) and (0,4)-(4,0) the values are -32, -16 and -16; with the signs flipped, 16 lies
// between 0 and 32 for both, so they cross.
bool segmentsIntersect(const QLine &s, const QLine &t, bool inclusive)
{
    const qint64 sdx = qint64(s.x2()) - s.x1();
    const qint64 sdy = qint64(s.y2()) - s.y1();
    const qint64 tdx = qint64(t.x2()) - t.x1();
    const qint64 tdy = qint64(t.y2()) - t.y1();
    Wide denominator = Wide(tdy) * sdx - Wide(sdy) * tdx;
    if (denominator == 0) {
        if (!inclusive)
            return false;
        // Parallel segments with a common point always have an end of one on the other, so four
        // point tests are enough.
        return pointOnSegment(s, t.p1()) || pointOnSegment(s, t.p2()) || pointOnSegment(t, s.p1())
               || pointOnSegment(t, s.p2());
    }
    const qint64 ox = qint64(s.x1()) - t.x1();
    const qint64 oy = qint64(s.y1()) - t.y1();
    Wide alongS = Wide(tdx) * oy - Wide(tdy) * ox;
    Wide alongT = Wide(sdx) * oy - Wide(sdy) * ox;
    if (denominator < 0) {
        denominator = -denominator;
        alongS = -alongS;
        alongT = -alongT;
    }
    if (inclusive)
        return alongS >= 0 && alongS <= denominator && alongT >= 0 && alongT <= denominator;
    return alongS > 0 && alongS < denominator && alongT > 0 && alongT < denominator;
}

// Vertical lines compare y, as their x range is a single value. out receives the span of both
// segments, not the shared part: (0,0)-(5,0) and (3,0)-(8,0) give (0,0)-(8,0). It may be null and
// is written only on success.
bool collinearOverlap(const QLine &a, const QLine &b, QLine *out)
{
    bool overlap = false;
    if (a.x1() == a.x2()) {
        overlap = b.x1() == a.x1() && b.x2() == a.x1()
                  && rangesOverlap(a.y1(), a.y2(), b.y1(), b.y2());
    } else {
        const qint64 adx = qint64(a.x2()) - a.x1();
        const qint64 ady = qint64(a.y2()) - a.y1();
        const bool parallel = crossOfVectors(adx, ady, qint64(b.x2()) - b.x1(), qint64(b.y2()) - b.y1()) == 0;
        const bool onLine = cross(a.p1(), a.p2(), b.p1()) == 0;
        overlap = parallel && onLine && rangesOverlap(a.x1(), a.x2(), b.x1(), b.x2());
    }
    if (overlap && out) {
        const QPoint ends[4] = { a.p1(), a.p2(), b.p1(), b.p2() };
        const QPoint *lowest = std::min_element(ends, ends + 4, pointLess);
        const QPoint *highest = std::max_element(ends, ends + 4, pointLess);
        *out = QLine(*lowest, *highest);
    }
    return overlap;
}

// Tests the outline only, so a segment wholly inside gives false. With touchingAllowed false,
// edges sharing an end point with the segment are skipped; with true, such a contact counts as a
// hit.
bool segmentHitsPolygon(const QLine &segment, const QPolygon &polygon, bool touchingAllowed)
{
    if (polygon.isEmpty())
        return false;
    QPolygon closed(polygon);
    closed.append(polygon.first());
    for (qsizetype i = 0; i + 1 < closed.size(); ++i) {
        const QLine edge(closed.at(i), closed.at(i + 1));
        if (!touchingAllowed && touchesEnd(edge, segment))
            continue;
        if (segmentsIntersect(segment, edge, true))
            return true;
    }
    return false;
}

// Four vertices have just two pairs of opposite edges, tested strictly, so mere touching passes.
// With more vertices touching counts, except between edges that share an end point. The closing
// edge is covered as part of the polygon each other edge is tested against.
bool isSelfIntersecting(const QPolygon &polygon)
{
    const qsizetype n = polygon.size();
    if (n < 4)
        return false;
    if (n == 4) {
        return segmentsIntersect(QLine(polygon.at(0), polygon.at(1)), QLine(polygon.at(2), polygon.at(3)), false)
               || segmentsIntersect(QLine(polygon.at(1), polygon.at(2)), QLine(polygon.at(3), polygon.at(0)), false);
    }
    for (qsizetype i = 0; i < n - 1; ++i) {
        if (segmentHitsPolygon(QLine(polygon.at(i), polygon.at(i + 1)), polygon, false))
            return true;
    }
    return false;
}

QList<QLine> overlappingEdges(const QPolygon &polygon)
{
    QList<QLine> overlaps;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QLine edge(polygon.at(i), polygon.at((i + 1) % n));
        for (qsizetype j = i + 1; j < n; ++j) {
            // Taken end first, so edges walked in opposite directions, as along a seam, are
            // compared running the same way.
            const QLine backwards(polygon.at((j + 1) % n), polygon.at(j));
            QLine united;
            if (collinearOverlap(edge, backwards, &united))
                overlaps.append(united);
        }
    }
    return overlaps;
}

// Both parts keep both ends of the diagonal: with 6 vertices, 1 and 4 give 0, 1, 4, 5 and 1, 2, 3,
// 4. Neighbours, the closing edge and indices out of range return the polygon alone, so callers
// check the size.
QList<QPolygon> splitAtDiagonal(const QPolygon &polygon, int a, int b)
{
    const int n = int(polygon.size());
    const int lo = qMin(a, b);
    const int hi = qMax(a, b);
    if (lo < 0 || hi >= n || hi - lo <= 1)
        return { polygon };
    QPolygon first = polygon.mid(0, lo + 1);
    first += polygon.mid(hi);
    const QPolygon second = polygon.mid(lo, hi - lo + 1);
    if (first.size() < 3 || second.size() < 3)
        return { polygon };
    return { first, second };
}

// A diagonal outside the polygon can pass the hit test, but then a part has no positive area. The
// areas of the parts add up to the whole, so a clockwise polygon is never split.
QList<QPolygon> splitByFirstDiagonal(const QPolygon &polygon)
{
    const int n = int(polygon.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (segmentHitsPolygon(QLine(polygon.at(i), polygon.at(j)), polygon, false))
                continue;
            const QList<QPolygon> parts = splitAtDiagonal(polygon, i, j);
            if (parts.size() == 2 && polygonDoubledArea(parts.at(0)) > 0
                && polygonDoubledArea(parts.at(1)) > 0)
                return parts;
        }
    }
    return { polygon };
}

QPolygon rotatedToLowestPoint(const QPolygon &polygon)
{
    const qsizetype n = polygon.size();
    qsizetype lowest = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const QPoint &p = polygon.at(i);
        const QPoint &best = polygon.at(lowest);
        if (p.y() < best.y() || (p.y() == best.y() && p.x() < best.x()))
            lowest = i;
    }
    QPolygon rotated;
    rotated.reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        rotated.append(polygon.at((lowest + k) % n));
    return rotated;
}

// imageSize is the size before the turn. In an image 100 wide and 50 high, (10,20) turned by 90
// becomes (30,10). An angle of -90 counts as 270; one that is no quarter turn gives an empty
// polygon.
QPolygon rotatePolygon(const QPolygon &polygon, int angle, const QSize &imageSize)
{
    const int quarter = (angle + 360) % 360;
    const int width = imageSize.width();
    const int height = imageSize.height();
    QPolygon rotated;
    if (quarter != 0 && quarter != 90 && quarter != 180 && quarter != 270)
        return rotated;
    rotated.reserve(polygon.size());
    for (const QPoint &p : polygon) {
        switch (quarter) {
        case 0: rotated.append(p); break;
        case 90: rotated.append(QPoint(height - p.y(), p.x())); break;
        case 180: rotated.append(QPoint(width - p.x(), height - p.y())); break;
        default: rotated.append(QPoint(p.y(), width - p.x())); break;
        }
    }
    return rotated;
}

QPolygon scalePolygon(const QPolygon &polygon, int a, int b, int c)
{
    // A zero divisor has no meaningful scale; the polygon is left as it is rather than crash.
    if (c == 0)
        return polygon;
    // Rounds to the nearest integer for products of 0 or more and a positive c: 5 scaled by 3/4 is
    // (15 + 2) / 4 = 4.
    const qint64 half = c / 2;
    QPolygon scaled;
    scaled.reserve(polygon.size());
    for (const QPoint &p : polygon) {
        scaled.append(QPoint(int((qint64(a) * p.x() + half) / c), int((qint64(b) * p.y() + half) / c)));
    }
    return scaled;
}

// Picks one of three outlines by slope in percent: (0,0)-(10,3) has 30 and gets upright ends. A
// vertical segment counts as 10000, which avoids dividing by 0; a single point becomes a square.
QPolygon segmentOutline(const QLine &segment, int halfWidth)
{
    const int w = halfWidth;
    QPoint left = segment.p1();
    QPoint right = segment.p2();
    if (right.x() < left.x())
        std::swap(left, right);
    const int s = left.y() <= right.y() ? w : -w;
    const qint64 rise = qAbs(qint64(right.y()) - left.y());
    const qint64 run = qAbs(qint64(right.x()) - left.x());
    const qint64 slopeClass = run == 0 ? 10000 : rise * 100 / run;

    QPolygon outline;
    if (slopeClass <= 49) {
        outline << QPoint(left.x() - w, left.y() + s) << QPoint(left.x() - w, left.y() - s)
                << QPoint(right.x() + w, right.y() - s) << QPoint(right.x() + w, right.y() + s);
    } else if (slopeClass <= 200) {
        outline << QPoint(left.x() - w, left.y()) << QPoint(left.x(), left.y() - s)
                << QPoint(right.x() + w, right.y()) << QPoint(right.x(), right.y() + s);
    } else {
        outline << QPoint(left.x() - w, left.y() - s) << QPoint(left.x() + w, left.y() - s)
                << QPoint(right.x() + w, right.y() + s) << QPoint(right.x() - w, right.y() + s);
    }
    // The sign of s changes the turning direction of the corners, so the order is settled here.
    return makeCounterClockwisePolygon(outline);
}

QPolygon pointSquare(const QPoint &point, int halfSize)
{
    const int a = halfSize;
    return QPolygon({ QPoint(point.x() - a, point.y() - a), QPoint(point.x() + a, point.y() - a),
                      QPoint(point.x() + a, point.y() + a), QPoint(point.x() - a, point.y() + a) });
}

// An unknown format gives a null string. The json form swaps the brackets of the c++ form, so
// (1,2), (3,4) becomes [ [1,2], [3,4] ].
QString polygonToText(const QPolygon &polygon, const QString &format)
{
    if (format == QLatin1String("svg")) {
        QString text = QStringLiteral("  <polygon points=\"");
        for (const QPoint &p : polygon)
            text += QStringLiteral("%1,%2 ").arg(p.x()).arg(p.y());
        text += QStringLiteral("\" style=\"fill:lime;stroke:purple;stroke-width:1\" />");
        return text;
    }
    if (format == QLatin1String("c++") || format == QLatin1String("json")) {
        QStringList points;
        for (const QPoint &p : polygon)
            points.append(QStringLiteral("{%1,%2}").arg(p.x()).arg(p.y()));
        QString text = QStringLiteral("{ ") + points.join(QStringLiteral(", ")) + QStringLiteral(" }");
        if (format == QLatin1String("json"))
            text.replace(QLatin1Char('{'), QLatin1Char('[')).replace(QLatin1Char('}'), QLatin1Char(']'));
        return text;
    }
    return QString();
}
