/*
 * Redo takes the body out and notes its row, which undo then needs to put it back.
 */
#include "undodeleteelement.h"

#include "element.h"
#include "elementlistmodel.h"

UndoDeleteElement::UndoDeleteElement(ElementListModel *document, Element *element)
    : QUndoCommand(QStringLiteral("delete body"))
    , m_document(document)
    , m_element(element)
{
    m_document->holdElement(m_element);
}

UndoDeleteElement::~UndoDeleteElement()
{
    m_document->releaseElement(m_element);
}

void UndoDeleteElement::undo()
{
    // A negative row names no place to insert at, so the body goes to the end.
    if (m_row < 0)
        m_document->appendRow(m_element);
    else
        m_document->insertElement(m_row, m_element);
    m_element->changed();
}

void UndoDeleteElement::redo()
{
    m_row = m_document->takeElement(m_element);
}
