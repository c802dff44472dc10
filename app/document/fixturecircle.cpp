/*
 * Holds a circle fixture's geometry, takes edits to it as undo commands and publishes its centre
 * through the body's export frame.
 */
#include "fixturecircle.h"

#include "element.h"
#include "projectvisitor.h"
#include "undocirclechange.h"

#include <cmath>

FixtureCircle::FixtureCircle(Element *element)
    : Fixture(element)
{
    // The same first values for every fixture of the kind: shared, not built for each one.
    static const QVariantHash initial{{QStringLiteral("type"), QStringLiteral("CIRCLE")}};
    // Fills the store directly, so creating a fixture adds no undo step.
    setValues(initial);
}

FixtureCircle::~FixtureCircle() = default;

void FixtureCircle::accept(ProjectVisitor &visitor)
{
    visitor.visitCircle(this);
}

bool FixtureCircle::hasFiniteGeometry() const
{
    const QPointF centre = m_circle.center();
    return std::isfinite(centre.x()) && std::isfinite(centre.y()) && std::isfinite(m_circle.radius());
}

void FixtureCircle::changeCircle(const QString &text, const GCircle &circle)
{
    if (circle == m_circle)
        return;
    // The command needs the old circle, so it is created before setCircle overwrites m_circle.
    pushCommand(new UndoCircleChange(text, this, m_circle, circle));
    setCircle(circle);
}

QPointF FixtureCircle::exportCenter() const
{
    return element()->exportFrame().circleCenter(m_circle.center());
}
