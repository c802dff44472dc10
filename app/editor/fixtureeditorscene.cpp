/*
 * Keeps one shape in the scene for each polygon or circle fixture of the edited element and turns
 * panel, mouse and keyboard actions into changes of those fixtures. Adding makes the fixture first
 * and its shape after it, while a rebuild starts from the element's fixture list and fits the
 * shapes to it. Presses, double clicks and context menus go to the graphics items first and reach
 * the current shape only when left unaccepted. Outline updates gather in a pending list that a
 * zero timer flushes, so whatever deletes shapes must empty that list as well.
 */
#include "fixtureeditorscene.h"

#include "anchorpoint.h"
#include "copiedshapes.h"
#include "element.h"
#include "exporter.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "shapecircle.h"
#include "shapehandle.h"
#include "shapepolygon.h"
#include "undofixturelistchange.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHash>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {
// New shapes land on whole pixels wherever the view's centre happens to lie, so a shape made on
// whole pixels stays on them.
QPointF wholePixels(const QPointF &point)
{
    // Halves round away from zero: (10.5, -2.5) becomes (11, -3).
    return QPointF(std::round(point.x()), std::round(point.y()));
}
} // namespace

FixtureEditorScene::FixtureEditorScene(Exporter *exporter, Element *element, QObject *parent)
    : ShapeEditorScene(element, parent)
    , m_anchorItem(new AnchorPoint(0, 0))
{
    addItem(m_anchorItem);
    // Far above the 0 and 100 that Shape::updateShape() gives the shapes' items, so the anchor
    // stays on top of them.
    m_anchorItem->setZValue(50000);
    m_anchorItem->setElement(element);
    rebuildShapes();
    setCurrentShape(nullptr);
    m_exporter = exporter;
    updateAnchorVisibility();
}

FixtureEditorScene::~FixtureEditorScene()
{
    // The shapes must go while the scene is still whole: QGraphicsScene's destructor deletes the
    // items left in it, and a shape deletes its own item, which would then be deleted twice.
    clearShapes();
}

void FixtureEditorScene::exporterChanged(Exporter *exporter)
{
    m_exporter = exporter;
    updateAnchorVisibility();
}

void FixtureEditorScene::updateAnchorVisibility()
{
    m_anchorItem->setVisible(m_exporter && m_exporter->anchorPointEnabled());
}

// Makes the shape the only active one; null deactivates them all. Both signals go out even when
// the shape was current already, so a repeated call serves as a refresh.
void FixtureEditorScene::setCurrentShape(Shape *shape)
{
    m_currentShape = shape;
    // The shape that stays current keeps its handles shown, and so their selection.
    for (Shape *each : std::as_const(m_shapes)) {
        if (each != shape)
            each->setActive(false);
    }
    if (shape) {
        shape->setActive(true);
        emit currentShapeChanged(shape);
        emit currentFixtureChanged(shape->fixture());
    } else {
        emit currentShapeChanged(nullptr);
        emit currentFixtureChanged(nullptr);
    }
}

void FixtureEditorScene::selectFirstFixture()
{
    setCurrentShape(m_shapes.isEmpty() ? nullptr : m_shapes.first());
}

void FixtureEditorScene::rotateMode(bool enabled)
{
    m_rotateFlag = enabled;
    // Setting the same shape again runs its updateShape() and repeats the signals, now with the
    // new flag in place.
    setCurrentShape(m_currentShape);
}

void FixtureEditorScene::appendShape(Shape *shape)
{
    // The order of this list counts: showsExactly() compares it index by index with the element's
    // fixtures.
    m_shapes.append(shape);
    connect(shape, &Shape::activated, this, &FixtureEditorScene::setCurrentShape);
}

void FixtureEditorScene::addShape(Shape *shape)
{
    appendShape(shape);
}

void FixtureEditorScene::addPolygon(const QPolygonF &polygon, bool centerOnView)
{
    auto *fixture = new FixturePolygon(element());
    element()->addFixtureUndoable(fixture);
    QPolygonF points = polygon;
    if (centerOnView)
        points.translate(wholePixels(viewCenter() - polygon.boundingRect().center()));
    // The offset is rounded, not the points, so the outline keeps its form. With the bounding box
    // centred on (20, 20) and the view on (100.3, 50.7), the offset (80.3, 30.7) becomes (80, 31).
    fixture->setPoints(points);
    auto *shape = new ShapePolygon(this, fixture);
    appendShape(shape);
    setCurrentShape(shape);
}

void FixtureEditorScene::addCircle()
{
    auto *fixture = new FixtureCircle(element());
    element()->addFixtureUndoable(fixture);
    fixture->setCircle(GCircle(wholePixels(viewCenter()), 20));
    auto *shape = new ShapeCircle(this, fixture);
    appendShape(shape);
    setCurrentShape(shape);
}

