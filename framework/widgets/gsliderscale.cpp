#include "gsliderscale.h"

#include <algorithm>

namespace {
const int positionCount = 10000;

// Products are formed in 64 bits so that wide ranges do not overflow; for ranges that fit in
// 32 bits the truncated quotients are the same.
int scaled(qint64 a, qint64 b, qint64 divisor)
{
    return int((a * b) / divisor);
}
}

GSliderScale::GSliderScale()
{
    buildLinear(1, 100);
}

GSliderScale::GSliderScale(int min, int max)
{
    buildLinear(min, max);
}

GSliderScale::GSliderScale(int min, int mid, int max)
{
    setup(min, max, positionCount);
    const int h = m_count / 2;
    for (int i = 0; i < h; ++i)
        m_values[i] = min + scaled(qint64(mid) - min, i, h - 1);
    for (int j = 0; j < h; ++j)
        m_values[h + j] = mid + scaled(qint64(max) - mid, j, h - 1);
}

GSliderScale::GSliderScale(int min, int max, int step1, int step2, int share1, int share2,
                           int scale)
{
    setup(min, max, positionCount);
    const int len1 = (m_count * share1) / 100;
    const int len2 = (m_count * share2) / 100;
    const int len3 = m_count - len2 - len1;
    const qint64 rise1 = (qint64(step1) * share1 * scale) / 100;
    const qint64 rise2 = (qint64(step2) * share2 * scale) / 100;
    for (int i = 0; i < len1; ++i)
        m_values[i] = min + int((i * rise1) / len1);
    const int start2 = step2 + m_values[len1 - 1];
    for (int j = 0; j < len2; ++j)
        m_values[len1 + j] = start2 + int((j * rise2) / len2);
    const int last = m_values[len1 + len2 - 1];
    const int gap = max - last;
    const int skip = gap / len3;
    const int start3 = last + skip;
    const qint64 rise3 = gap - skip;
    for (int j = 0; j < len3; ++j)
        m_values[len1 + len2 + j] = start3 + int((j * rise3) / (len3 - 1));
}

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

void GSliderScale::setup(int min, int max, int count)
{
    m_min = min;
    m_max = max;
    m_count = count;
    m_values.resize(count);
}

int GSliderScale::clamp(int value) const
{
    return std::max(m_min, std::min(value, m_max));
}

int GSliderScale::positionOf(int value) const
{
    // An empty table (powers of two with min above max) has no position to give.
    if (m_count <= 0)
        return 0;
    if (value >= m_values.at(m_count - 1))
        return m_count - 1;
    // A linear scan keeps "first entry not below the value" exact for tables that are not sorted.
    const auto it = std::find_if(m_values.cbegin(), m_values.cend(),
                                 [value](int entry) { return entry >= value; });
    if (it == m_values.cend())
        return m_count - 1;
    return int(it - m_values.cbegin());
}

void GSliderScale::buildLinear(int min, int max)
{
    setup(min, max, positionCount);
    for (int i = 0; i < m_count; ++i)
        m_values[i] = min + scaled(qint64(max) - min, i, m_count - 1);
}
