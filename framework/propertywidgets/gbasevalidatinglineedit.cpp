/*
 * Runs a subclass's check on each text change and turns the result into a state, a text colour and
 * signals. textChanged leads to slotChanged, which stores the messages, picks the state and, when
 * the state differs or force is set, recolours the text. setInitialText sets the text that counts
 * as Unchanged and shows it gray. A palette change from outside renews the normal colour.
 */
#include "gbasevalidatinglineedit.h"

#include <QApplication>
#include <QEvent>

struct GBaseValidatingLineEdit::Private
{
    QColor normalColor;
    QColor errorColor = Qt::red;
    InputState state = Unchanged;
    GValidationStateList validationStates;
    QString initialText;
    // Makes the next slotChanged recolour even if the state stays the same; that call clears it.
    bool force = true;
};

GBaseValidatingLineEdit::GBaseValidatingLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , d(std::make_unique<Private>())
{
    d->normalColor = palette().color(QPalette::Active, QPalette::Text);
    // slotChanged is virtual: the connection reaches a subclass's override.
    connect(this, &QLineEdit::textChanged, this, &GBaseValidatingLineEdit::slotChanged);
}

GBaseValidatingLineEdit::~GBaseValidatingLineEdit() = default;

void GBaseValidatingLineEdit::setInitialText(const QString &text, bool force)
{
    if (text == d->initialText && !force)
        return;
    // Stored before setText, which runs slotChanged at once if the text differs; that call must
    // find the new initial text to arrive at Unchanged.
    d->initialText = text;
    d->force = true;
    setText(text);
    // Gray until the state next changes.
    QPalette p = palette();
    // Comes after setText, because the forced pass through slotChanged applies the normal colour
    // and would wipe out the gray.
    p.setBrush(QPalette::Active, QPalette::Text, QBrush(Qt::gray));
    setPalette(p);
}

QString GBaseValidatingLineEdit::initialText() const
{
    return d->initialText;
}

void GBaseValidatingLineEdit::setErrorColor(const QColor &color)
{
    d->errorColor = color;
}

QColor GBaseValidatingLineEdit::errorColor() const
{
    return d->errorColor;
}

QColor GBaseValidatingLineEdit::defaultTextColor() const
{
    return palette().color(QPalette::Active, QPalette::Text);
}

GBaseValidatingLineEdit::InputState GBaseValidatingLineEdit::inputState() const
{
    return d->state;
}

bool GBaseValidatingLineEdit::hasProblem() const
{
    return d->state == Invalid || d->state == Warning;
}

bool GBaseValidatingLineEdit::isAcceptable() const
{
    // Unchanged is neither acceptable nor a problem, so this and hasProblem are both false for an
    // untouched initial text.
    return d->state == Warning || d->state == Valid;
}

GValidationStateList GBaseValidatingLineEdit::validationStates() const
{
    return d->validationStates;
}

void GBaseValidatingLineEdit::reValidate()
{
    slotChanged(text());
}

void GBaseValidatingLineEdit::slotReturnPressed()
{
    if (isAcceptable())
        emit validReturnPressed();
}

void GBaseValidatingLineEdit::slotChanged(const QString &t)
{
    // An empty initial text never counts as unchanged, so an emptied field is then judged by
    // validateText alone.
    const bool unchanged = !d->initialText.isEmpty() && t == d->initialText;
    // Also for the initial text, so that its messages are shown.
    d->validationStates = validateText(t);
    InputState state;
    if (unchanged)
        state = Unchanged;
    else if (!validationListIsValid(d->validationStates))
        state = Invalid;
    else if (validationListHasWarnings(d->validationStates))
        state = Warning;
    else
        state = Valid;

    if (state == d->state && !d->force)
        return;
    const InputState previous = d->state;
    d->state = state;
    d->force = false;
    applyTextColor();
    // A forced pass with the same state recolours without a signal. For Warning the bool sent is
    // false, although isAcceptable is true.
    if (state != previous) {
        emit validChanged(state == Valid);
        emit validChanged();
    }
}

void GBaseValidatingLineEdit::applyTextColor()
{
    QPalette p = palette();
    p.setBrush(QPalette::Active, QPalette::Text,
               QBrush(d->state == Invalid ? d->errorColor : d->normalColor));
    setPalette(p);
}

bool GBaseValidatingLineEdit::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    // The text colour is set on the widget itself, so a new colour scheme would not reach
    // it; our own palette changes leave the application's colour alone and stop here.
    if (event->type() == QEvent::PaletteChange) {
        const QColor schemeColor =
                QApplication::palette(this).color(QPalette::Active, QPalette::Text);
        if (schemeColor != d->normalColor) {
            // Stored before recolouring: setPalette brings a nested PaletteChange, which then
            // finds equal colours and stops.
            d->normalColor = schemeColor;
            applyTextColor();
        }
    }
    return handled;
}