void FixtureEditorScene::copyCurrentFixture()
{
    // Without a current shape the buffer keeps what was copied before, and pasteFixture() can
    // still use it.
    if (!m_currentShape)
        return;
    QByteArray &buffer = copiedShapes();
    buffer.clear();
    ProjectFileWriter writer;
    writer.writeToData(buffer, m_currentShape->fixture());
}

void FixtureEditorScene::pasteFixture()
{
    // The reader puts the fixture straight into the element, so the undo step is made afterwards
    // from the lists before and after it.
    const QList<Fixture *> before = element()->fixtures();
    ProjectFileReader reader;
    if (!reader.readFixtureFromData(element(), copiedShapes()))
        return;
    const QList<Fixture *> after = element()->fixtures();
    // Data that was read but added nothing leaves no empty undo step.
    if (after == before)
        return;
    element()->pushCommand(new UndoFixtureListChange(QStringLiteral("add fixture"), element(), before, after));
    rebuildShapes();
    if (!m_shapes.isEmpty())
        setCurrentShape(m_shapes.last());
}

void FixtureEditorScene::deleteCurrentShape()
{
    if (!m_currentShape)
        return;
    // Noted before setCurrentShape() moves m_currentShape on to another shape.
    Fixture *fixture = m_currentShape->fixture();
    Shape *next = nullptr;
    // Searches from the end for the shape that becomes current next: of A, B and C, deleting C
    // selects B and deleting A selects C. A lone shape leaves none current.
    for (int i = int(m_shapes.size()) - 1; i >= 0; --i) {
        if (m_shapes.at(i) != m_currentShape) {
            next = m_shapes.at(i);
            break;
        }
    }
    setCurrentShape(next);
    element()->deleteFixture(fixture);
}

void FixtureEditorScene::deleteSelection()
{
    auto *polygon = qobject_cast<ShapePolygon *>(m_currentShape);
    if (!polygon)
        return;
    // Without a selected vertex to delete, the whole polygon goes instead.
    if (!polygon->deleteSelectedVertices())
        deleteCurrentShape();
}

void FixtureEditorScene::flipHorizontally()
{
    if (m_currentShape)
        m_currentShape->flipHorizontally();
}

void FixtureEditorScene::flipVertically()
{
    if (m_currentShape)
        m_currentShape->flipVertically();
}

// Leaves m_currentShape as it is, so a caller that goes on using the scene must reset it first, as
// rebuildShapes() does.
void FixtureEditorScene::clearShapes()
{
    // The list would otherwise hold deleted shapes when a flush that is already queued runs.
    m_pendingUpdates.clear();
    // One update of the whole scene, so the views do not collect the area of every item that
    // goes away: with thousands of vertex handles that collecting costs more than the repaint.
    if (!m_shapes.isEmpty())
        update();
    // The member list is emptied before the shapes are deleted, so a call back into the scene from
    // a dying shape finds none of them in it.
    const QList<Shape *> old = m_shapes;
    m_shapes.clear();
    qDeleteAll(old);
}

// Works in three passes: note the current fixture and the selected vertices, fit the shapes to the
// element's fixtures, then restore both. Fixtures noted in the first pass serve only as keys to
// compare, so one that has left the element simply matches nothing.
void FixtureEditorScene::rebuildShapes()
{
    Fixture *remembered = nullptr;
    if (m_currentShape) {
        remembered = m_currentShape->fixture();
        m_currentShape = nullptr;
    }
    // The user keeps working on the same vertices after an edit, an undo or a redo. A vertex is
    // found again where it stood: an undone deletion or insertion shifts the indexes of the others.
    struct Selected
    {
        QPointF position;
        int index;
    };
    QHash<Fixture *, QList<Selected>> selection;
    QHash<Fixture *, qsizetype> vertexCounts;
    for (Shape *shape : std::as_const(m_shapes)) {
        const QList<ShapeHandle *> handles = shape->handleItems();
        vertexCounts.insert(shape->fixture(), handles.size());
        for (int i = 0; i < handles.size(); ++i) {
            if (handles.at(i)->isSelected())
                selection[shape->fixture()].append({handles.at(i)->pos(), i});
        }
    }

    const QList<Fixture *> fixtures = element()->fixtures();
    if (showsExactly(fixtures)) {
        // The same fixtures: the shapes follow them in place.
        for (Shape *shape : std::as_const(m_shapes))
            shape->updateFromFixture();
    } else {
        clearShapes();
        m_shapes.reserve(fixtures.size());
        for (Fixture *fixture : fixtures) {
            // A fixture of neither kind gets no shape. The counts then differ in showsExactly(),
            // and every rebuild makes the shapes anew.
            Shape *shape = nullptr;
            if (auto *polygon = dynamic_cast<FixturePolygon *>(fixture))
                shape = new ShapePolygon(this, polygon);
            else if (auto *circle = dynamic_cast<FixtureCircle *>(fixture))
                shape = new ShapeCircle(this, circle);
            if (shape)
                appendShape(shape);
        }
    }

    Shape *noted = nullptr;
    for (Shape *shape : std::as_const(m_shapes)) {
        if (shape->fixture() == remembered)
            noted = shape;
    }
    updateSceneRect();
    // This comes before the selection is restored because activating a shape shows its handles,
    // and Qt does not select a hidden item.
    setCurrentShape(noted);
    for (Shape *shape : std::as_const(m_shapes)) {
        const QList<ShapeHandle *> handles = shape->handleItems();
        // With as many vertices as before each vertex kept its index, though an undone move or
        // flip put it elsewhere; otherwise the index says only which of equal points it was.
        const bool sameCount = vertexCounts.value(shape->fixture(), -1) == handles.size();
        for (const Selected &selected : selection.value(shape->fixture())) {
            int found = sameCount ? selected.index : -1;
            // If vertex 1 of five is deleted, a vertex selected at index 3 is found by its
            // position at index 2. If equal points stand at 1 and 4, index 4 wins, being one step
            // from 3 instead of two. A vertex that is gone leaves found at -1 and loses its
            // selection.
            for (int i = 0; !sameCount && i < handles.size(); ++i) {
                if (handles.at(i)->pos() == selected.position
                    && (found < 0 || std::abs(i - selected.index) < std::abs(found - selected.index)))
                    found = i;
            }
            if (found >= 0 && found < handles.size())
                handles.at(found)->setSelected(true);
        }
    }
}

