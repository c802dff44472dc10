#pragma once

#include "gspinbox.h"

// Integer spin box for an unsigned int property over the whole range 0 .. 4294967295 (or a part
// the owner sets); every value change is written back. Its unsigned members hide QSpinBox's int
// ones, which see positions (see positionOf); QSpinBox's valueChanged(int) carries a position,
// unsignedValueChanged the value.
class GSpinBoxUInt : public GSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBoxUInt(QWidget *parent = nullptr);

    uint value() const { return valueAt(QSpinBox::value()); }
    void setValue(uint value) { setUnsignedValue(value); }
    uint minimum() const { return valueAt(QSpinBox::minimum()); }
    uint maximum() const { return valueAt(QSpinBox::maximum()); }
    void setRange(uint minimum, uint maximum);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    QValidator::State validate(QString &text, int &pos) const override;

    static constexpr int positionOf(uint value) { return int(value ^ 0x80000000u); }
    static constexpr uint valueAt(int position) { return uint(position) ^ 0x80000000u; }

signals:
    void unsignedValueChanged(uint value);

public slots:
    void setUnsignedValue(uint value);

protected:
    QString textFromValue(int position) const override;
    int valueFromText(const QString &text) const override;

protected slots:
    void updateProperty(uint value);

private:
    // A typed text without prefix, suffix and surrounding blanks.
    QStringView digitsOf(const QString &text) const;
    // The number those digits make; false with a sign, anything but digits or more than 64 bits.
    bool parse(const QString &text, qulonglong &number) const;
};
