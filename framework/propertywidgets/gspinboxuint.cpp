#include "gspinboxuint.h"

#include <limits>

// QSpinBox holds an int, so the box keeps each value at the int whose sign bit is flipped: an
// order-preserving map of 0 .. 4294967295 onto the whole int range, one step to one step.
GSpinBoxUInt::GSpinBoxUInt(QWidget *parent)
    : GSpinBox(parent)
{
    setRange(0, std::numeric_limits<uint>::max());
    // QSpinBox starts at the int 0, which stands for 2147483648 here.
    setUnsignedValue(0);
    connect(this, &QSpinBox::valueChanged, this, [this](int position) {
        const uint value = valueAt(position);
        updateProperty(value);
        emit unsignedValueChanged(value);
    });
}

void GSpinBoxUInt::setRange(uint minimum, uint maximum)
{
    QSpinBox::setRange(positionOf(minimum), positionOf(qMax(minimum, maximum)));
}

void GSpinBoxUInt::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<unsigned int>(object, propertyName, this,
                                                "setUnsignedValue(uint)", writeOnly);
}

void GSpinBoxUInt::setUnsignedValue(uint value)
{
    // Outside the range the box shows the nearest end, as QSpinBox does.
    QSpinBox::setValue(positionOf(qBound(minimum(), value, maximum())));
}

void GSpinBoxUInt::updateProperty(uint value)
{
    writeBoundProperty(value);
}

QString GSpinBoxUInt::textFromValue(int position) const
{
    // As QSpinBox writes its numbers: the locale's digits, group separators only when asked for.
    QString text = locale().toString(qulonglong(valueAt(position)));
    if (!isGroupSeparatorShown())
        text.remove(locale().groupSeparator());
    return text;
}

int GSpinBoxUInt::valueFromText(const QString &text) const
{
    qulonglong number = 0;
    if (!parse(text, number))
        return QSpinBox::value();
    return positionOf(uint(qBound(qulonglong(minimum()), number, qulonglong(maximum()))));
}

QStringView GSpinBoxUInt::digitsOf(const QString &text) const
{
    QStringView digits(text);
    if (!prefix().isEmpty() && digits.startsWith(prefix()))
        digits = digits.mid(prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    return digits.trimmed();
}

bool GSpinBoxUInt::parse(const QString &text, qulonglong &number) const
{
    const QStringView digits = digitsOf(text);
    // The locale's parser would take a sign; an unsigned value has none.
    if (digits.isEmpty() || digits.contains(u'-') || digits.contains(u'+'))
        return false;
    bool ok = false;
    number = locale().toULongLong(digits, &ok);
    return ok;
}

QValidator::State GSpinBoxUInt::validate(QString &text, int &) const
{
    if (hasDecimalSeparator(text))
        return QValidator::Invalid;
    if (digitsOf(text).isEmpty())
        return QValidator::Intermediate;
    qulonglong number = 0;
    if (!parse(text, number) || number > maximum())
        return QValidator::Invalid;
    // More digits may still reach the minimum.
    if (number < minimum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}
