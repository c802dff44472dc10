/*
 * Links two spin boxes to the bound point properties, where axis 0 means x and any other axis
 * means y. Data flows to the boxes through refresh(), which handles each coordinate on its own,
 * and back through xChanged() or yChanged() into applyValue(). Both directions pass the boxes'
 * valueChanged signal, so m_updating is raised while the code itself changes a box. The boxes live
 * inside the container and must not be touched once m_container is null.
 */
#include "propertypointfedit.h"

#include "gproject.h"
#include "gundomacroguard.h"
#include "propertyvalues.h"
#include "widgethelpers.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <cmath>

namespace {

double coordinate(const Property *property, int axis)
{
    // The cast is unchecked: every property bound to this editor has to be a PropertyPointF.
    const QPointF point = static_cast<const PropertyPointF *>(property)->value();
    return axis == 0 ? point.x() : point.y();
}

// The equality the property itself applies, so that a value counted as a change is one.
bool sameValue(double a, double b)
{
    return propertyFuzzyEqual(a, b);
}

} // namespace

PropertyPointFEdit::PropertyPointFEdit(QWidget *parent, PropertyDescriptionT<QPointF> *description,
                                       GProject *project)
    : PropertyEdit(description, project)
{
    const QPointF minimum = description->minimum();
    const QPointF maximum = description->maximum();
    m_xBox = createSpinBox(minimum.x(), maximum.x(), description->decimals(),
                           &PropertyPointFEdit::xChanged);
    m_yBox = createSpinBox(minimum.y(), maximum.y(), description->decimals(),
                           &PropertyPointFEdit::yChanged);

    auto *xLabel = new QLabel(QCoreApplication::translate("PropertyPointFEdit", "x:"));
    auto *yLabel = new QLabel(QCoreApplication::translate("PropertyPointFEdit", "y:"));
    QWidget *xRow = wrapInHBox(parent, xLabel, m_xBox, nullptr, 0, 0);
    QWidget *yRow = wrapInHBox(parent, yLabel, m_yBox, nullptr, 0, 0);
    m_container = wrapInHBox(parent, xRow, yRow, nullptr, 10, 0);

    m_xBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    m_yBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    // The boxes start empty and disabled; refresh() enables them once there are properties.
    updateToolTip();
    showNoValue();
}

PropertyPointFEdit::~PropertyPointFEdit()
{
    delete m_container.data();
}

QWidget *PropertyPointFEdit::editorWidget() const
{
    return m_container.data();
}

// The editor compares per coordinate in its own refresh; the base's branches take no part.
bool PropertyPointFEdit::hasMultipleValues() const
{
    return false;
}

void PropertyPointFEdit::showNoValue()
{
    // The boxes went with the container when the parent deleted it.
    if (!m_container)
        return;
    for (int axis : {0, 1}) {
        clearBox(axis);
        // Must follow clearBox(), which leaves the box enabled.
        box(axis)->setEnabled(false);
    }
}

void PropertyPointFEdit::showValue()
{
}

void PropertyPointFEdit::showMultipleValues()
{
}

void PropertyPointFEdit::refresh()
{
    // The empty case has to be ruled out first, because sameCoordinate() and updateBox() both read
    // the first property.
    if (properties().isEmpty()) {
        showNoValue();
    } else if (m_container) {
        for (int axis : {0, 1}) {
            if (sameCoordinate(axis))
                updateBox(axis);
            else
                clearBox(axis);
        }
    }
    clearUpdatePending();
}

void PropertyPointFEdit::xChanged(double x)
{
    // Without this test, showing a value would write it back: with two decimals, 1.234 appears as
    // 1.23 and could replace the exact number.
    if (!m_updating)
        applyValue(x, 0);
}

void PropertyPointFEdit::yChanged(double y)
{
    if (!m_updating)
        applyValue(y, 1);
}

// Gathers the properties that differ, then writes only those. Typing x = 5 for (5,1), (3,2) and
// (4,7) leaves the first alone, adds " (2x)" to the text and yields (5,2) and (5,7).
void PropertyPointFEdit::applyValue(double value, int axis)
{
    QString text = QCoreApplication::translate("PropertyPointFEdit", "'%1' change")
                       .arg(description()->label());
    QList<PropertyPointF *> changed;
    for (Property *property : properties()) {
        if (!sameValue(coordinate(property, axis), value))
            changed.append(static_cast<PropertyPointF *>(property));
    }
    // A value that every property already holds leaves no undo step behind.
    if (changed.isEmpty())
        return;
    if (changed.size() > 1)
        text += QStringLiteral(" (%1x)").arg(changed.size());

    // Lives until the function returns, so each setValue() below falls inside its macro.
    GUndoMacroGuard guard(project()->undoStack(), text, true);
    for (PropertyPointF *property : qAsConst(changed)) {
        // Starts from the property's own point, so the other coordinate, which may differ between
        // objects, is kept.
        QPointF point = property->value();
        if (axis == 0)
            point.setX(value);
        else
            point.setY(value);
        property->setValue(point, text);
    }
}

QDoubleSpinBox *PropertyPointFEdit::createSpinBox(double minimum, double maximum, int decimals,
                                                  void (PropertyPointFEdit::*slot)(double))
{
    auto *spinBox = new QDoubleSpinBox;
    installShortcutOverrideEater(spinBox);
    installWheelEater(spinBox);
    connect(spinBox, &QDoubleSpinBox::valueChanged, this, slot);
    // Decimals first: the range is rounded to them.
    spinBox->setDecimals(decimals);
    spinBox->setRange(minimum, maximum);
    // With up to three decimals the box keeps Qt's default step of 1.0.
    if (decimals > 3)
        spinBox->setSingleStep(0.1);
    return spinBox;
}

void PropertyPointFEdit::updateBox(int axis)
{
    QDoubleSpinBox *spinBox = box(axis);
    const double value = coordinate(properties().first(), axis);
    // clear() empties the text but not value(), so a cleared box may still report the wanted
    // number; the text test makes sure it is shown again.
    if (spinBox->value() != value || spinBox->text().isEmpty()) {
        m_updating = true;
        spinBox->setValue(value);
        m_updating = false;
    }
    spinBox->setEnabled(true);
}

void PropertyPointFEdit::clearBox(int axis)
{
    QDoubleSpinBox *spinBox = box(axis);
    m_updating = true;
    spinBox->clear();
    m_updating = false;
    // Stays enabled, so that one typed value can settle a coordinate on which the properties
    // disagree.
    spinBox->setEnabled(true);
}

// Needs at least one property and compares the others with the first. For x values 2, 2 and 5 it
// fails at the third, while equal y values still pass. A first value of NaN counts as not the
// same, even for a single property, so its box is left empty.
bool PropertyPointFEdit::sameCoordinate(int axis) const
{
    const QList<Property *> bound = properties();
    const double first = coordinate(bound.first(), axis);
    if (std::isnan(first))
        return false;
    for (int i = 1; i < bound.size(); ++i) {
        if (!sameValue(coordinate(bound.at(i), axis), first))
            return false;
    }
    return true;
}

QDoubleSpinBox *PropertyPointFEdit::box(int axis) const
{
    return axis == 0 ? m_xBox : m_yBox;
}
