#pragma once

#include "gspinbox.h"

// Integer spin box for an unsigned int property, limited to 0 .. 2147483647; every value
// change is written back.
class GSpinBoxUInt : public GSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBoxUInt(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

protected slots:
    void updateProperty(int value);
    void setUnsignedValue(uint value);
};
