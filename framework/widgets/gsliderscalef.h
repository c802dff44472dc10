#pragma once

#include <QList>

// Table of one double value per slider position; the floating-point twin of GSliderScale.
// A plain value type; copies share the table.
class GSliderScaleF
{
public:
    GSliderScaleF();
    GSliderScaleF(double min, double max);
    GSliderScaleF(double min, double mid, double max);
    GSliderScaleF(double min, double max, double step1, double step2, int share1, int share2,
                  int scale);

    void setup(double min, double max, int count);

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    int count() const { return m_count; }

    double clamp(double value) const;
    double valueAt(int position) const { return m_values.at(position); }
    int positionOf(double value) const;

private:
    void buildLinear(double min, double max);

    double m_min = 0.0;
    double m_max = 0.0;
    int m_count = 0;
    QList<double> m_values;
};
