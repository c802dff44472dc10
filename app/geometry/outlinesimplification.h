#ifndef OUTLINESIMPLIFICATION_H
#define OUTLINESIMPLIFICATION_H

#include <QList>
#include <QPolygonF>

// Thinning of traced outlines: distances and tolerances are single precision, points stay double.

// The index of the first longest edge (from point i to point i + 1, the closing edge included);
// 0 for an empty polygon.
int longestEdgeStart(const QPointF *points, int count);

// The same cyclic sequence of points, starting at the end point of the first longest edge, so that
// this edge becomes the closing edge.
QPolygonF rotateToLongestEdge(const QPolygonF &polygon);

// Radial-distance pass, then Douglas-Peucker, both under the tolerance in pixels and both around
// the closed ring: its first point is dropped like any other. A ring that encloses area keeps at
// least three points that do not lie on one line, and the result never crosses or overlaps itself
// where the ring did not: a point whose removal would make two edges meet stays.
QPolygonF simplifyPolygon(const QPolygonF &polygon, float tolerance);

// A closed ring read in place from an array of points: from index start on, wrapping round, and
// with every y turned to flipHeight - y when flipped. The tracer hands its outline this way, so
// that neither the turn to y up nor the rotation copies it.
struct OutlineRing
{
    const QPointF *points = nullptr;
    int count = 0;
    int start = 0;
    bool flipped = false;
    double flipHeight = 0;
    // Every point is known to lie on half pixels within 2^18 of the origin, as the traced
    // outline of a smaller image does, so none needs checking.
    bool halfPixels = false;
};

// simplifyPolygon for the ring as it reads.
QPolygonF simplifyRing(const OutlineRing &ring, float tolerance);

// Flags the points between first and last (exclusive) that Douglas-Peucker keeps.
void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last,
                            QList<bool> &keep);

// At least three points, not all on one line.
bool enclosesArea(const QPolygonF &polygon);

#endif
