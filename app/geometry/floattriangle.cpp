/*
 * Keeps the first corner in place and swaps the other two unless the cross product is positive, so
 * collinear corners swap too.
 */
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
