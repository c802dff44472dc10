#ifndef POLYGONHELPERS_H
#define POLYGONHELPERS_H

#include <QPolygonF>
#include <QRectF>

// Small value functions on polygons shared by the fixtures, the convex decomposition and the shape
// editor. None of them changes its argument. Areas are summed in single precision, like the rest
// of the geometry code, so that orientation decisions agree everywhere.

// Half the shoelace sum, positive for counter-clockwise vertices in a y-up frame; 0 below 3 vertices.
float polygonSignedArea(const QPolygonF &polygon);
bool isCounterClockwise(const QPolygonF &polygon);
// A polygon of zero area (or fewer than 3 vertices) counts as clockwise.
QPolygonF ensureCounterClockwise(const QPolygonF &polygon);
QPolygonF ensureClockwise(const QPolygonF &polygon);
QPolygonF reversedPolygonF(const QPolygonF &polygon);
QPolygonF closedPolygon(const QPolygonF &polygon);
// Mirror about the centre of the bounding rectangle; the vertex order is kept.
QPolygonF mirroredHorizontally(const QPolygonF &polygon);
QPolygonF mirroredVertically(const QPolygonF &polygon);
QPolygonF polygonFromRect(const QRectF &rect);
// Rotates every vertex about the centre of the bounding rectangle by the angle in degrees.
QPolygonF rotatedPolygon(const QPolygonF &polygon, float angle);

#endif
