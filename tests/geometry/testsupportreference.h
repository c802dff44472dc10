#ifndef TESTSUPPORTREFERENCE_H
#define TESTSUPPORTREFERENCE_H

#include "floatpolygon.h"
#include "floattriangle.h"
#include "trianglef.h"

#include <QList>
#include <QPolygonF>

#include <optional>
#include <vector>

// Straightforward forms of the decomposition steps: every round tests every vertex, the merge
// makes two full passes per piece, the flip queue is scanned linearly. Ears of the plain test are
// confirmed exactly and the exact test takes over when the plain one finds none; only strictly
// convex quadrilaterals are flipped. Slow, but obviously the
// intended behaviour; the fast library code must give exactly the same results.
namespace Reference {

int earClipTriangulate(const float *x, const float *y, int count, std::vector<FloatTriangle> &out);
// Stops after maxSteps flips tests; returns nothing then.
std::optional<QList<TriangleF>> flipToDelaunay(const QList<TriangleF> &triangles,
                                               int maxSteps = 2000000);
// Without the clean-up the pieces hold every triangle whole.
std::vector<FloatPolygon> mergeTrianglesConvex(const std::vector<FloatTriangle> &triangles,
                                               bool cleanUp = true);
std::optional<QList<QPolygonF>> decomposeConvex(const QPolygonF &polygon);

} // namespace Reference

// Generated simple polygons for property tests; counter-clockwise unless reversed by the caller.
namespace Shapes {

QPolygonF star(int count, quint32 seed);
QPolygonF spiral(int count);
QPolygonF comb(int teeth);
QPolygonF traced(int count, quint32 seed);
// Spikes of radius 250 between valleys of radius 50 to 150: long thin ears.
QPolygonF spikyStar(int count, quint32 seed);
// A band of varying width winding outwards a seeded number of turns.
QPolygonF spiralBand(int count, quint32 seed);
// A smooth random blob with fractional coordinates.
QPolygonF blob(int count, quint32 seed);
// The Natural-mode outline of a sprite painted from seeded random discs, as the tracer keeps it.
QPolygonF tracedSprite(int size, quint32 seed);
bool isSimple(const QPolygonF &polygon);
// Bitwise equality of all coordinates.
bool identical(const QList<QPolygonF> &a, const QList<QPolygonF> &b);

} // namespace Shapes

#endif
