#ifndef SHAPECIRCLE_H
#define SHAPECIRCLE_H

#include "shape.h"

class FixtureCircle;
class GGraphicsEllipseItem;
class ShapeCircleHandle;

// The shape of one circle fixture: a disc whose position is the centre and one radius handle.
// Neither centre nor radius is snapped.
class ShapeCircle : public Shape
{
    Q_OBJECT

public:
    ShapeCircle(FixtureEditorScene *scene, FixtureCircle *fixture);
    ~ShapeCircle() override;

    void updateFromFixture() override;
    void commit(const QString &text) override;
    void flipHorizontally() override;
    void flipVertically() override;
    void rotate() override;
    void handleReleased(ShapeHandle *handle) override;
    Fixture *fixture() const override;
    QGraphicsItem *graphicsItem() const override;
    QList<ShapeHandle *> handleItems() const override;
    void updateShape() override;

    ShapeCircleHandle *radiusHandle() const { return m_radiusHandle; }

private:
    FixtureCircle *m_fixture;
    GGraphicsEllipseItem *m_item;
    ShapeCircleHandle *m_radiusHandle;
};

#endif
