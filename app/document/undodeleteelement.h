#ifndef UNDODELETEELEMENT_H
#define UNDODELETEELEMENT_H

#include <QUndoCommand>

class Element;
class ElementListModel;

// Undo step that takes a body out of the document's rows ("delete body"). The body stays alive
// for undo; the document frees it once no command can bring it back.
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
};

#endif
