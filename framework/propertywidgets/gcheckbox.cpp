/*
 * Ties a check box's state to validation and to a bound property. A state change or reValidate
 * leads to updateProperty, which runs the plugged-in checks, shows their messages together with
 * those from setError, and writes the state back if the checks report no error and the box is
 * enabled. The icon is placed anew whenever the box moves, is resized or has its messages
 * refreshed.
 */
#include "gcheckbox.h"

#include "gglobalignorelist.h"
#include "gpopupicon.h"

#include <QWheelEvent>

GCheckBox::GCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    // Qt 6.4 has no checkStateChanged(Qt::CheckState); stateChanged(int) fires for the same
    // changes and carries the same value.
    connect(this, &QCheckBox::stateChanged, this,
            [this](int state) { updateProperty(Qt::CheckState(state)); });
    // Beside the box on the parent; a box without parent keeps the icon inside its own frame
    // rather than in a window of its own.
    m_popupIcon = new GPopupIcon(parentWidget() ? parentWidget() : this);
    connect(m_popupIcon, &GPopupIcon::revalidate, this, &GCheckBox::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            &GCheckBox::reValidate);
}

GCheckBox::~GCheckBox()
{
    // With a parent widget the icon is that widget's child, so it would outlive the box without
    // this.
    delete m_popupIcon;
}

void GCheckBox::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<bool>(object, propertyName, this, "setValue(bool)", writeOnly);
}

void GCheckBox::bindStringProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<QString>(object, propertyName, this, "setValue(QString)",
                                           writeOnly);
}

void GCheckBox::setValue(bool value)
{
    // Setting the present state again emits no signal, so neither a check nor a write follows.
    setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

void GCheckBox::setValue(const QString &value)
{
    // The match is exact: "TRUE" or "1" unchecks the box.
    setValue(value == QLatin1String("true"));
}

void GCheckBox::setError(const GValidationStateList &list)
{
    // Kept until the next setError. These messages are shown but do not hold back the write in
    // updateProperty.
    m_externalErrors = list;
    refreshValidation();
}

void GCheckBox::reValidate()
{
    updateProperty(checkState());
}

void GCheckBox::updateProperty(Qt::CheckState value)
{
    m_validatorResults = GPluggableValidator<int>::validate(this, int(value));
    refreshValidation();
    // A partly checked box is written as true, since only Unchecked gives false.
    if (validationListIsValid(m_validatorResults) && isEnabled())
        writeBoundProperty(value != Qt::Unchecked);
}

void GCheckBox::refreshValidation()
{
    m_popupIcon->setValidationStates(m_validatorResults + m_externalErrors);
    placePopupIcon();
}

void GCheckBox::placePopupIcon()
{
    if (m_popupIcon->parentWidget() == this) {
        m_popupIcon->move(width() - m_popupIcon->width(),
                          height() / 2 - m_popupIcon->height() / 2);
        return;
    }
    // In the parent's coordinates: a box at x 10 that is 80 wide puts the icon at 10 + 80 + 5 =
    // 95.
    const int x = this->x() + width() + 5;
    const int y = this->y() + height() / 2 - m_popupIcon->height() / 2;
    m_popupIcon->move(x, y);
}

void GCheckBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void GCheckBox::moveEvent(QMoveEvent *event)
{
    QCheckBox::moveEvent(event);
    placePopupIcon();
}

void GCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    placePopupIcon();
}
