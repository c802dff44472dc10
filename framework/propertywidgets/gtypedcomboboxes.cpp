/*
 * Converts between the text of editable combo boxes and double, int or unsigned values.
 * validateText runs the base checks, the parse and the plugged-in checks in that order and stops
 * at the first stage that finds an error; valueAccepted parses the text again and emits the typed
 * signal. The setters go from value to text and return early when the text already stands for the
 * value, which ends the round when a receiver sets the same value back. Of the three, only the
 * double box writes to a bound property.
 */
#include "gtypedcomboboxes.h"

#include <QLineEdit>

#include <cmath>

namespace {
QString formatDouble(double value)
{
    // Six significant digits: 0.25 stays 0.25, but 1234567 becomes 1.23457e+06, so the text may
    // differ from the value it shows.
    return QString::number(value, 'g', 6);
}
}

GDoubleComboBox::GDoubleComboBox(QWidget *parent)
    : GComboBox(parent)
{
}

void GDoubleComboBox::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<double>(object, propertyName, this, "setValue(double)",
                                          writeOnly);
}

GValidationStateList GDoubleComboBox::validateText(const QString &text)
{
    GValidationStateList states = GComboBox::validateText(text);
    // Blank text is left to the base's verdict; parsing it would fail and report an error even
    // where empty is allowed.
    if (!validationListIsValid(states) || text.trimmed().isEmpty())
        return states;
    bool ok = false;
    // QString parses by C locale rules whatever the user's locale, so 1.5 is a number and 1,5 is
    // not.
    const double value = text.toDouble(&ok);
    if (!ok)
        return states + GValidationState::errorList(tr("Value must be an floating point number"));
    return states + GPluggableValidator<double>::validate(this, value);
}

void GDoubleComboBox::valueAccepted()
{
    GComboBox::valueAccepted();
    // Stands for blank text in a box that allows it.
    double value = m_emptyValue;
    if (!(currentText().trimmed().isEmpty() && allowEmpty())) {
        bool ok = false;
        // Text that does not parse ends here, so the 0 of a failed parse is neither written nor
        // sent out.
        value = currentText().toDouble(&ok);
        if (!ok)
            return;
    }
    // Showing a value must not write back its rounded six-digit text.
    if (isEnabled() && !m_showing)
        writeBoundProperty(value);
    emit valueChanged(value);
}

void GDoubleComboBox::setValue(double value)
{
    // A value with more than six digits does not equal its own text, as 1.234567 against 1.23457,
    // so setting it again goes through the steps below and relies on m_showing.
    const double shown = currentText().toDouble();
    if (!std::isnan(value) && shown == value)
        return;
    const int index = findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Changing the index or the text may lead to valueAccepted; while this is set, the typed
    // signal still goes out but the property keeps its full precision.
    m_showing = true;
    if (index >= 0) {
        if (index != currentIndex())
            setCurrentIndex(index);
    } else {
        // Deselecting empties the edit field, so the text has to be set after it.
        setCurrentIndex(-1);
        setEditText(formatDouble(value));
    }
    m_showing = false;
}

void GDoubleComboBox::indexChanged(int index)
{
    // Index -1 and entries without data give an invalid variant; the text then stays as it is.
    const QVariant data = itemData(index, Qt::UserRole);
    if (data.isValid())
        setEditText(formatDouble(data.toDouble()));
}

void GDoubleComboBox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    // A disabled box does not write, so its text may have drifted from the property; enabling it
    // shows the property's value again.
    if (enabled && isBoundObjectAlive())
        setValue(readProperty<double>(boundObject(), boundPropertyName()));
}

GIntComboBox::GIntComboBox(QWidget *parent)
    : GComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Has to come after setEditable, because setEditText does nothing without an edit field.
    setAllowEmpty(false, 0);
}

GValidationStateList GIntComboBox::validateText(const QString &text)
{
    GValidationStateList states = GComboBox::validateText(text);
    if (!validationListIsValid(states) || text.trimmed().isEmpty())
        return states;
    bool ok = false;
    // Base 10 only, and a number beyond the int range fails too: 3000000000 is reported, not
    // wrapped.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return states + GValidationState::errorList(tr("Value must be an integer number"));
    return states + GPluggableValidator<int>::validate(this, value);
}

