/*
 * Holds a polygon fixture's vertices, takes edits to them as undo commands and publishes polygons
 * through the body's export frame.
 */
#include "fixturepolygon.h"

#include "element.h"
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
    // An empty polygon counts as finite, since all_of is true for an empty range.
    return std::all_of(m_polygon.cbegin(), m_polygon.cend(),
                       [](const QPointF &point) { return std::isfinite(point.x()) && std::isfinite(point.y()); });
}

void FixturePolygon::changePoints(const QString &text, const QPolygonF &polygon)
{
    // Points are compared in order, so the same outline started at another vertex is a change.
    if (polygon == m_polygon)
        return;
    pushCommand(new UndoPolygonChange(text, this, m_polygon, polygon));
    setPoints(polygon);
}

QPolygonF FixturePolygon::exportPolygon(const QPointF &anchor, const QPolygonF &polygon) const
{
    // Maps the polygon passed in, not the stored m_polygon.
    return element()->exportFrame().polygon(polygon, anchor);
}
