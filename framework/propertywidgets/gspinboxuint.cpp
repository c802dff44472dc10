#include "gspinboxuint.h"

#include <limits>

GSpinBoxUInt::GSpinBoxUInt(QWidget *parent)
    : GSpinBox(parent)
{
    setRange(0, std::numeric_limits<int>::max());
    connect(this, &QSpinBox::valueChanged, this, &GSpinBoxUInt::updateProperty);
}

void GSpinBoxUInt::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<unsigned int>(object, propertyName, this,
                                                "setUnsignedValue(uint)", writeOnly);
}

void GSpinBoxUInt::setUnsignedValue(uint value)
{
    // Never cast: a value above the int range would wrap to a negative one and show as 0.
    setValue(value > uint(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                           : int(value));
}

void GSpinBoxUInt::updateProperty(int value)
{
    writeBoundProperty(uint(value));
}
