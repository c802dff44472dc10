#ifndef CONVEXDECOMPOSITION_H
#define CONVEXDECOMPOSITION_H

#include "floatpolygon.h"
#include "floattriangle.h"
#include "trianglef.h"

#include <QList>
#include <QPolygonF>

#include <vector>

// Splitting a simple polygon into convex pieces of at most 8 vertices for publishing: ear
// clipping, Delaunay refinement, greedy merging of neighbouring triangles, and removal of nearly
// straight vertices. Pure functions; every call works on its own temporaries.

// The pieces in the order they were built, each turning positively. Empty when the polygon could
// not be triangulated. Throws TracerError when the triangulation is broken.
QList<QPolygonF> decomposeConvex(const QPolygonF &polygon);

QList<TriangleF> triangulateDelaunay(const QPolygonF &polygon);

// Whether the pieces decomposeConvex makes of the polygon, before their nearly straight vertices
// are dropped, cover it: no two of its edges cross and the triangles fill its area. False for an
// outline that crosses itself. Throws TracerError like decomposeConvex.
bool decompositionCoversOutline(const QPolygonF &polygon);

QList<TriangleF> trianglesToList(const FloatTriangle *triangles, int count);
std::vector<FloatTriangle> listToTriangles(const QList<TriangleF> &triangles);

// Writes at most capacity pieces and returns their number.
int mergeTrianglesConvex(const FloatTriangle *triangles, int count, FloatPolygon *polygons,
                         int capacity);

QPolygonF polygonFromArrays(const float *x, const float *y, int count);
FloatPolygon floatPolygonFromPolygon(const QPolygonF &polygon);

#endif
