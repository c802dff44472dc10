#ifndef EXACTPREDICATES_H
#define EXACTPREDICATES_H

#include <cmath>
#include <limits>

// Orientation decided exactly on double coordinates: a fast floating-point answer when its error
// bound allows, otherwise an exact sum of floating-point expansions. Exact for every finite input
// whose products neither overflow nor underflow, which covers all pixel and single-precision
// coordinates. Pure functions.

// Sign of (b - a) x (c - a): 1 when a, b, c turn counter-clockwise in a y-up frame, -1 clockwise,
// 0 on one line.
// Inline, as the ear clipper asks it per candidate vertex; only uncertain cases leave it.
inline int orientationSign(double ax, double ay, double bx, double by, double cx, double cy);

// The exact sign for the cases the floating-point filter cannot decide.
int exactOrientationSign(double ax, double ay, double bx, double by, double cx, double cy);

// Whether p lies in the closed triangle a, b, c (either orientation). A degenerate triangle
// contains nothing.
bool triangleContainsExact(double ax, double ay, double bx, double by, double cx, double cy,
                           double px, double py);

// Whether the quadrilateral a, b, c, d (in this order) is strictly convex: its diagonals a-c and
// b-d cross at a point inside both.
bool isStrictlyConvexQuad(double ax, double ay, double bx, double by, double cx, double cy,
                          double dx, double dy);

inline int orientationSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    // Error bound of the plain evaluation (differences, products and the final subtraction).
    constexpr double epsilon = std::numeric_limits<double>::epsilon() / 2;
    constexpr double bound = (3.0 + 16.0 * epsilon) * epsilon;
    const double magnitude = std::fabs(left) + std::fabs(right);
    if (!std::isfinite(magnitude))
        return det > 0.0 ? 1 : (det < 0.0 ? -1 : 0);
    if (std::fabs(det) > bound * magnitude)
        return det > 0.0 ? 1 : -1;
    return exactOrientationSign(ax, ay, bx, by, cx, cy);
}

#endif
