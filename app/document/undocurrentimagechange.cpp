/*
 * Switches a body between two image names, undo and redo sharing one helper that sets the name
 * first and reports the change after. The command stores the names alone, not the images.
 */
#include "undocurrentimagechange.h"

#include "element.h"

#include <QCoreApplication>

// Untranslated, the text comes out as "value change (currentImageName)".
UndoCurrentImageChange::UndoCurrentImageChange(Element *element, const QString &oldName,
                                               const QString &newName)
    // The text of every other value change, so the Edit menu reads the same.
    : QUndoCommand(QCoreApplication::translate("UndoGenericValueChange", "value change (%1)")
                       .arg(QStringLiteral("currentImageName")))
    , m_element(element)
    , m_oldName(oldName)
    , m_newName(newName)
{
}

UndoCurrentImageChange::~UndoCurrentImageChange() = default;

void UndoCurrentImageChange::undo()
{
    install(m_oldName);
}

void UndoCurrentImageChange::redo()
{
    install(m_newName);
}

void UndoCurrentImageChange::install(const QString &name)
{
    m_element->setCurrentImageNameDirect(name);
    m_element->changed();
}
