/*
 * Shows a circle fixture as a disc with one handle for the radius. During an edit the disc's
 * position holds the centre and the handle's distance the radius; commit() writes both into the
 * fixture as one change, and updateFromFixture() copies them back.
 */
#include "shapecircle.h"

#include "fixturecircle.h"
#include "fixtureeditorscene.h"
#include "ggraphicsellipseitem.h"
#include "shapecirclehandle.h"

#include <QBrush>
#include <QPen>

ShapeCircle::ShapeCircle(FixtureEditorScene *scene, FixtureCircle *fixture)
    : Shape(scene)
    , m_fixture(fixture)
    , m_item(new GGraphicsEllipseItem(this))
{
    m_item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges);
    // The default pen, but one screen pixel wide at every zoom.
    QPen outline = m_item->pen();
    outline.setCosmetic(true);
    m_item->setPen(outline);
    if (scene)
        scene->addItem(m_item);
    const double r = fixture->radius();
    m_radiusHandle = new ShapeCircleHandle(this, r);
    // The rectangle lies around the item's own origin, so the item's position is the centre: a
    // radius of 20 gives (-20, -20, 40, 40).
    m_item->setRect(-r, -r, 2 * r, 2 * r);
    m_item->setPos(fixture->center());
    m_radiusHandle->setPos(r, 0);
}

ShapeCircle::~ShapeCircle()
{
    // Deleting the disc deletes the handle, its child, which must no longer refer to a shape that
    // is being destroyed.
    m_radiusHandle->setShape(nullptr);
    delete m_item;
}

void ShapeCircle::updateFromFixture()
{
    const double r = m_fixture->radius();
    m_item->setRect(-r, -r, 2 * r, 2 * r);
    m_item->setPos(m_fixture->center());
    m_radiusHandle->setPos(r, 0);
}

void ShapeCircle::commit(const QString &text)
{
    const double r = m_radiusHandle->radius();
    m_fixture->changeCircle(text, GCircle(m_item->pos(), r));
    updateSceneRect();
}

// A circle mirrored or turned about its own centre stays the same, so the flips and rotate() do
// nothing.
void ShapeCircle::flipHorizontally()
{
}

void ShapeCircle::flipVertically()
{
}

void ShapeCircle::rotate()
{
}

void ShapeCircle::handleReleased(ShapeHandle *)
{
    commit(QStringLiteral("resize circle"));
}

Fixture *ShapeCircle::fixture() const
{
    return m_fixture;
}

QList<ShapeHandle *> ShapeCircle::handleItems() const
{
    return {m_radiusHandle};
}

QGraphicsItem *ShapeCircle::graphicsItem() const
{
    return m_item;
}

void ShapeCircle::updateShape()
{
    Shape::updateShape();
    const bool active = isActive();
    m_item->setBrush(active ? QColor(255, 0, 0, 128) : QColor(128, 128, 128, 128));
    m_radiusHandle->setVisible(active);
    // Taken from the handle and not the fixture, so the disc follows a resize that is not
    // committed yet.
    const double r = m_radiusHandle->radius();
    m_item->setRect(-r, -r, 2 * r, 2 * r);
}
