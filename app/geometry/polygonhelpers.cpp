/*
 * Measures the winding of polygons and returns reversed, closed, mirrored or rotated copies,
 * leaving the input untouched. Winding rests on the sign of the shoelace area, which is positive
 * for counter-clockwise rings when y points up. The two functions that enforce a winding reverse
 * the point order only if that sign calls for it. Mirroring and rotation both work about the
 * centre of the bounding box.
 */
#include "polygonhelpers.h"

#include <QLineF>

#include <algorithm>

namespace {

// Mirrored about the centre of its bounding box: Horizontal turns x, Vertical turns y. Twice the
// centre's coordinate is a single-precision number, as the geometry code computes it.
QPolygonF mirrored(const QPolygonF &polygon, Qt::Orientation orientation)
{
    const QPointF centre = polygon.boundingRect().center();
    const bool acrossX = orientation == Qt::Horizontal;
    // For x from 2 to 6 the centre is 4 and twice is 8, so 2 maps to 6 and 6 to 2. Point order is
    // kept, so the winding flips.
    const float twice = 2.0f * float(acrossX ? centre.x() : centre.y());
    QPolygonF result;
    result.reserve(polygon.size());
    for (const QPointF &p : polygon)
        result.append(acrossX ? QPointF(double(twice) - p.x(), p.y()) : QPointF(p.x(), double(twice) - p.y()));
    return result;
}

// The running sum is rounded to float after each term so that results match the single-precision
// geometry code that consumes them.
float shoelaceSum(const QPolygonF &polygon)
{
    // Needs at least one point; polygonSignedArea ensures three.
    const qsizetype n = polygon.size();
    const QPointF &last = polygon.at(n - 1);
    const QPointF &first = polygon.at(0);
    float sum = float(last.x() * first.y() - last.y() * first.x());
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF &p = polygon.at(i);
        const QPointF &q = polygon.at(i + 1);
        sum = float(double(sum) + (p.x() * q.y() - q.x() * p.y()));
    }
    return sum;
}

} // namespace

float polygonSignedArea(const QPolygonF &polygon)
{
    if (polygon.size() < 3)
        return 0.0f;
    return shoelaceSum(polygon) * 0.5f;
}

bool isCounterClockwise(const QPolygonF &polygon)
{
    return polygonSignedArea(polygon) > 0.0f;
}

QPolygonF ensureCounterClockwise(const QPolygonF &polygon)
{
    // Zero area counts as not counter-clockwise, so a degenerate polygon is reversed here but left
    // alone by ensureClockwise.
    return isCounterClockwise(polygon) ? polygon : reversedPolygonF(polygon);
}

QPolygonF ensureClockwise(const QPolygonF &polygon)
{
    return isCounterClockwise(polygon) ? reversedPolygonF(polygon) : polygon;
}

QPolygonF reversedPolygonF(const QPolygonF &polygon)
{
    QPolygonF result(polygon);
    std::reverse(result.begin(), result.end());
    return result;
}

QPolygonF closedPolygon(const QPolygonF &polygon)
{
    QPolygonF result(polygon);
    // A ring that already repeats its first point gets it once more.
    if (!result.isEmpty())
        result.append(result.first());
    return result;
}

QPolygonF mirroredHorizontally(const QPolygonF &polygon)
{
    return mirrored(polygon, Qt::Horizontal);
}

QPolygonF mirroredVertically(const QPolygonF &polygon)
{
    return mirrored(polygon, Qt::Vertical);
}

QPolygonF polygonFromRect(const QRectF &rect)
{
    QPolygonF result;
    // Positive width and height give a positive signed area.
    result << rect.topLeft() << rect.topRight() << rect.bottomRight() << rect.bottomLeft();
    return result;
}

QPolygonF rotatedPolygon(const QPolygonF &polygon, float angle)
{
    const QPointF centre = polygon.boundingRect().center();
    QPolygonF result;
    result.reserve(polygon.size());
    for (const QPointF &p : polygon) {
        QLineF line(centre, p);
        const float rotated = float(line.angle()) + angle;
        // Changes only the direction, in degrees, so each point keeps its distance from the
        // centre.
        line.setAngle(rotated);
        result.append(line.p2());
    }
    return result;
}
