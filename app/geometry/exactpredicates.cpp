/*
 * Decides on which side of a line a point lies, and builds triangle containment and quadrilateral
 * convexity on those signs. Both shape tests go through the inline orientationSign, which falls
 * back to exactOrientationSign when its error bound leaves the sign open. That path splits each
 * coordinate difference into a rounded value and its error, multiplies the pairs out and sums the
 * terms in an Expansion. No state outlives a call.
 */
#include "exactpredicates.h"

#include <cmath>
#include <limits>

namespace {

// Sum and product of two doubles as an unevaluated pair (rounded value, exact error).
inline void twoSum(double a, double b, double &sum, double &error)
{
    // With a = 1 and b = 2^-60 the sum rounds to 1, virtualB is 0, virtualA is 1 and error
    // recovers 2^-60. Compiler modes that reassociate floating-point arithmetic would break this.
    sum = a + b;
    const double virtualB = sum - a;
    const double virtualA = sum - virtualB;
    error = (a - virtualA) + (b - virtualB);
}

inline void twoProduct(double a, double b, double &product, double &error)
{
    product = a * b;
    error = std::fma(a, b, -product);
}

// A non-overlapping expansion of at most 16 components in increasing magnitude; the sign of the
// number it stands for is that of its largest non-zero component.
class Expansion
{
public:
    void add(double value)
    {
        double carry = value;
        int kept = 0;
        // kept never passes i, so errors written back in place cannot overwrite a part not yet
        // read. A call lengthens the array by at most one.
        for (int i = 0; i < m_count; ++i) {
            double sum;
            double error;
            twoSum(carry, m_parts[i], sum, error);
            if (error != 0.0)
                m_parts[kept++] = error;
            carry = sum;
        }
        m_parts[kept++] = carry;
        m_count = kept;
    }

    int sign() const
    {
        for (int i = m_count - 1; i >= 0; --i) {
            if (m_parts[i] > 0.0)
                return 1;
            if (m_parts[i] < 0.0)
                return -1;
        }
        return 0;
    }

private:
    double m_parts[20] = {};
    int m_count = 0;
};

// Adds the exact product (a1 + a0) * (b1 + b0) times sign to the expansion.
void addProduct(Expansion &sum, double a1, double a0, double b1, double b0, double sign)
{
    const double factors[4][2] = {{a1, b1}, {a1, b0}, {a0, b1}, {a0, b0}};
    for (const auto &f : factors) {
        double product;
        double error;
        twoProduct(f[0], f[1], product, error);
        sum.add(sign * product);
        sum.add(sign * error);
    }
}

int exactOrientation(double ax, double ay, double bx, double by, double cx, double cy)
{
    double bax1, bax0, cay1, cay0, bay1, bay0, cax1, cax0;
    twoSum(bx, -ax, bax1, bax0);
    twoSum(cy, -ay, cay1, cay0);
    twoSum(by, -ay, bay1, bay0);
    twoSum(cx, -ax, cax1, cax0);
    Expansion det;
    addProduct(det, bax1, bax0, cay1, cay0, 1.0);
    addProduct(det, bay1, bay0, cax1, cax0, -1.0);
    return det.sign();
}

} // namespace

int exactOrientationSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    return exactOrientation(ax, ay, bx, by, cx, cy);
}

bool triangleContainsExact(double ax, double ay, double bx, double by, double cx, double cy,
                           double px, double py)
{
    const int turn = orientationSign(ax, ay, bx, by, cx, cy);
    if (turn == 0)
        return false;
    const int s1 = orientationSign(ax, ay, bx, by, px, py);
    const int s2 = orientationSign(bx, by, cx, cy, px, py);
    const int s3 = orientationSign(cx, cy, ax, ay, px, py);
    // A zero sign puts p on that edge's line, so the border counts as inside. For (0,0), (4,0),
    // (0,4) and p = (2,0) the signs 0, 1, 1 against turn 1 give true.
    return s1 != -turn && s2 != -turn && s3 != -turn;
}

bool isStrictlyConvexQuad(double ax, double ay, double bx, double by, double cx, double cy,
                          double dx, double dy)
{
    const int b = orientationSign(ax, ay, cx, cy, bx, by);
    const int d = orientationSign(ax, ay, cx, cy, dx, dy);
    // A zero here means a corner on the diagonal a-c, which rules out strict convexity.
    if (b == 0 || d == 0 || b == d)
        return false;
    const int a = orientationSign(bx, by, dx, dy, ax, ay);
    const int c = orientationSign(bx, by, dx, dy, cx, cy);
    return a != 0 && c != 0 && a != c;
}
