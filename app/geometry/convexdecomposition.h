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

// What a physics engine takes of a convex piece: its vertices farther apart than the weld
// distance (pixels; the engine welds closer ones into one), three of them at least, off the line
// of their neighbours, and more area than the smallest area (square pixels).
struct PieceLimits
{
    double weldDistance = 0.0;
    double smallestArea = 0.0;
};

// How much of an outline its pieces cover. The outline's area is that of its single-precision
// copy; the lost area is what the limits of the engine left out (welded vertices and pieces it
// would refuse), not what dropping nearly straight vertices cuts off.
struct DecompositionCoverage
{
    // False when edges of the outline cross or the triangles do not fill it.
    bool coversOutline = true;
    double outlineArea = 0.0;
    double lostArea = 0.0;
};

// The pieces in the order they were built, each turning positively. Empty when the polygon could
// not be triangulated. Every piece one the engine takes as it is (see PieceLimits): vertices of
// the outline within the weld distance of the one before are welded first; a piece still holding
// vertices within it loses them, and a piece the engine would refuse leaves its triangles to the
// pieces built after it. Throws TracerError when the triangulation is broken or a coordinate lies
// beyond largestCoordinate.
QList<QPolygonF> decomposeConvex(const QPolygonF &polygon, const PieceLimits &limits,
                                 DecompositionCoverage *coverage = nullptr);
// The same with only a weld distance; with coversOutline given, also tells what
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
