/*
 * Precomputes one double per slider position and searches that table to turn a value back into a
 * position. The constructors size the table through setup before writing entries, in one, two or
 * three straight segments. positionOf then reads the table, while clamp uses just the limits.
 */
#include "gsliderscalef.h"

#include <algorithm>
#include <cmath>

namespace {
const int positionCount = 10000;
}

GSliderScaleF::GSliderScaleF()
{
    buildLinear(1.0, 100.0);
}

GSliderScaleF::GSliderScaleF(double min, double max)
{
    buildLinear(min, max);
}

// Both halves reach their end points, so mid fills positions 4999 and 5000: with 0, 10, 100 the
// halves cover 0 to 10 and 10 to 100.
GSliderScaleF::GSliderScaleF(double min, double mid, double max)
{
    setup(min, max, positionCount);
    const int h = m_count / 2;
    for (int i = 0; i < h; ++i)
        m_values[i] = ((mid - min) * i) / (h - 1) + min;
    for (int j = 0; j < h; ++j)
        m_values[h + j] = ((max - mid) * j) / (h - 1) + mid;
}

GSliderScaleF::GSliderScaleF(double min, double max, double step1, double step2, int share1,
                             int share2, int scale)
{
    setup(min, max, positionCount);
    const int len1 = (m_count * share1) / 100;
    const int len2 = (m_count * share2) / 100;
    // The last segment takes the rest: shares of 50 and 30 give 5000, 3000 and 2000 entries. The
    // first segment needs at least one entry for the index len1 - 1, and the last at least two for
    // the divisor len3 - 1.
    const int len3 = m_count - len2 - len1;
    const double rise1 = ((scale * step1) * share1) / 100.0;
    const double rise2 = ((scale * step2) * share2) / 100.0;
    for (int i = 0; i < len1; ++i)
        m_values[i] = min + (i * rise1) / len1;
    const double start2 = step2 + m_values[len1 - 1];
    for (int j = 0; j < len2; ++j)
        m_values[len1 + j] = start2 + (j * rise2) / len2;
    const double last = m_values[len1 + len2 - 1];
    const double gap = max - last;
    const double skip = gap / len3;
    const double start3 = last + skip;
    const double rise3 = gap - skip;
    for (int j = 0; j < len3; ++j)
        m_values[len1 + len2 + j] = start3 + (j * rise3) / (len3 - 1);
}

void GSliderScaleF::setup(double min, double max, int count)
{
    m_min = min;
    m_max = max;
    m_count = count;
    m_values.resize(count);
}

double GSliderScaleF::clamp(double value) const
{
    if (std::isnan(value))
        return m_min;
    return std::max(m_min, std::min(value, m_max));
}

// Rounds up to the first entry not below the value: in the 1 to 100 table, 1.015 lies between
// entries 1 and 2 and gives 2.
int GSliderScaleF::positionOf(double value) const
{
    if (m_count <= 0)
        return 0;
    if (value >= m_values.at(m_count - 1))
        return m_count - 1;
    const auto it = std::find_if(m_values.cbegin(), m_values.cend(),
                                 [value](double entry) { return value <= entry; });
    if (it == m_values.cend())
        return m_count - 1;
    return int(it - m_values.cbegin());
}

void GSliderScaleF::buildLinear(double min, double max)
{
    setup(min, max, positionCount);
    for (int i = 0; i < m_count; ++i)
        m_values[i] = ((max - min) * i) / (m_count - 1) + min;
}
