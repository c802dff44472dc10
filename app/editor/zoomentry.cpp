/*
 * Keeps one whole percent in step between a text field and a slider. Slider moves, acceptable
 * typed text and steps store the value and emit valueChanged, while setScale and setValue refresh
 * the display without a signal. Steps go through setValue and so share its clamping.
 */
#include "zoomentry.h"

#include "gintvalidator.h"

#include <QLineEdit>

ZoomEntry::ZoomEntry(QWidget *parent)
    : GNumberEdit(parent)
    , m_validator(new GIntValidator(true, false))
{
    // The number editor frees the installed validator with its line edit.
    lineEdit()->setValidator(m_validator);
}

ZoomEntry::~ZoomEntry() = default;

void ZoomEntry::setScale(const GSliderScale &scale)
{
    m_scale = scale;
    m_validator->setRange(scale.minimum(), scale.maximum());
    // The old value is brought into the new range before text and slider are set from it. No
    // signal tells of the change, so a caller reads value() afterwards.
    m_value = m_scale.clamp(m_value);
    setSliderPositionCount(m_scale.count());
    showValue();
    setSliderPosition(m_scale.positionOf(m_value));
}

void ZoomEntry::setValue(int value)
{
    m_value = m_scale.count() > 0 ? m_scale.clamp(value) : value;
    // Text that already reads as this value is left alone, as setText would move the cursor.
    if (lineEdit()->hasAcceptableInput() && m_validator->valueFromText(lineEdit()->text()) == m_value)
        return;
    showValue();
    if (m_scale.count() > 0)
        setSliderPosition(m_scale.positionOf(m_value));
}

void ZoomEntry::showValue()
{
    lineEdit()->setText(QString::number(m_value) + QStringLiteral(" %"));
}

void ZoomEntry::bindProperty(QObject *, const char *, bool)
{
}

void ZoomEntry::sliderMoved(int position)
{
    m_value = m_scale.valueAt(position);
    showValue();
    emit valueChanged(m_value);
}

void ZoomEntry::textEdited(const QString &text)
{
    if (!lineEdit()->hasAcceptableInput())
        return;
    m_value = m_validator->valueFromText(text);
    setSliderPosition(m_scale.positionOf(m_value));
    emit valueChanged(m_value);
}

void ZoomEntry::updateText()
{
    showValue();
}

void ZoomEntry::step(int delta)
{
    setValue(m_value + delta);
    emit valueChanged(m_value);
}

void ZoomEntry::stepUp()
{
    step(1);
}

void ZoomEntry::stepDown()
{
    step(-1);
}

void ZoomEntry::pageUp()
{
    step(10);
}

void ZoomEntry::pageDown()
{
    step(-10);
}
