#include "fixturepolygon.h"

#include "element.h"
#include "exporter.h"
#include "polygonhelpers.h"
#include "projectvisitor.h"
#include "undopolygonchange.h"

#include <algorithm>
#include <cmath>

FixturePolygon::FixturePolygon(Element *element)
    : Fixture(element)
{
    // The same first values for every fixture of the kind: shared, not built for each one.
    static const QVariantHash initial{{QStringLiteral("type"), QStringLiteral("POLYGON")}};
    setValues(initial);
}

FixturePolygon::~FixturePolygon() = default;

void FixturePolygon::accept(ProjectVisitor &visitor)
{
    visitor.visitPolygon(this);
}

bool FixturePolygon::hasFiniteGeometry() const
{
    return std::all_of(m_polygon.cbegin(), m_polygon.cend(),
                       [](const QPointF &point) { return std::isfinite(point.x()) && std::isfinite(point.y()); });
}

void FixturePolygon::changePoints(const QString &text, const QPolygonF &polygon)
{
    if (polygon == m_polygon)
        return;
    pushCommand(new UndoPolygonChange(text, this, m_polygon, polygon));
    setPoints(polygon);
}

QPolygonF FixturePolygon::exportPolygon(const QPointF &anchor, const QPolygonF &polygon) const
{
    QPolygonF mapped;
    mapped.reserve(polygon.size());
    for (const QPointF &point : polygon)
        mapped.append(element()->toExportCoordinates(point));
    const Exporter *current = exporter();
    if (current && current->polygonOrientation() == 2)
        mapped = ensureCounterClockwise(mapped);
    else
        mapped = ensureClockwise(mapped);
    mapped.translate(-anchor);
    return mapped;
}
