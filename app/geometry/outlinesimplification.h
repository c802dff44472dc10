#ifndef OUTLINESIMPLIFICATION_H
#define OUTLINESIMPLIFICATION_H

#include <QList>
#include <QPolygonF>

// Thinning of traced outlines: distances and tolerances are single precision, points stay double.

// The same cyclic sequence of points, starting at the end point of the first longest edge, so that
// this edge becomes the closing edge.
QPolygonF rotateToLongestEdge(const QPolygonF &polygon);

// Radial-distance pass, then Douglas-Peucker, both under the tolerance in pixels and both around
// the closed ring: its first point is dropped like any other.
QPolygonF simplifyPolygon(const QPolygonF &polygon, float tolerance);

// Flags the points between first and last (exclusive) that Douglas-Peucker keeps.
void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last,
                            QList<bool> &keep);

#endif
