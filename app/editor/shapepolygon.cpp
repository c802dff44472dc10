/*
 * Keeps three things in step: the vertex handles, the drawn outline and the points of the fixture.
 * Edits change the handles first; commit then rebuilds the outline from them and hands its polygon
 * to the fixture under a descriptive text. The other way round, updateFromFixture takes the stored
 * points over into handles and outline. Handles are children of the outline item, so their
 * positions equal scene positions only while that item stands at the origin, which applyItemOffset
 * restores before geometry is read or changed.
 */
#include "shapepolygon.h"

#include "contextmenurunner.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "ggraphicspolygonitem.h"
#include "shapehandle.h"

#include <QAction>
#include <QBrush>
#include <QPen>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>

#include <cmath>

namespace {
// A polygon edit never leaves fewer vertices than this in the document.
constexpr int MinimumVertices = 3;
} // namespace

ShapePolygon::ShapePolygon(FixtureEditorScene *scene, FixturePolygon *fixture)
    : Shape(scene)
    , m_fixture(fixture)
    , m_item(new GGraphicsPolygonItem(this))
{
    m_item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsFocusable
                     | QGraphicsItem::ItemSendsGeometryChanges);
    // The default pen, but one screen pixel wide at every zoom.
    QPen outline = m_item->pen();
    outline.setCosmetic(true);
    m_item->setPen(outline);
    if (scene)
        scene->addItem(m_item);
    // A queued connection copies its arguments, so the pointer type has to be registered.
    qRegisterMetaType<ShapeHandle *>();
    // Queued because the request comes from a mouse event of the very handle that is to be
    // deleted; the deletion has to wait until that event is over.
    connect(this, &ShapePolygon::scheduleRemoveHandle, this, &ShapePolygon::removeHandle, Qt::QueuedConnection);
    m_deleteVertexAction = new QAction(tr("&Delete vertex"), this);
    connect(m_deleteVertexAction, &QAction::triggered, this, &ShapePolygon::deleteHandleWithMenu);
    m_addVertexAction = new QAction(tr("&Add vertex"), this);
    connect(m_addVertexAction, &QAction::triggered, this, &ShapePolygon::addPoint);
    updateFromFixture();
}

ShapePolygon::~ShapePolygon()
{
    // The handles are children of the item and die with it. Detached first, they cannot call back
    // into this half-destroyed shape.
    for (ShapeHandle *handle : std::as_const(m_handles))
        handle->setShape(nullptr);
    delete m_item;
}

void ShapePolygon::updateFromFixture()
{
    const QPolygonF points = m_fixture->points();
    // With an equal count the handles are reused, so selection and listeners survive; placeAt
    // takes the stored coordinates over without rounding them.
    if (m_handles.size() == points.size()) {
        for (int i = 0; i < points.size(); ++i)
            m_handles.at(i)->placeAt(points.at(i));
    } else {
        for (ShapeHandle *handle : std::as_const(m_handles)) {
            handle->setShape(nullptr);
            delete handle;
        }
        m_handles.clear();
        m_handles.reserve(points.size());
        for (const QPointF &point : points)
            m_handles.append(new ShapeHandle(this, point.x(), point.y()));
    }
    m_item->setPolygon(points);
}

QPolygonF ShapePolygon::handlePolygon() const
{
    QPolygonF polygon;
    polygon.reserve(m_handles.size());
    for (const ShapeHandle *handle : m_handles)
        polygon.append(handle->pos());
    return polygon;
}

void ShapePolygon::commit(const QString &text)
{
    applyItemOffset();
    // With too few vertices the fixture keeps its old points, although the handles and outline
    // have already changed.
    if (m_handles.size() < MinimumVertices)
        return;
    m_fixture->changePoints(text, m_item->polygon());
    updateSceneRect();
}

