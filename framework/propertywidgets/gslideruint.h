#pragma once

#include "gpropertywidget.h"

#include <QSlider>

// A slider bound to an unsigned int property; every value change is written back. The owner
// sets orientation and range; the wheel scrolls the surrounding panel instead.
class GSliderUInt : public QSlider, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GSliderUInt(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

protected slots:
    void updateProperty(int value);
    void setUnsignedValue(uint value);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
