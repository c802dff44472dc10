/*
 * Edits a QSize as two integer combo boxes, with -1 standing for an empty side. A change in a
 * field reaches coordinateChanged, which runs the checks on the whole size, writes the property
 * and emits sizeChanged. In the other direction setValue fills both fields with m_updating set and
 * then validates. Messages about the whole size appear at the popup icon, while checkSide is
 * plugged into each field for its own side.
 */
#include "gsizewidget.h"

#include "gglobalignorelist.h"
#include "gpopupicon.h"
#include "gtypedcomboboxes.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
const int presets[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

void fill(GIntComboBox *field)
{
    // The blank first entry lets the user choose an empty side.
    field->addItem(QString(), -1);
    for (int size : presets)
        field->addItem(QString::number(size), size);
}
}

GSizeWidget::GSizeWidget(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(3);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_width = new GIntComboBox(this);
    m_width->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_width->setMinimumWidth(65);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the whole widget lands in the width field.
    setFocusProxy(m_width);
    // Both fields get the same stretch of 100, so they share the spare width evenly.
    m_layout->addWidget(m_width, 100);
    m_layout->addStretch(0);

    m_separator = new QLabel(QStringLiteral("<span>&times;</span>"), this);
    m_separator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(m_separator, 0);

    m_height = new GIntComboBox(this);
    m_height->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_height->setMinimumWidth(65);
    m_layout->addWidget(m_height, 100);

    m_popupIcon = new GPopupIcon(this);
    m_layout->addWidget(m_popupIcon);
    connect(m_popupIcon, &GPopupIcon::revalidate, this, &GSizeWidget::reValidate);
    // The ignore list is shared by the whole process, so a message ignored or restored elsewhere
    // must be checked again here.
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            &GSizeWidget::reValidate);

    // Filled before the checks and signals are attached, so that adding entries reaches neither
    // checkSide nor coordinateChanged.
    fill(m_width);
    fill(m_height);
    m_width->addValidator(this, &GSizeWidget::checkSide);
    m_height->addValidator(this, &GSizeWidget::checkSide);
    connect(m_width, qOverload<int>(&GIntComboBox::valueChanged), this,
            &GSizeWidget::coordinateChanged);
    connect(m_height, qOverload<int>(&GIntComboBox::valueChanged), this,
            &GSizeWidget::coordinateChanged);
}

void GSizeWidget::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<QSize>(object, propertyName, this, "setValue(QSize)",
                                         writeOnly);
}

QSize GSizeWidget::value() const
{
    return QSize(m_width->value(), m_height->value());
}

void GSizeWidget::setErrorText(const QString &text)
{
    m_popupIcon->setValidationStates(
            GValidationState::errorList(GValidationState::escaped(text)));
}

GValidationStateList GSizeWidget::checkSide(QWidget *, int value)
{
    // An empty side, -1, passes only if empty is allowed; any other value must be above zero, so
    // 64 passes while 0 and -5 fail.
    if (value != -1 ? value > 0 : m_allowEmpty)
        return GValidationStateList();
    return GValidationState::errorList(tr("Size must be a positive integer value"));
}

void GSizeWidget::coordinateChanged()
{
    if (m_updating)
        return;
    // Stays (-1, -1) when a side is invalid; that is announced to listeners but not written, and
    // the property keeps its last size.
    QSize size(-1, -1);
    // In squared mode the hidden height field has no say: a width of 64 gives 64 by 64.
    if (m_width->isValid() && (m_height->isValid() || m_squared)) {
        const int width = m_width->value();
        size = QSize(width, m_squared ? width : m_height->value());
        m_popupIcon->setValidationStates(GPluggableValidator<QSize>::validate(this, size));
        writeBoundProperty(size);
    }
    emit sizeChanged(size);
}

void GSizeWidget::setValue(const QSize &p)
{
    // Without the flag, going from 64x64 to 128x256 would pass through 128x64 and write that to
    // the property.
    m_updating = true;
    if (m_width->value() != p.width())
        m_width->setValue(p.width());
    if (m_height->value() != p.height())
        m_height->setValue(p.height());
    m_updating = false;
    // coordinateChanged was silenced above, so the messages for the new size have to be brought up
    // to date here.
    validate();
}

void GSizeWidget::validate()
{
    m_width->reValidate();
    m_height->reValidate();
    const QSize size(m_width->value(), m_height->value());
    m_popupIcon->setValidationStates(GPluggableValidator<QSize>::validate(this, size));
}

void GSizeWidget::reValidate()
{
    validate();
}

void GSizeWidget::setError(const GValidationStateList &error)
{
    // Replaces the messages of the whole-size checks and is itself replaced at the next
    // validation.
    m_popupIcon->setValidationStates(error);
}

void GSizeWidget::setError()
{
    setError(GValidationStateList());
}

void GSizeWidget::setWidthError(const GValidationStateList &error)
{
    // Goes to the width field itself, separate from the messages at the popup icon.
    m_width->setExternalErrors(error);
}

void GSizeWidget::setWidthError()
{
    setWidthError(GValidationStateList());
}

void GSizeWidget::setHeightError(const GValidationStateList &error)
{
    m_height->setExternalErrors(error);
}

void GSizeWidget::setHeightError()
{
    setHeightError(GValidationStateList());
}

void GSizeWidget::setWidthEnabled(bool enabled)
{
    m_width->setEnabled(enabled);
}

void GSizeWidget::setHeightEnabled(bool enabled)
{
    m_height->setEnabled(enabled);
}

void GSizeWidget::setWidthVisible(bool visible)
{
    m_width->setVisible(visible);
    m_separator->setVisible(visible);
}

void GSizeWidget::setHeightVisible(bool visible)
{
    m_height->setVisible(visible);
    m_separator->setVisible(visible);
}

void GSizeWidget::setAllowEmpty(bool allow)
{
    // checkSide reads this copy, while the fields are told that -1 is their empty value. The final
    // validate is needed because a side already at -1 changes between error and accepted with this
    // setting.
    m_allowEmpty = allow;
    m_width->setAllowEmpty(allow, -1);
    m_height->setAllowEmpty(allow, -1);
    validate();
}

void GSizeWidget::setHeight(int value)
{
    // Unlike setValue this does not set m_updating, so a change the field announces goes on to
    // coordinateChanged and the property.
    m_height->setValue(value);
}

void GSizeWidget::setWidth(int value)
{
    m_width->setValue(value);
}

void GSizeWidget::setSquared(bool squared)
{
    // Set before the height is copied, so that a coordinateChanged caused by the copy already
    // works in squared mode. A size of 64x32 becomes 64x64.
    m_squared = squared;
    m_separator->setVisible(!squared);
    m_height->setVisible(!squared);
    if (squared)
        m_height->setValue(m_width->value());
}