int GIntComboBox::value() const
{
    // Blank text reads as the empty value even where empty is not allowed; other text that does
    // not parse reads as 0 below.
    if (currentText().trimmed().isEmpty())
        return m_emptyValue;
    return currentText().toInt(nullptr, 10);
}

bool GIntComboBox::shows(int value) const
{
    const QString text = currentText();
    // Blank text would parse as 0, so it is handled apart: setValue(0) on a blank box must still
    // write a 0 unless blank itself stands for 0.
    if (text.isEmpty())
        return allowEmpty() && value == m_emptyValue;
    return text.toInt(nullptr, 10) == value;
}

void GIntComboBox::showValue(int value)
{
    // With empty allowed and an empty value of -1, -1 appears as a blank field and 5 as 5.
    setEditText(allowEmpty() && value == m_emptyValue ? QString() : QString::number(value));
}

void GIntComboBox::setValue(int value)
{
    if (shows(value))
        return;
    // The text changes before the signal, so a receiver that calls value() reads the new number
    // and one that calls setValue with it returns at once.
    showValue(value);
    emit valueChanged(value);
}

void GIntComboBox::setAllowEmpty(bool allowed, int emptyValue)
{
    GComboBox::setAllowEmpty(allowed);
    m_emptyValue = emptyValue;
    // Read after m_emptyValue is stored, so a blank box takes on the new empty value. For a blank
    // box and the arguments true and -1, current is -1, shows() agrees and no signal is sent.
    const int current = value();
    if (!shows(current)) {
        showValue(current);
        emit valueChanged(current);
    }
    // A number already spelled out, such as -1 when that is the empty value, is replaced by blank
    // text.
    if (current == m_emptyValue)
        setEditText(QString());
}

void GIntComboBox::valueAccepted()
{
    GComboBox::valueAccepted();
    int value = currentText().toInt(nullptr, 10);
    // Blank text has just parsed as 0, so the empty value must replace it.
    if (currentText().trimmed().isEmpty() && allowEmpty())
        value = m_emptyValue;
    emit valueChanged(value);
}

GUIntComboBox::GUIntComboBox(QWidget *parent)
    : GComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

GValidationStateList GUIntComboBox::validateText(const QString &text)
{
    GValidationStateList states = GComboBox::validateText(text);
    if (!validationListIsValid(states) || text.trimmed().isEmpty())
        return states;
    bool ok = false;
    // toUInt refuses a minus sign and values beyond 32 bits, so nothing wraps.
    const unsigned int value = text.toUInt(&ok, 10);
    if (!ok)
        return states + GValidationState::errorList(tr("Value must be a positive integer number"));
    return states + GPluggableValidator<unsigned int>::validate(this, value);
}

unsigned int GUIntComboBox::value() const
{
    return currentText().toUInt(nullptr, 10);
}

void GUIntComboBox::setAllowEmpty(bool allowed, unsigned int emptyValue)
{
    GComboBox::setAllowEmpty(allowed);
    m_emptyValue = emptyValue;
}

void GUIntComboBox::setValue(unsigned int value)
{
    if (currentText().toUInt(nullptr, 10) == value)
        return;
    // The result is -1 when no entry carries the value; making that current deselects the entry.
    const int index = findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index != currentIndex())
        setCurrentIndex(index);
    if (value != m_lastSetValue) {
        // Stored before the signal: when the empty value is 5, the blank text parses as 0 and not
        // as 5, so this is what stops a receiver that sets 5 again from causing a second signal.
        m_lastSetValue = value;
        setEditText(allowEmpty() && value == m_emptyValue ? QString() : QString::number(value));
        emit valueChanged(value);
    }
}

void GUIntComboBox::valueAccepted()
{
    GComboBox::valueAccepted();
    unsigned int value = currentText().toUInt(nullptr, 10);
    // As in the signed box, blank text parsed as 0 and is replaced by the empty value where empty
    // is allowed.
    if (currentText().trimmed().isEmpty() && allowEmpty())
        value = m_emptyValue;
    emit valueChanged(value);
}