// The order matters too: the same fixtures in another order give false.
bool FixtureEditorScene::showsExactly(const QList<Fixture *> &fixtures) const
{
    if (fixtures.size() != m_shapes.size())
        return false;
    for (int i = 0; i < fixtures.size(); ++i) {
        if (m_shapes.at(i)->fixture() != fixtures.at(i))
            return false;
    }
    return true;
}

void FixtureEditorScene::scheduleShapeUpdate(Shape *shape)
{
    if (!m_pendingUpdates.contains(shape))
        m_pendingUpdates.append(shape);
    // One flush serves every update scheduled before it runs; outlines are never recomputed
    // inside a handle move.
    if (!m_flushPending) {
        m_flushPending = true;
        // With the scene as context object, the call is dropped if the scene is destroyed before
        // the timer fires.
        QTimer::singleShot(0, this, &FixtureEditorScene::runPendingUpdates);
    }
}

void FixtureEditorScene::runPendingUpdates()
{
    // The flag and the list are reset before the updates run, so an update that schedules another
    // gets a new flush instead of being lost.
    m_flushPending = false;
    const QList<Shape *> pending = m_pendingUpdates;
    m_pendingUpdates.clear();
    for (Shape *shape : pending)
        shape->updateShape();
}

// With several views the first one counts; without a view it is the scene's origin.
QPointF FixtureEditorScene::viewCenter() const
{
    const QList<QGraphicsView *> all = views();
    if (all.isEmpty())
        return QPointF(0, 0);
    QGraphicsView *view = all.first();
    return view->mapToScene(view->rect().center());
}

void FixtureEditorScene::handleActivated(ShapeHandle *handle)
{
    emit shapeHandleActivated(handle);
}

void FixtureEditorScene::handleDeactivated(ShapeHandle *handle)
{
    emit shapeHandleDeactivated(handle);
}

void FixtureEditorScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    ShapeEditorScene::contextMenuEvent(event);
    if (!event->isAccepted() && m_currentShape)
        m_currentShape->sceneContextMenu(event);
}

void FixtureEditorScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    ShapeEditorScene::mousePressEvent(event);
    if (!event->isAccepted() && m_currentShape)
        m_currentShape->sceneMousePressed(event);
}

void FixtureEditorScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    ShapeEditorScene::mouseMoveEvent(event);
}

void FixtureEditorScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    ShapeEditorScene::mouseDoubleClickEvent(event);
    if (!event->isAccepted() && m_currentShape)
        m_currentShape->sceneMouseDoubleClicked(event);
}

void FixtureEditorScene::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left: step = QPointF(-1, 0); break;
    case Qt::Key_Right: step = QPointF(1, 0); break;
    // Up raises y because ShapeEditor shows this scene with the y axis pointing up.
    case Qt::Key_Up: step = QPointF(0, 1); break;
    case Qt::Key_Down: step = QPointF(0, -1); break;
    default: return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        step *= 10;
    QList<QPair<Shape *, ShapeHandle *>> moved;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        item->moveBy(step.x(), step.y());
        // The tag in data(0) is what permits the static_cast below. Other selected items are moved
        // but take no part in the commit.
        if (item->data(0).toString() != QLatin1String("ShapeHandle"))
            continue;
        auto *handle = static_cast<ShapeHandle *>(item);
        Shape *shape = handle->ownerShape();
        if (!shape)
            continue;
        bool known = false;
        for (const auto &entry : std::as_const(moved))
            known = known || entry.first == shape;
        // Each shape is listed once, with its first handle, so moving five vertices of one polygon
        // calls handleReleased() once and not five times.
        if (!known)
            moved.append({shape, handle});
    }
    for (const auto &entry : std::as_const(moved))
        entry.first->handleReleased(entry.second);
    event->accept();
}
