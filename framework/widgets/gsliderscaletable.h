#pragma once

#include <QList>
#include <QtGlobal>

// The table behind GSliderScale and GSliderScaleF: one value per slider position and the two
// lookups, over int or double values. A plain value type; copies share the table.
template <typename T>
class GSliderScaleTable
{
public:
    GSliderScaleTable();
    GSliderScaleTable(T min, T max);
    GSliderScaleTable(T min, T mid, T max);
    GSliderScaleTable(T min, T max, T step1, T step2, int share1, int share2, int scale);

    void setup(T min, T max, int count);

    T minimum() const { return m_min; }
    T maximum() const { return m_max; }
    int count() const { return m_count; }

    T clamp(T value) const;
    T valueAt(int position) const { return m_values.at(position); }
    int positionOf(T value) const;

protected:
    T m_min = T();
    T m_max = T();
    int m_count = 0;
    QList<T> m_values;

private:
    void buildLinear(T min, T max);
};

extern template class GSliderScaleTable<int>;
extern template class GSliderScaleTable<double>;