void ShapePolygon::applyItemOffset()
{
    const QPointF offset = m_item->pos();
    // Without an offset the vertices stay as they are: a press and release on the outline must
    // not snap vertices that were never moved.
    if (!offset.isNull()) {
        // Dragging the outline moves only the parent item, so its offset is folded into each
        // vertex here. setPos rounds to whole units: a vertex at (10, 20) with offset (3.4, -2.6)
        // ends at (13, 17).
        for (ShapeHandle *handle : std::as_const(m_handles))
            handle->setPos(handle->pos() + offset);
        // Reset so that the next commit does not add the same offset again.
        m_item->setPos(0, 0);
    }
    m_item->setPolygon(handlePolygon());
}

// Finds the edge closest to a point and gives the index at which a new vertex would split it. Edge
// i runs from vertex i - 1 to vertex i, and edge 0 closes the polygon from the last vertex to the
// first. Without a match the index is -1 and the distance 1000000.
double ShapePolygon::nearestEdge(const QPointF &point, int &index)
{
    applyItemOffset();
    index = -1;
    if (m_handles.isEmpty())
        return 1000000;
    const float px = float(point.x());
    const float py = float(point.y());
    QPointF previous = m_handles.last()->pos();
    float best = 10000000.0f;
    for (int i = 0; i < m_handles.size(); ++i) {
        const QPointF current = m_handles.at(i)->pos();
        const float prevX = float(previous.x());
        const float prevY = float(previous.y());
        const float dx = float(current.x()) - prevX;
        const float dy = float(current.y()) - prevY;
        // The position of the point's projection along the edge, 0 at its start and 1 at its end.
        // For an edge from (0, 0) to (10, 0) and the point (4, 3), t is 0.4 and the distance 3.
        // Two equal neighbouring vertices give 0/0, a NaN that fails the test below, so that edge
        // is skipped.
        const float t = ((px - prevX) * dx + (py - prevY) * dy) / (dx * dx + dy * dy);
        if (t > 0.0f && t < 1.0f) {
            const float d = std::hypot(prevX + t * dx - px, prevY + t * dy - py);
            if (best > d) {
                index = i;
                best = d;
            }
        }
        previous = current;
    }
    return index < 0 ? 1000000 : double(best);
}

void ShapePolygon::insertVertexAt(const QPointF &point)
{
    // The search also clears the outline's offset; otherwise commit would shift the new vertex
    // along with the old ones. A point that projects onto no edge, such as one beyond a corner,
    // adds nothing.
    int index = -1;
    nearestEdge(point, index);
    if (index < 0)
        return;
    insertVertex(point, index);
}

void ShapePolygon::insertVertex(const QPointF &point, int index)
{
    index = qBound(0, index, int(m_handles.size()));
    auto *handle = new ShapeHandle(this, point.x(), point.y());
    // Handles show only on the active shape, and a new one starts out visible.
    handle->setVisible(isActive());
    m_handles.insert(index, handle);
    commit(QStringLiteral("add vertex"));
}

void ShapePolygon::addPoint()
{
    insertVertexAt(m_menuPosition);
}

void ShapePolygon::removeHandle(ShapeHandle *handle)
{
    // The handle may have gone already (a selection delete before this queued call ran).
    if (m_handles.size() <= MinimumVertices || !m_handles.contains(handle))
        return;
    m_handles.removeAll(handle);
    handle->setShape(nullptr);
    delete handle;
    commit(QStringLiteral("delete vertex"));
}

void ShapePolygon::deleteHandleWithMenu()
{
    removeHandle(m_menuHandle);
    m_menuHandle = nullptr;
}

