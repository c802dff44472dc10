#pragma once

#include "gsliderscaletable.h"

// Table of one double value per slider position; the floating-point twin of GSliderScale.
// A plain value type; copies share the table.
class GSliderScaleF : public GSliderScaleTable<double>
{
public:
    using GSliderScaleTable::GSliderScaleTable;
};
