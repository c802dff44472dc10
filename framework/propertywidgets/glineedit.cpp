/*
 * Mirrors a text property in a line edit and writes back only accepted texts. A change of the
 * property arrives in updateText, which like revalidate ends in slotChanged, where the base class
 * handles the text before it is written and announced.
 */
#include "glineedit.h"

#include <QFontMetrics>

GLineEdit::GLineEdit(QWidget *parent)
    : GPluggableValidatingLineEdit(parent)
{
    setMaximumWidth(160000);
}

void GLineEdit::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<QString>(object, propertyName, this, "updateText(QString)",
                                           writeOnly);
}

void GLineEdit::slotChanged(const QString &t)
{
    GValidatingLineEdit::slotChanged(t);
    if (!isAcceptable())
        return;
    // A model that notifies on every write, changed or not, would call updateText again
    // with the text just written, and so on without end.
    m_writingBack = true;
    writeBoundProperty(t);
    m_writingBack = false;
    // Sends the field's present text, not t, because the model may have answered the write with a
    // different one.
    emit stringValueChanged(text());
}

void GLineEdit::updateText(const QString &newText)
{
    // Only an equal echo is dropped: a model that turns "ab" into "AB" still gets its form shown.
    if (m_writingBack && newText == text())
        return;
    if (text() != newText)
        setText(newText);
    slotChanged(text());
}

void GLineEdit::revalidate()
{
    slotChanged(text());
}

void GLineEdit::fitWidthToTexts(const QString &shortest, const QString &longest)
{
    setMaxLength(longest.size());
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(metrics.horizontalAdvance(shortest) + 6);
    setMaximumWidth(metrics.horizontalAdvance(longest) + 6);
}

void GLineEdit::fitWidthToLength(int n)
{
    setMaxLength(n);
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("MM")) + 6);
    // Room for n capital Ms, a wide letter: n = 4 measures "MMMM" and adds 6 pixels.
    setMaximumWidth(metrics.horizontalAdvance(QString(n, QLatin1Char('M'))) + 6);
}