bool ShapePolygon::deleteSelectedVertices()
{
    int selected = 0;
    for (const ShapeHandle *handle : std::as_const(m_handles)) {
        if (handle->isSelected())
            ++selected;
    }
    // All or nothing: with five vertices and three selected, two would remain, so none is deleted.
    if (m_handles.size() - selected < MinimumVertices)
        return false;
    // Runs backwards so that a removal does not shift the indices still to be visited.
    for (int i = int(m_handles.size()) - 1; i >= 0; --i) {
        ShapeHandle *handle = m_handles.at(i);
        if (!handle->isSelected())
            continue;
        m_handles.removeAt(i);
        // Detached first, or deleting the selected handle could report back to the shape.
        handle->setShape(nullptr);
        delete handle;
    }
    commit(QStringLiteral("delete vertices"));
    return true;
}

// Reflects each vertex about the middle of the outline's bounding rectangle, computing 2c - p for
// a centre c. With c at 20, x 10 becomes 30 and x 30 becomes 10. The vertices keep their list
// order, so the winding direction reverses.
void ShapePolygon::mirror(bool horizontal, const QString &text)
{
    applyItemOffset();
    const QRectF r = m_item->boundingRect();
    const float c = horizontal ? float(r.x() + r.width() * 0.5) : float(r.y() + r.height() * 0.5);
    const float m = 2.0f * c;
    QPolygonF mirrored;
    mirrored.reserve(m_handles.size());
    for (ShapeHandle *handle : std::as_const(m_handles)) {
        const QPointF p = handle->pos();
        handle->setPos(horizontal ? QPointF(m - p.x(), p.y()) : QPointF(p.x(), m - p.y()));
        // Read back from the handle, because setPos may have rounded the position.
        mirrored.append(handle->pos());
    }
    m_item->setPolygon(mirrored);
    commit(text);
}

void ShapePolygon::flipHorizontally()
{
    mirror(true, QStringLiteral("flip horizontally"));
}

void ShapePolygon::flipVertically()
{
    mirror(false, QStringLiteral("flip vertically"));
}

void ShapePolygon::rotate()
{
    commit(QStringLiteral("rotate"));
}

void ShapePolygon::handleReleased(ShapeHandle *)
{
    // Also reached after a click that moved nothing; commit then passes on the points unchanged.
    commit(QStringLiteral("move vertex"));
}

void ShapePolygon::requestRemoveHandle(ShapeHandle *handle, QGraphicsSceneMouseEvent *)
{
    emit scheduleRemoveHandle(handle);
}

Fixture *ShapePolygon::fixture() const
{
    return m_fixture;
}

QList<ShapeHandle *> ShapePolygon::handleItems() const
{
    return m_handles;
}

QGraphicsItem *ShapePolygon::graphicsItem() const
{
    return m_item;
}

void ShapePolygon::itemMousePressed(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier)
        insertVertexAt(event->scenePos());
}

void ShapePolygon::itemMouseDoubleClicked(QGraphicsSceneMouseEvent *event)
{
    insertVertexAt(event->scenePos());
}

void ShapePolygon::handleContextMenu(ShapeHandle *handle, QGraphicsSceneContextMenuEvent *event)
{
    // Set only while the menu runs: the action's signal carries no handle, so deleteHandleWithMenu
    // reads it from here.
    m_menuHandle = handle;
    QMenu menu;
    menu.addAction(m_deleteVertexAction);
    runContextMenu(menu, event->screenPos());
    m_menuHandle = nullptr;
    event->accept();
}

void ShapePolygon::sceneContextMenu(QGraphicsSceneContextMenuEvent *event)
{
    // Remembered for addPoint, since the action's signal carries no position.
    m_menuPosition = event->scenePos();
    QMenu menu;
    menu.addAction(m_addVertexAction);
    runContextMenu(menu, event->screenPos());
}

void ShapePolygon::updateShape()
{
    Shape::updateShape();
    const bool active = isActive();
    for (ShapeHandle *handle : std::as_const(m_handles))
        handle->setVisible(active);
    // Redrawn from the handles, so the outline follows a vertex during its drag, before anything
    // is committed.
    m_item->setPolygon(handlePolygon());
    m_item->setBrush(active ? QColor(255, 0, 0, 128) : QColor(128, 128, 128, 128));
}
