#pragma once

#include "gsliderscaletable.h"

// Table of one integer value per slider position, so that a slider with a fixed number of
// positions can stand for a range that is not linear. A plain value type; copies share the table.
class GSliderScale : public GSliderScaleTable<int>
{
public:
    using GSliderScaleTable::GSliderScaleTable;

    static GSliderScale powersOfTwo(int min, int max);
};
