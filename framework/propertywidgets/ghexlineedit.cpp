/*
 * Checks hexadecimal text typed into a line edit and keeps a bound string property in step with
 * it. On a change, slotChanged lets the base class handle the text first; if the result is
 * acceptable, the trimmed lower-case form goes to the property and out as a signal. validateText
 * puts its character and length checks ahead of the plugged-in ones.
 */
#include "ghexlineedit.h"

GHexLineEdit::GHexLineEdit(QWidget *parent)
    : GPluggableValidatingLineEdit(parent)
    , m_pattern(QStringLiteral("^[0-9a-fA-F]+$"))
{
    setMinimumWidth(200);
}

void GHexLineEdit::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<QString>(object, propertyName, this, "setValue(QString)",
                                           writeOnly);
}

void GHexLineEdit::setValue(const QString &value)
{
    // The notify signal of our own write-back must not overwrite the text being typed.
    if (!m_updating)
        setText(value);
}

QString GHexLineEdit::value() const
{
    return text().trimmed().toLower();
}

GValidationStateList GHexLineEdit::validateText(const QString &text)
{
    GValidationStateList states;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !m_pattern.match(text).hasMatch())
        states += GValidationState::errorList(
                tr("Not a valid hexadecimal value. Allowed characters are 0-9 a-f."));
    const int n = int(trimmed.size());
    // An allowed empty field ends here, before the minimum length and the plugged-in checks could
    // object to it.
    if (n == 0 && m_allowEmpty)
        return states;
    // Equal limits mean a fixed length with a message of its own: with both at 32, a text of 30
    // digits is told 32 and 30.
    if (m_minimumLength == m_maximumLength) {
        if (n != m_minimumLength) {
            states += GValidationState::errorList(
                    tr("The value must consist of %1 hex characters (currently: %2)")
                            .arg(m_minimumLength)
                            .arg(n));
            return states;
        }
    } else if (n < m_minimumLength) {
        states += GValidationState::errorList(
                tr("Minimum length: %1 hex characters (currently: %2)").arg(m_minimumLength).arg(n));
        return states;
    }
    if (n > m_maximumLength) {
        states += GValidationState::errorList(
                tr("Maximum length: %1 hex characters (currently: %2)").arg(m_maximumLength).arg(n));
        return states;
    }
    states += GPluggableValidatingLineEdit::validateText(text);
    return states;
}

void GHexLineEdit::slotChanged(const QString &t)
{
    // Typing "AB" writes "ab" to the property, whose notify signal then calls setValue; the flag
    // must cover the whole write so that the field keeps "AB".
    m_updating = true;
    GValidatingLineEdit::slotChanged(t);
    if (isAcceptable()) {
        const QString v = value();
        writeBoundProperty(v);
        emit stringValueChanged(v);
    }
    m_updating = false;
}
