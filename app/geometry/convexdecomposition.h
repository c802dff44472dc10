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
// not be triangulated. Every piece an engine can take: no two of its vertices at most the weld
// distance (pixels) apart, none on the line of its neighbours, and wider than the weld distance;
// a piece with nothing left is dropped. Throws TracerError when the triangulation is broken or a
// coordinate lies beyond largestCoordinate. With coversOutline given, also tells what
// decompositionCoversOutline would, from the same triangulation.
QList<QPolygonF> decomposeConvex(const QPolygonF &polygon, double weldDistance = 0.0,
                                 bool *coversOutline = nullptr);

// Pixels from the origin up to which single precision holds every vertex to 1/16 pixel.
constexpr double largestCoordinate = 1048576.0;

// Consecutive vertices at the same place count once.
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
