#ifndef TESTSUPPORTOUTLINE_H
#define TESTSUPPORTOUTLINE_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPolygonF>

// Straightforward forms of tracing and simplification: every pixel is read through
// QImage::pixel, every edge is measured, every point between a chord's ends gets its exact
// distance, points are compared with Qt's own comparison, turns are decided exactly, and every
// pair of kept edges is checked in every round of the crossing repair. Slow, but plainly the
// intended behaviour; OutlineTracer and the simplification must give the same bits.
namespace Reference {

// The outline OutlineTracer::trace keeps for the image, alpha threshold, mode and start pixel.
QPolygonF traceOutline(const QImage &image, int threshold, int mode, const QPoint &start);
// OutlineTracer::simplifiedOutline for a traced outline of an image of the given height.
QPolygonF simplifiedOutline(const QPolygonF &outline, int height, float tolerance);
QPolygonF rotateToLongestEdge(const QPolygonF &polygon);
QPolygonF simplifyPolygon(const QPolygonF &polygon, float tolerance);
void simplifyDouglasPeucker(float tolerance, const QPolygonF &polygon, int first, int last, QList<bool> &keep);

} // namespace Reference

// Seeded sprites for comparing the tracer with its reference.
namespace Sprites {

// Lobed round sprites whose rims are frayed with random faint pixels, with specks around them:
// long ragged runs, lone pixels and pixels that touch only at a corner.
QImage ragged(int size, quint32 seed);
// Antialiased blobs and thick curved strokes: long smooth runs and thin parts where far-apart
// stretches of the border come close.
QImage smooth(int size, quint32 seed);
// Centred rectangles, aliased ellipses and a diamond: mirror-image runs, where many points lie
// equally far from a chord and the first of them must win.
QImage symmetric(int size, quint32 seed);

} // namespace Sprites

#endif
