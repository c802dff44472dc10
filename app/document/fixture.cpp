/*
 * Connects a shape to its body: changes, undo commands and exporter lookups all go through the
 * element given at construction, which must outlive every such call.
 */
#include "fixture.h"

#include "element.h"
#include "exporter.h"

Fixture::Fixture(Element *element)
    : m_element(element)
{
}

Fixture::~Fixture() = default;

void Fixture::notifyChanged()
{
    m_element->changed();
}

void Fixture::pushCommand(QUndoCommand *command)
{
    m_element->pushCommand(command);
}

QVariant Fixture::defaultValue(const QString &key) const
{
    const Exporter *current = exporter();
    // Without an exporter, a key that is not stored reads as an invalid QVariant.
    return current ? current->fixtureParameterDefault(key) : QVariant();
}

Exporter *Fixture::exporter() const
{
    return m_element->exporter();
}

QPointF Fixture::exportAnchorPoint() const
{
    return m_element->exportFrame().fixtureOrigin();
}
