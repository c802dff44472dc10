/*
 * Checks typed numbers by pattern and derives the box's sizes from sample or current text. While
 * the user types, validate() judges the text; fixup() then shortens surplus decimals, which
 * validate() lets through as unfinished. Both read the same pattern, so they agree on what counts
 * as a number.
 */
#include "gdoublespinbox.h"

#include <QFontMetrics>
#include <QLocale>
#include <QWheelEvent>

GDoubleSpinBox::GDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
    , m_inputPattern(QStringLiteral("^-?(\\d*)\\.?(\\d*)$"))
{
    // The C locale writes and reads a point as separator, the one the input pattern accepts.
    setLocale(QLocale::c());
    setDecimals(2);
    setRange(-99999999999999.0, 99999999999999.0);
    setSingleStep(0.1);
    setAlignment(Qt::AlignRight);
}

QSize GDoubleSpinBox::sizeHint() const
{
    return sizeForText(QStringLiteral("-1000.00"));
}

QSize GDoubleSpinBox::minimumSizeHint() const
{
    return sizeForText(QStringLiteral("9.9"));
}

QSize GDoubleSpinBox::sizeForText(const QString &text) const
{
    // The base class is named on purpose: a plain sizeHint() would call the override above, which
    // calls this method again without end.
    return QSize(fontMetrics().horizontalAdvance(text) + 35,
                 QAbstractSpinBox::sizeHint().height() + 2);
}

QValidator::State GDoubleSpinBox::validate(QString &text, int &) const
{
    const QRegularExpressionMatch match = m_inputPattern.match(text);
    if (!match.hasMatch())
        return QValidator::Invalid;
    const QString whole = match.captured(1);
    const QString fraction = match.captured(2);
    // A lone minus sign, a lone point or an empty field may still become a number.
    if (whole.isEmpty() && fraction.isEmpty())
        return QValidator::Intermediate;
    // As many typed decimals as the box shows; more are completed by fixup.
    if (fraction.size() > decimals())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void GDoubleSpinBox::fixup(QString &text) const
{
    const QRegularExpressionMatch match = m_inputPattern.match(text);
    if (!match.hasMatch() || match.captured(2).size() <= decimals())
        return;
    bool ok = false;
    // With two decimals, 1.239 becomes 1.24.
    const double value = text.toDouble(&ok);
    if (ok)
        text = QString::number(value, 'f', decimals());
}

void GDoubleSpinBox::setValueAndFitWidth(double newValue)
{
    if (newValue == value())
        return;
    setValue(newValue);
    // Measured after setValue(), since text() then shows the new value rounded to the box's
    // decimals. The minimum width can shrink as well as grow.
    setMinimumSize(sizeForText(text()));
}

void GDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
