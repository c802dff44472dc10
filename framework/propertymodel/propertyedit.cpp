/*
 * Keeps an editor in step with its bound properties: change notifications are gathered into one
 * queued refresh, which picks one of three display methods that subclasses supply.
 */
#include "propertyedit.h"

#include "property.h"
#include "propertydescription.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

PropertyEdit::PropertyEdit(PropertyDescription *description, GProject *project)
    : QObject(nullptr), m_project(project), m_description(description),
      m_multipleValuesText(QCoreApplication::translate("PropertyEdit", "multiple values"))
{
}

// The Observer part unregisters everywhere.
PropertyEdit::~PropertyEdit() = default;

void PropertyEdit::setProperties(const QList<Property *> &properties)
{
    // Unregister before registering, or a property in both lists could lose its observer.
    for (Property *property : qAsConst(m_properties))
        property->removeObserver(this);
    for (Property *property : properties)
        property->addObserver(this);
    m_properties = properties;
    refresh();
}

void PropertyEdit::refresh()
{
    // The empty case comes first, so hasMultipleValues is asked only when something is bound.
    if (m_properties.isEmpty())
        showNoValue();
    else if (hasMultipleValues())
        showMultipleValues();
    else
        showValue();
    // Cleared last, so changes reported while a queued refresh is updating the display do not
    // queue another.
    m_updatePending = false;
}

// Of three changes in one turn, the first queues the refresh and the other two return early.
void PropertyEdit::observableChanged(Observable *)
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Bound to this object, so it never fires after the editor is gone.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void PropertyEdit::updateToolTip()
{
    QWidget *widget = editorWidget();
    if (widget && m_description && !m_description->toolTip().isEmpty())
        widget->setToolTip(m_description->toolTip());
}
