#ifndef UNDOADDELEMENT_H
#define UNDOADDELEMENT_H

#include <QUndoCommand>

class Element;
class ElementListModel;

// Undo step that appends a body to the document's rows. While undone the body is out of the rows
// and kept alive for redo; the document frees it once no command can bring it back.
class UndoAddElement : public QUndoCommand
{
public:
    UndoAddElement(const QString &text, ElementListModel *document, Element *element);
    ~UndoAddElement() override;

    void undo() override;
    void redo() override;

private:
    ElementListModel *m_document;
    Element *m_element;
};

#endif
