#ifndef FIXTUREPOLYGON_H
#define FIXTUREPOLYGON_H

#include "fixture.h"

#include <QPolygonF>

// A polygon fixture: vertices in image pixels, y up, in drawing order. Owned by its body.
class FixturePolygon : public Fixture
{
public:
    explicit FixturePolygon(Element *element);
    ~FixturePolygon() override;

    void accept(ProjectVisitor &visitor) override;
    bool hasFiniteGeometry() const override;

    QPolygonF points() const { return m_polygon; }
    void setPoints(const QPolygonF &polygon) { m_polygon = polygon; }
    // One undo step named by text, pushed only when the polygon really changes.
    void changePoints(const QString &text, const QPolygonF &polygon);

    // The polygon in export coordinates, in the exporter's orientation, relative to anchor.
    QPolygonF exportPolygon(const QPointF &anchor, const QPolygonF &polygon) const;

private:
    QPolygonF m_polygon;
};

#endif
