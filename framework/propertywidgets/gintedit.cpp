/*
 * Keeps one integer in step between a line edit, a slider and a bound property. Slider moves,
 * accepted typing and steps change m_value and emit valueChanged, which bindProperty connects to
 * the property write. A change of the property comes back through updateWidget and the silent
 * setValue. m_scale translates between values and slider positions.
 */
#include "gintedit.h"

#include <QLineEdit>

#include <algorithm>
#include <climits>

GIntEdit::GIntEdit(QWidget *parent, bool percent, bool powerOfTwo)
    : GNumberEdit(parent)
    , m_validator(percent, powerOfTwo)
    , m_suffix(percent ? QStringLiteral(" %") : QString())
{
    lineEdit()->setValidator(&m_validator);
}

GIntEdit::~GIntEdit()
{
    // The validator is a member; the line edit must not keep (or delete) it.
    lineEdit()->setValidator(nullptr);
}

void GIntEdit::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<int>(object, propertyName, this, "updateWidget(int)",
                                       writeOnly);
    connect(this, &GIntEdit::valueChanged, this, &GIntEdit::updateProperty);
}

void GIntEdit::setScale(const GSliderScale &scale)
{
    m_scale = scale;
    m_validator.setRange(m_scale.minimum(), m_scale.maximum());
    m_value = m_scale.clamp(m_value);
    // The slider needs the new number of positions before it is given a position counted on the
    // new scale.
    setSliderPositionCount(m_scale.count());
    showValue();
    setSliderPosition(m_scale.positionOf(m_value));
}

void GIntEdit::setValue(int v)
{
    m_value = m_scale.clamp(v);
    // Digits the user typed for this very value stay as typed.
    if (lineEdit()->hasAcceptableInput()
        && m_validator.valueFromText(lineEdit()->text()) == m_value)
        return;
    showValue();
    setSliderPosition(m_scale.positionOf(m_value));
}

void GIntEdit::showValue()
{
    lineEdit()->setText(QString::number(m_value) + m_suffix);
}

void GIntEdit::stepSliderPercent(int n)
{
    // The division is whole-numbered: with 250 positions one percent is 2 positions, so n = 5
    // moves the slider by 10, stopping at either end.
    const int count = m_scale.count();
    const int position = std::clamp(m_scale.positionOf(m_value) + n * (count / 100), 0,
                                    count - 1);
    setValue(m_scale.valueAt(position));
}

void GIntEdit::sliderMoved(int position)
{
    m_value = m_scale.valueAt(position);
    showValue();
    emit valueChanged(m_value);
}

void GIntEdit::textEdited(const QString &text)
{
    // Unfinished or out-of-range typing leaves the value, the slider and the property as they
    // were.
    if (!lineEdit()->hasAcceptableInput())
        return;
    m_value = m_validator.valueFromText(text);
    setSliderPosition(m_scale.positionOf(m_value));
    emit valueChanged(m_value);
}

void GIntEdit::updateText()
{
    showValue();
}

void GIntEdit::stepBy(int delta)
{
    // Added in 64 bits, since INT_MAX + 1 would overflow an int; setValue then limits the result
    // to the scale.
    setValue(int(std::clamp<qint64>(qint64(m_value) + delta, INT_MIN, INT_MAX)));
    emit valueChanged(m_value);
}

void GIntEdit::stepUp()
{
    stepBy(1);
}

void GIntEdit::stepDown()
{
    stepBy(-1);
}

void GIntEdit::pageUp()
{
    stepBy(10);
}

void GIntEdit::pageDown()
{
    stepBy(-10);
}

void GIntEdit::updateProperty(int value)
{
    writeBoundProperty(value);
}

void GIntEdit::updateWidget(int value)
{
    // The echo of a value this editor has just written ends here.
    if (value != m_value)
        setValue(value);
}
