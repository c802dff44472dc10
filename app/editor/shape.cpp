/*
 * Holds what the shapes of all fixture kinds share: the active state, the stacking order and the
 * forwarding of handle events to the scene. Pressing the item emits shapeActivated, which the
 * constructor ties to the scene's setCurrentShape(), and releasing it commits through the
 * subclass. The remaining hooks are empty or pass on to another hook, for subclasses to override.
 */
#include "shape.h"

#include "fixtureeditorscene.h"

#include <QGraphicsItem>

Shape::Shape(FixtureEditorScene *scene)
    : m_scene(scene)
{
    if (m_scene)
        connect(this, &Shape::shapeActivated, m_scene, &FixtureEditorScene::setCurrentShape);
}

Shape::~Shape() = default;

// Does not deactivate the other shapes; the scene's setCurrentShape() does that. updateShape()
// runs even if the state is unchanged.
void Shape::setActive(bool active)
{
    m_active = active;
    updateShape();
}

void Shape::updateSceneRect()
{
    if (m_scene)
        m_scene->updateSceneRect();
}

void Shape::handlePressed(ShapeHandle *)
{
}

void Shape::handleReleased(ShapeHandle *)
{
}

void Shape::handleActivated(ShapeHandle *handle)
{
    if (m_scene)
        m_scene->handleActivated(handle);
}

void Shape::handleDeactivated(ShapeHandle *handle)
{
    if (m_scene)
        m_scene->handleDeactivated(handle);
}

void Shape::requestRemoveHandle(ShapeHandle *, QGraphicsSceneMouseEvent *)
{
}

void Shape::itemMousePressed(QGraphicsSceneMouseEvent *)
{
    emit shapeActivated(this);
}

void Shape::itemMouseReleased(QGraphicsSceneMouseEvent *)
{
    commit(QStringLiteral("move shape"));
}

void Shape::itemMouseMoved(QGraphicsSceneMouseEvent *)
{
}

void Shape::itemMouseDoubleClicked(QGraphicsSceneMouseEvent *)
{
}

void Shape::itemContextMenu(QGraphicsSceneContextMenuEvent *)
{
}

void Shape::handleContextMenu(ShapeHandle *, QGraphicsSceneContextMenuEvent *)
{
}

void Shape::sceneContextMenu(QGraphicsSceneContextMenuEvent *)
{
}

void Shape::sceneMouseDoubleClicked(QGraphicsSceneMouseEvent *event)
{
    itemMouseDoubleClicked(event);
}

void Shape::sceneMousePressed(QGraphicsSceneMouseEvent *event)
{
    itemMousePressed(event);
}

void Shape::updateShape()
{
    // The active shape lies above its neighbours, so it is drawn over them and gets the mouse
    // first where they overlap.
    if (QGraphicsItem *item = graphicsItem())
        item->setZValue(m_active ? 100 : 0);
}

void Shape::scheduleUpdateShape()
{
    if (m_scene)
        m_scene->scheduleShapeUpdate(this);
}
