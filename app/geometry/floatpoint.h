#ifndef FLOATPOINT_H
#define FLOATPOINT_H

// A single-precision point of the float polygon utilities; a plain value.
struct FloatPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

inline bool operator==(const FloatPoint &a, const FloatPoint &b)
{
    return a.x == b.x && a.y == b.y;
}

#endif
