/*
 * Puts a body in the rows on redo and takes it out on undo, holding it throughout the command's
 * life.
 */
#include "undoaddelement.h"

#include "element.h"
#include "elementlistmodel.h"

UndoAddElement::UndoAddElement(const QString &text, ElementListModel *document, Element *element)
    : QUndoCommand(text)
    , m_document(document)
    , m_element(element)
{
    m_document->holdElement(m_element);
}

UndoAddElement::~UndoAddElement()
{
    m_document->releaseElement(m_element);
}

void UndoAddElement::undo()
{
    m_document->takeElement(m_element);
}

// QUndoStack::push runs this as well, so the constructor leaves the rows alone.
void UndoAddElement::redo()
{
    m_document->appendRow(m_element);
    m_element->changed();
}
