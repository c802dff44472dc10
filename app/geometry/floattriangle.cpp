#include "floattriangle.h"

FloatTriangle::FloatTriangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float cross = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    m_x[0] = x1;
    m_y[0] = y1;
    if (cross > 0.0f) {
        m_x[1] = x2;
        m_y[1] = y2;
        m_x[2] = x3;
        m_y[2] = y3;
    } else {
        m_x[1] = x3;
        m_y[1] = y3;
        m_x[2] = x2;
        m_y[2] = y2;
    }
}

bool FloatTriangle::containsPoint(float px, float py) const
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
