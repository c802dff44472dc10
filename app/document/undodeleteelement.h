#ifndef UNDODELETEELEMENT_H
#define UNDODELETEELEMENT_H

#include <QUndoCommand>

class Element;
class ElementListModel;

// Undo step that takes a body out of the document's rows ("delete body"); undo puts it back at
// the row it had, so the rows (and the published order) are those of the state before. The body
// stays alive for undo; the document frees it once no command can bring it back.
class UndoDeleteElement : public QUndoCommand
{
public:
    UndoDeleteElement(ElementListModel *document, Element *element);
    ~UndoDeleteElement() override;

    void undo() override;
    void redo() override;

private:
    ElementListModel *m_document;
    Element *m_element;
    // The body's row when redo took it out; later steps are undone before this one, so the rows
    // are as they were then.
    int m_row = -1;
};

#endif
