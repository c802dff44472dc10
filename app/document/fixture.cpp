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
    return current ? current->fixtureParameterDefault(key) : QVariant();
}

Exporter *Fixture::exporter() const
{
    return m_element->exporter();
}

QPointF Fixture::exportAnchorPoint() const
{
    const Exporter *current = exporter();
    if (!current)
        return m_element->anchorPointAbs();
    QPointF point;
    if (current->originType() == 1) {
        const QSize size = m_element->size();
        const QPointF origin = current->originRel();
        point = QPointF(size.width() * origin.x(), size.height() * origin.y());
    } else {
        point = m_element->anchorPointAbs();
    }
    return m_element->toExportCoordinates(point);
}
