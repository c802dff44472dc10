#ifndef FLOATPOLYGONUTILITIES_H
#define FLOATPOLYGONUTILITIES_H

#include "floatpoint.h"
#include "floatpolygon.h"

// Single-precision polygon operations beyond the publishing pipeline: segment crossings, convex
// hulls, the outer boundary of a self-intersecting outline and a decomposition without Delaunay
// refinement. Pure functions on caller-owned values.

// One vertex of the outline graph of traceOuterBoundary; the graph owns its nodes by index.
struct PolygonNode
{
    static constexpr int maxConnections = 32;

    // Idempotent; false only when the node has no room left.
    bool connect(int node);
    void disconnect(int node);
    bool isConnected(int node) const;

    FloatPoint position;
    int connected[maxConnections] = {};
    int connectionCount = 0;
};

// Proper crossings only: segments sharing an end point or lying (nearly) parallel never cross.
bool segmentIntersectionFloat(const FloatPoint &p1, const FloatPoint &p2, const FloatPoint &p3,
                              const FloatPoint &p4, FloatPoint *crossing);

// Gift wrapping from the lowest point, then nearly straight vertices removed.
FloatPolygon convexHullFloat(const float *x, const float *y, int count);

// The outline around everything a possibly self-intersecting outline encloses, counter-clockwise
// in y-up from its lowest point. Empty when the outline degenerates or exceeds the graph's bounds.
FloatPolygon traceOuterBoundary(const FloatPolygon &polygon);

// Ear clipping and convex merging without edge flips. Returns the number of pieces, 0 below 3
// vertices, -1 when not even one ear could be cut.
int decomposeConvexFloat(const FloatPolygon &polygon, FloatPolygon *pieces, int capacity);

#endif
