/*
 * Joins a slider and a line edit and turns their signals, keys and focus changes into calls to the
 * subclass's handlers. A user's slider move passes through onSliderValueChanged() to
 * sliderMoved(), typed text goes to textEdited(), and leaving the line edit calls updateText().
 * m_sliderPosition holds the last known position, which is how the class tells its own moves from
 * the user's.
 */
#include "gnumberedit.h"

#include "gsliderscale.h"
#include "widgethelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QValidator>

GNumberEdit::GNumberEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_lineEdit = new QLineEdit(this);
    layout->addWidget(m_slider);
    layout->addWidget(m_lineEdit);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    setFocusProxy(m_slider);
    m_lineEdit->setFixedWidth(50);
    m_lineEdit->installEventFilter(this);
    m_slider->setMinimumWidth(120);
    // Done before valueChanged is connected, so setting the range cannot reach the pure virtual
    // sliderMoved() during construction.
    setSliderPositionCount(GSliderScale().count());
    // Scrolling a panel over the slider must never change the value.
    installWheelEater(m_slider);

    connect(m_lineEdit, &QLineEdit::textEdited, this, &GNumberEdit::textEdited);
    // Connected after textEdited, so the style is chosen once the subclass has handled the new
    // text.
    connect(m_lineEdit, &QLineEdit::textEdited, this, &GNumberEdit::updateLineEditStyle);
    connect(m_slider, &QSlider::valueChanged, this, &GNumberEdit::onSliderValueChanged);
    connect(this, &QObject::objectNameChanged, this, &GNumberEdit::updateChildNames);

    m_slider->setObjectName(QStringLiteral("GNumberEdit.slider"));
    m_lineEdit->setObjectName(QStringLiteral("GNumberEdit.lineedit"));

    // Escape and both Enter keys only move the focus to the slider; the FocusOut this causes makes
    // eventFilter() call updateText().
    addShortcut(QKeySequence(Qt::Key_Escape), &GNumberEdit::focusSlider);
    addShortcut(QKeySequence(Qt::Key_Return), &GNumberEdit::focusSlider);
    addShortcut(QKeySequence(Qt::Key_Enter), &GNumberEdit::focusSlider);
    addShortcut(QKeySequence(Qt::Key_Up), &GNumberEdit::stepUp);
    addShortcut(QKeySequence(Qt::Key_Down), &GNumberEdit::stepDown);
    addShortcut(QKeySequence(Qt::Key_PageUp), &GNumberEdit::pageUp);
    addShortcut(QKeySequence(Qt::Key_PageDown), &GNumberEdit::pageDown);

    updateLineEditStyle();
}

GNumberEdit::~GNumberEdit()
{
    // The subclass is gone: a focus change while the children are torn down must not reach
    // its handlers.
    m_lineEdit->removeEventFilter(this);
    // A line edit does not own its validator, so this class deletes it; a subclass that installs
    // one must not delete it too.
    delete m_lineEdit->validator();
}

void GNumberEdit::setSliderPosition(int position)
{
    // Recorded first because setValue() emits valueChanged at once, and onSliderValueChanged()
    // drops a position equal to the record. In the reverse order the move would reach
    // sliderMoved() as if the user had made it.
    m_sliderPosition = position;
    m_slider->setValue(position);
}

void GNumberEdit::setSliderPositionCount(int count)
{
    // A count of 1000 gives positions 0 to 999, a single step of 10 and a page step of 100.
    m_slider->setRange(0, count - 1);
    m_slider->setSingleStep(count / 100);
    m_slider->setPageStep(count / 10);
}

void GNumberEdit::onSliderValueChanged(int position)
{
    if (position == m_sliderPosition)
        return;
    m_sliderPosition = position;
    sliderMoved(position);
}

// Plain text on the panel until edited; framed while editing, reddish while not acceptable.
void GNumberEdit::updateLineEditStyle()
{
    if (m_lineEdit->hasFocus()) {
        if (m_lineEdit->hasAcceptableInput())
            m_lineEdit->setStyleSheet(
                QStringLiteral("border:1px solid palette(shadow); background:palette(base)"));
        else
            m_lineEdit->setStyleSheet(
                QStringLiteral("border:1px solid palette(shadow); background:#e0a0a0"));
    } else {
        m_lineEdit->setStyleSheet(
            QStringLiteral("border:none; margin:1px; background:rgba(0,0,0,0)"));
    }
}

void GNumberEdit::updateChildNames(const QString &name)
{
    m_lineEdit->setObjectName(name + QLatin1String("LineEdit"));
}

void GNumberEdit::focusSlider()
{
    m_slider->setFocus();
}

void GNumberEdit::clearText()
{
    // clear() does not emit textEdited, so neither the subclass's handler nor the style update
    // runs.
    m_lineEdit->clear();
}

// Fires only while the line edit has focus, also when another shortcut claims the same key.
void GNumberEdit::addShortcut(const QKeySequence &key, void (GNumberEdit::*handler)())
{
    auto *shortcut = new QShortcut(key, m_lineEdit);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, handler);
    connect(shortcut, &QShortcut::activatedAmbiguously, this, handler);
}

bool GNumberEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Qt has already moved the focus when these events arrive, so hasFocus() gives the new
        // state.
        updateLineEditStyle();
        if (event->type() == QEvent::FocusOut)
            updateText();
    }
    return false;
}
