#include "gslideruint.h"

#include <QWheelEvent>

#include <algorithm>
#include <limits>

GSliderUInt::GSliderUInt(QWidget *parent)
    : QSlider(parent)
{
    connect(this, &QSlider::valueChanged, this, &GSliderUInt::updateProperty);
}

void GSliderUInt::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<unsigned int>(object, propertyName, this,
                                                "setUnsignedValue(uint)", writeOnly);
}

void GSliderUInt::setUnsignedValue(uint value)
{
    if (this->value() >= 0 && uint(this->value()) == value)
        return;
    // Values beyond the int range go to the slider's top instead of wrapping to negatives.
    const int position = value > uint(std::numeric_limits<int>::max())
            ? std::numeric_limits<int>::max()
            : int(value);
    setValue(position);
}

void GSliderUInt::updateProperty(int value)
{
    // A range reaching below 0 must not write a wrapped, huge unsigned value.
    writeBoundProperty(uint(std::max(value, 0)));
}

void GSliderUInt::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
