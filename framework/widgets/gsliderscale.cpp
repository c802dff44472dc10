/*
 * Builds a table by doubling, so 3 to 20 gives 3, 6, 12; 64-bit steps cannot overflow near the int
 * limit.
 */
#include "gsliderscale.h"

GSliderScale GSliderScale::powersOfTwo(int min, int max)
{
    GSliderScale result;
    int count = 0;
    for (qint64 v = min; v <= max && v > 0; v *= 2)
        ++count;
    result.setup(min, max, 0);
    result.m_values.clear();
    for (qint64 v = min; v <= max && v > 0; v *= 2)
        result.m_values.append(int(v));
    result.m_count = count;
    return result;
}
