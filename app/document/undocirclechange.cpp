/*
 * Switches a fixture between two stored circles and reports each switch through the fixture's
 * body. The fixture must already belong to a body when the command is made.
 */
#include "undocirclechange.h"

#include "element.h"
#include "elementlistmodel.h"
#include "fixturecircle.h"

UndoCircleChange::UndoCircleChange(const QString &text, FixtureCircle *fixture, const GCircle &oldCircle,
                                   const GCircle &newCircle)
    : QUndoCommand(text)
    , m_fixture(fixture)
    , m_oldCircle(oldCircle)
    , m_newCircle(newCircle)
    , m_document(fixture->element()->model())
{
    // The model is looked up once, so the release goes to the same document that took the hold.
    if (m_document)
        m_document->holdFixture(m_fixture);
}

UndoCircleChange::~UndoCircleChange()
{
    if (m_document)
        m_document->releaseFixture(m_fixture);
}

void UndoCircleChange::undo()
{
    m_fixture->setCircle(m_oldCircle);
    m_fixture->element()->changed();
}

void UndoCircleChange::redo()
{
    m_fixture->setCircle(m_newCircle);
    m_fixture->element()->changed();
}
