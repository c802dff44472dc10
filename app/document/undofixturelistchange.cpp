/*
 * Swaps a body's whole fixture list for the stored old or new one, then reports the change through
 * the body. Both lists' fixtures are held for as long as the command lives.
 */
#include "undofixturelistchange.h"

#include "element.h"
#include "elementlistmodel.h"

UndoFixtureListChange::UndoFixtureListChange(const QString &text, Element *element,
                                             const QList<Fixture *> &oldFixtures,
                                             const QList<Fixture *> &newFixtures)
    : QUndoCommand(text)
    , m_element(element)
    , m_oldFixtures(oldFixtures)
    , m_newFixtures(newFixtures)
    , m_document(element->model())
{
    // A fixture in both lists gets one hold: old [a, b] and new [a, b, c] make three holds, not
    // five.
    for (Fixture *fixture : oldFixtures + newFixtures) {
        if (!m_held.contains(fixture))
            m_held.append(fixture);
    }
    if (m_document) {
        for (Fixture *fixture : std::as_const(m_held))
            m_document->holdFixture(fixture);
    }
}

UndoFixtureListChange::~UndoFixtureListChange()
{
    if (m_document) {
        for (Fixture *fixture : std::as_const(m_held))
            m_document->releaseFixture(fixture);
    }
}

void UndoFixtureListChange::undo()
{
    m_element->setFixtures(m_oldFixtures);
    m_element->changed();
}

void UndoFixtureListChange::redo()
{
    m_element->setFixtures(m_newFixtures);
    m_element->changed();
}
