#include "gsliderscaletable.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

const int positionCount = 10000;

// Integer tables form their products in 64 bits so that wide ranges do not overflow; for ranges
// that fit in 32 bits the truncated quotients are the same. Double tables compute in double.
template <typename T>
using Wide = std::conditional_t<std::is_integral_v<T>, qint64, double>;

// The rise of a segment: the double form multiplies in its own order, which rounds differently.
template <typename T>
Wide<T> segmentRise(T step, int share, int scale)
{
    if constexpr (std::is_integral_v<T>)
        return (qint64(step) * share * scale) / 100;
    else
        return ((scale * step) * share) / 100.0;
}

// start + (rise × i) / divisor, truncated toward zero in the integer form.
template <typename T>
T along(T start, Wide<T> rise, int i, int divisor)
{
    return start + T((rise * i) / divisor);
}

} // namespace

template <typename T>
GSliderScaleTable<T>::GSliderScaleTable()
{
    buildLinear(T(1), T(100));
}

template <typename T>
GSliderScaleTable<T>::GSliderScaleTable(T min, T max)
{
    buildLinear(min, max);
}

template <typename T>
GSliderScaleTable<T>::GSliderScaleTable(T min, T mid, T max)
{
    setup(min, max, positionCount);
    const int h = m_count / 2;
    for (int i = 0; i < h; ++i)
        m_values[i] = along<T>(min, Wide<T>(mid) - min, i, h - 1);
    for (int j = 0; j < h; ++j)
        m_values[h + j] = along<T>(mid, Wide<T>(max) - mid, j, h - 1);
}

template <typename T>
GSliderScaleTable<T>::GSliderScaleTable(T min, T max, T step1, T step2, int share1, int share2,
                                        int scale)
{
    setup(min, max, positionCount);
    const int len1 = (m_count * share1) / 100;
    const int len2 = (m_count * share2) / 100;
    const int len3 = m_count - len2 - len1;
    const Wide<T> rise1 = segmentRise(step1, share1, scale);
    const Wide<T> rise2 = segmentRise(step2, share2, scale);
    for (int i = 0; i < len1; ++i)
        m_values[i] = along<T>(min, rise1, i, len1);
    const T start2 = step2 + m_values[len1 - 1];
    for (int j = 0; j < len2; ++j)
        m_values[len1 + j] = along<T>(start2, rise2, j, len2);
    const T last = m_values[len1 + len2 - 1];
    const T gap = max - last;
    const T skip = gap / len3;
    const T start3 = last + skip;
    const Wide<T> rise3 = gap - skip;
    for (int j = 0; j < len3; ++j)
        m_values[len1 + len2 + j] = along<T>(start3, rise3, j, len3 - 1);
}

template <typename T>
void GSliderScaleTable<T>::setup(T min, T max, int count)
{
    m_min = min;
    m_max = max;
    m_count = count;
    m_values.resize(count);
}

template <typename T>
T GSliderScaleTable<T>::clamp(T value) const
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value))
            return m_min;
    }
    return std::max(m_min, std::min(value, m_max));
}

template <typename T>
int GSliderScaleTable<T>::positionOf(T value) const
{
    // An empty table (powers of two with min above max) has no position to give.
    if (m_count <= 0)
        return 0;
    if (value >= m_values.at(m_count - 1))
        return m_count - 1;
    // A linear scan keeps "first entry not below the value" exact for tables that are not sorted.
    const auto it = std::find_if(m_values.cbegin(), m_values.cend(),
                                 [value](T entry) { return entry >= value; });
    if (it == m_values.cend())
        return m_count - 1;
    return int(it - m_values.cbegin());
}

template <typename T>
void GSliderScaleTable<T>::buildLinear(T min, T max)
{
    setup(min, max, positionCount);
    for (int i = 0; i < m_count; ++i)
        m_values[i] = along<T>(min, Wide<T>(max) - min, i, m_count - 1);
}

template class GSliderScaleTable<int>;
template class GSliderScaleTable<double>;
