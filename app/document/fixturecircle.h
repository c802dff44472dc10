#ifndef FIXTURECIRCLE_H
#define FIXTURECIRCLE_H

#include "fixture.h"
#include "gcircle.h"

// A circle fixture: centre and radius in image pixels. Owned by its body.
class FixtureCircle : public Fixture
{
public:
    explicit FixtureCircle(Element *element);
    ~FixtureCircle() override;

    void accept(ProjectVisitor &visitor) override;
    bool hasFiniteGeometry() const override;

    GCircle circle() const { return m_circle; }
    QPointF center() const { return m_circle.center(); }
    double radius() const { return m_circle.radius(); }
    void setCircle(const GCircle &circle) { m_circle = circle; }
    // One undo step named by text, pushed only when the circle really changes.
    void changeCircle(const QString &text, const GCircle &circle);

    // The centre in export coordinates relative to the fixture's export anchor.
    QPointF exportCenter() const;

private:
    GCircle m_circle;
};

#endif
