#pragma once

#include <QList>

// Table of one integer value per slider position, so that a slider with a fixed number of
// positions can stand for a range that is not linear. A plain value type; copies share the table.
class GSliderScale
{
public:
    GSliderScale();
    GSliderScale(int min, int max);
    GSliderScale(int min, int mid, int max);
    GSliderScale(int min, int max, int step1, int step2, int share1, int share2, int scale);

    static GSliderScale powersOfTwo(int min, int max);

    void setup(int min, int max, int count);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int count() const { return m_count; }

    int clamp(int value) const;
    int valueAt(int position) const { return m_values.at(position); }
    int positionOf(int value) const;

private:
    void buildLinear(int min, int max);

    int m_min = 0;
    int m_max = 0;
    int m_count = 0;
    QList<int> m_values;
};
