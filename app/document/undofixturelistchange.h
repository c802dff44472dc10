#ifndef UNDOFIXTURELISTCHANGE_H
#define UNDOFIXTURELISTCHANGE_H

#include <QList>
#include <QUndoCommand>

class Element;
class ElementListModel;
class Fixture;

// Undo step that replaces a body's fixture list ("add fixture", "delete fixture"). It keeps the
// fixtures it can bring back alive; the document frees one once no command refers to it and it
// is in no body's list.
class UndoFixtureListChange : public QUndoCommand
{
public:
    UndoFixtureListChange(const QString &text, Element *element, const QList<Fixture *> &oldFixtures,
                          const QList<Fixture *> &newFixtures);
    ~UndoFixtureListChange() override;

    void undo() override;
    void redo() override;

private:
    Element *m_element;
    QList<Fixture *> m_oldFixtures;
    QList<Fixture *> m_newFixtures;
    ElementListModel *m_document;
    QList<Fixture *> m_held;
};

#endif
