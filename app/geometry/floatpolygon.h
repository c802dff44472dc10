#ifndef FLOATPOLYGON_H
#define FLOATPOLYGON_H

#include "floatpoint.h"

#include <optional>
#include <vector>

class FloatTriangle;

// Where a polygon and a triangle meet, matched by exact position: the first and the last polygon
// vertex that is also a triangle corner (P) with that corner's index (T); -1 where none.
struct SharedCorners
{
    int firstP = -1;
    int firstT = -1;
    int secondP = -1;
    int secondT = -1;
};
SharedCorners sharedCorners(const float *x, const float *y, int count, const FloatTriangle &triangle);

// A single-precision polygon of the ear clipper and the convex merge: parallel x and y arrays with
// a cached signed area. A plain value; every operation that replaces the vertices drops the cache.
class FloatPolygon
{
public:
    FloatPolygon() = default;
    FloatPolygon(const float *x, const float *y, int count);
    explicit FloatPolygon(const FloatTriangle &triangle);
    FloatPolygon(const FloatPolygon &other) = default;
    FloatPolygon(FloatPolygon &&other) = default;
    FloatPolygon &operator=(const FloatPolygon &other);
    FloatPolygon &operator=(FloatPolygon &&other) = default;

    int count() const { return m_count; }
    float x(int index) const { return m_x[index]; }
    float y(int index) const { return m_y[index]; }
    const float *xData() const { return m_x.data(); }
    const float *yData() const { return m_y.data(); }

    // Replaces the vertices with the given ones, in order.
    void setVertices(std::vector<float> x, std::vector<float> y);

    // The polygon grown by the triangle across an edge they share (matched by exact vertex
    // positions), or nothing when they share fewer than two vertices.
    std::optional<FloatPolygon> addTriangle(const FloatTriangle &triangle) const;
    // All turns on the same side; straight vertices count with the positive turns.
    bool isConvex() const;

    // Checks and clean-ups beyond the decomposition (floatpolygonutilities.cpp).
    FloatPolygon(const FloatPoint *points, int count);
    // Signed area, positive counter-clockwise in y-up; fills the cache.
    float area();
    bool isCounterClockwiseFloat();
    void reverse();
    std::vector<FloatPoint> points() const;
    void print() const;
    // Drops vertices whose turn has a sine below the tolerance, keeping at least 3.
    void removeCollinear(float tolerance);
    FloatPoint centroid() const;
    bool isSimple() const;
    // Whether a rigid-body engine accepts the polygon; with the flag the reason is printed.
    bool isUsable(bool printErrors);

private:
    std::vector<float> m_x;
    std::vector<float> m_y;
    int m_count = 0;
    float m_area = 0.0f;
    bool m_areaValid = false;
};

#endif
