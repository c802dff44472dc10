#ifndef EXACTPREDICATES_H
#define EXACTPREDICATES_H

// Orientation decided exactly on double coordinates: a fast floating-point answer when its error
// bound allows, otherwise an exact sum of floating-point expansions. Exact for every finite input
// whose products neither overflow nor underflow, which covers all pixel and single-precision
// coordinates. Pure functions.

// Sign of (b - a) x (c - a): 1 when a, b, c turn counter-clockwise in a y-up frame, -1 clockwise,
// 0 on one line.
int orientationSign(double ax, double ay, double bx, double by, double cx, double cy);

// Whether p lies in the closed triangle a, b, c (either orientation). A degenerate triangle
// contains nothing.
bool triangleContainsExact(double ax, double ay, double bx, double by, double cx, double cy,
                           double px, double py);

// Whether the quadrilateral a, b, c, d (in this order) is strictly convex: its diagonals a-c and
// b-d cross at a point inside both.
bool isStrictlyConvexQuad(double ax, double ay, double bx, double by, double cx, double cy,
                          double dx, double dy);

#endif
