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

    // Closed: points on an edge count as inside. Inline, as the ear clipper calls it per
    // candidate vertex.
    bool containsPoint(float x, float y) const;

private:
    float m_x[3] = {0.0f, 0.0f, 0.0f};
    float m_y[3] = {0.0f, 0.0f, 0.0f};
};

inline bool FloatTriangle::containsPoint(float px, float py) const
{
    if (px < m_x[0] && px < m_x[1] && px < m_x[2])
        return false;
    if (px > m_x[0] && px > m_x[1] && px > m_x[2])
        return false;
    if (py < m_y[0] && py < m_y[1] && py < m_y[2])
        return false;
    if (py > m_y[0] && py > m_y[1] && py > m_y[2])
        return false;

    const float ex = m_x[2] - m_x[0];
    const float ey = m_y[2] - m_y[0];
    const float fx = m_x[1] - m_x[0];
    const float fy = m_y[1] - m_y[0];
    const float gx = px - m_x[0];
    const float gy = py - m_y[0];
    const float d00 = ex * ex + ey * ey;
    const float d01 = ex * fx + ey * fy;
    const float d02 = ex * gx + ey * gy;
    const float d11 = fx * fx + fy * fy;
    const float d12 = fx * gx + fy * gy;
    const float inv = 1.0f / (d00 * d11 - d01 * d01);
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float w = (d00 * d12 - d01 * d02) * inv;
    return w >= 0.0f && u >= 0.0f && u + w <= 1.0f;
}

#endif
