#ifndef FLOATTRIANGLE_H
#define FLOATTRIANGLE_H

// A single-precision triangle of the ear clipper and the convex merge, always stored turning
// positively. A plain value, owned by whoever holds the triangle array.
class FloatTriangle
{
public:
    FloatTriangle() = default;
    FloatTriangle(float x1, float y1, float x2, float y2, float x3, float y3);

    float x(int index) const { return m_x[index]; }
    float y(int index) const { return m_y[index]; }

    // Closed: points on an edge count as inside.
    bool containsPoint(float x, float y) const;

private:
    float m_x[3] = {0.0f, 0.0f, 0.0f};
    float m_y[3] = {0.0f, 0.0f, 0.0f};
};

#endif
