#ifndef EARCLIPPING_H
#define EARCLIPPING_H

class FloatPolygon;
class FloatTriangle;

// Ear-clipping triangulation of a simple polygon in single precision. The polygon must run in the
// order of negative shoelace sum (clockwise in a y-up frame). Among all ears the one whose
// triangle has the largest smallest corner sine is cut first; the first one wins a tie.

// Writes at most count - 2 triangles; returns their number, 0 below 3 vertices, -1 when not even
// one ear could be cut.
int earClipTriangulate(const float *x, const float *y, int count, FloatTriangle *triangles);

bool isEar(int index, const float *x, const float *y, int count);

// Cuts the polygon at its first pair of coinciding, non-neighbouring vertices.
bool splitAtPinchPoint(const FloatPolygon &polygon, FloatPolygon &first, FloatPolygon &second);

#endif
