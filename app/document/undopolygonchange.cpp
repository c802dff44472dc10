/*
 * Swaps a polygon fixture's points between two stored outlines and reports each swap through the
 * fixture's element.
 */
#include "undopolygonchange.h"

#include "element.h"
#include "elementlistmodel.h"
#include "fixturepolygon.h"

UndoPolygonChange::UndoPolygonChange(const QString &text, FixturePolygon *fixture, const QPolygonF &oldPolygon,
                                     const QPolygonF &newPolygon)
    : QUndoCommand(text)
    , m_fixture(fixture)
    , m_oldPolygon(oldPolygon)
    , m_newPolygon(newPolygon)
    , m_document(fixture->element()->model())
{
    // The model is looked up once and kept, so the destructor releases the fixture with the same
    // model that holds it.
    if (m_document)
        m_document->holdFixture(m_fixture);
}

UndoPolygonChange::~UndoPolygonChange()
{
    if (m_document)
        m_document->releaseFixture(m_fixture);
}

void UndoPolygonChange::undo()
{
    m_fixture->setPoints(m_oldPolygon);
    m_fixture->element()->changed();
}

void UndoPolygonChange::redo()
{
    m_fixture->setPoints(m_newPolygon);
    m_fixture->element()->changed();
}
