/*
 * Gives the integer spin boxes their error display and ties the int box to its property. setError
 * reduces a message list to m_valid, and that flag then decides both the red style sheet and the
 * room kept free for the icon, so it has to be set before either is refreshed. In GSpinBoxInt a
 * value change runs through updateProperty to the bound property.
 */
#include "gspinbox.h"

#include "gcolorschemewatcher.h"
#include "gpopupicon.h"

#include <QLineEdit>
#include <QWheelEvent>

#include <limits>

GSpinBox::GSpinBox(QWidget *parent)
    : QSpinBox(parent)
    , m_popupIcon(new GPopupIcon(this))
{
    // Its messages come only from setError; it has nothing of its own to validate again.
    updateTextMargins();
    if (GColorSchemeWatcher *watcher = GColorSchemeWatcher::instance())
        connect(watcher, &GColorSchemeWatcher::paletteChanged, this, [this] {
            // Only the red text comes from a style sheet, so a valid box has nothing to refresh.
            if (!m_valid)
                applyStyleSheet();
        });
}

QSize GSpinBox::sizeHint() const
{
    return QAbstractSpinBox::sizeHint() + QSize(0, 2);
}

bool GSpinBox::hasDecimalSeparator(const QString &text)
{
    return text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','));
}

QValidator::State GSpinBox::validate(QString &text, int &pos) const
{
    if (hasDecimalSeparator(text))
        return QValidator::Invalid;
    return QSpinBox::validate(text, pos);
}

void GSpinBox::setError(const GValidationStateList &list)
{
    // Only an error clears the flag; a list of warnings alone keeps the normal colour and asks for
    // no icon room.
    m_valid = validationListIsValid(list);
    applyStyleSheet();
    m_popupIcon->setValidationStates(list);
    updateTextMargins();
}

void GSpinBox::applyStyleSheet()
{
    if (!lineEdit())
        return;
    // A style sheet keeps the colours of the scheme it was set in, so it is set afresh.
    setStyleSheet(QString());
    if (!m_valid)
        setStyleSheet(QStringLiteral("color:red"));
}

void GSpinBox::setError()
{
    // An empty list counts as valid, so this also removes the red colour and the icon room.
    setError(GValidationStateList());
}

void GSpinBox::updateTextMargins()
{
    // The icon starts 20 pixels before the field's right end, so 24 leaves a gap of 4 between text
    // and icon.
    if (QLineEdit *edit = lineEdit())
        setIconRoom(edit, m_valid ? 0 : 24);
}

void GSpinBox::placePopupIcon()
{
    if (QLineEdit *edit = lineEdit()) {
        // The icon is a child of the spin box, not of the edit field, so the field's origin is
        // mapped first. With origin x 2 and width 100 the icon spans 82 to 98.
        const QPoint origin = edit->mapTo(this, QPoint(0, 0));
        m_popupIcon->setGeometry(origin.x() + edit->width() - 20, origin.y() - 1, 16, 16);
    } else {
        m_popupIcon->setGeometry(width() - 40, 6, 16, 16);
    }
}

void GSpinBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void GSpinBox::resizeEvent(QResizeEvent *event)
{
    // The base lays out the edit field, whose geometry placePopupIcon reads, so it goes first.
    QAbstractSpinBox::resizeEvent(event);
    placePopupIcon();
    updateTextMargins();
}

GSpinBoxInt::GSpinBoxInt(QWidget *parent)
    : GSpinBox(parent)
{
    // QSpinBox starts with the range 0 to 99 and would show a property value of 250 as 99.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(this, &QSpinBox::valueChanged, this, &GSpinBoxInt::updateProperty);
}

void GSpinBoxInt::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<int>(object, propertyName, this, "setValue(int)", writeOnly);
}

void GSpinBoxInt::updateProperty(int value)
{
    writeBoundProperty(value);
}
