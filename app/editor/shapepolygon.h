#ifndef SHAPEPOLYGON_H
#define SHAPEPOLYGON_H

#include "shape.h"
#include "shapehandle.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

class FixturePolygon;
class GGraphicsPolygonItem;
class QAction;

// The shape of one polygon fixture: a filled outline with one handle per vertex. Implements every
// polygon edit (move, add, delete and select vertices, mirror), each one undo step.
class ShapePolygon : public Shape
{
    Q_OBJECT

public:
    ShapePolygon(FixtureEditorScene *scene, FixturePolygon *fixture);
    ~ShapePolygon() override;

    void updateFromFixture() override;
    void commit(const QString &text) override;
    void flipHorizontally() override;
    void flipVertically() override;
    void rotate() override;
    void handleReleased(ShapeHandle *handle) override;
    void requestRemoveHandle(ShapeHandle *handle, QGraphicsSceneMouseEvent *event) override;
    Fixture *fixture() const override;
    QGraphicsItem *graphicsItem() const override;
    QList<ShapeHandle *> handleItems() const override;
    void itemMousePressed(QGraphicsSceneMouseEvent *event) override;
    void itemMouseDoubleClicked(QGraphicsSceneMouseEvent *event) override;
    void handleContextMenu(ShapeHandle *handle, QGraphicsSceneContextMenuEvent *event) override;
    void sceneContextMenu(QGraphicsSceneContextMenuEvent *event) override;
    void updateShape() override;

    void applyItemOffset();
    // Distance from point to the nearest edge whose perpendicular foot lies strictly inside it;
    // index is the position a vertex on that edge takes, or -1 when no edge qualifies.
    double nearestEdge(const QPointF &point, int &index);
    void insertVertexAt(const QPointF &point);
    void insertVertex(const QPointF &point, int index);
    // Removes the selected vertices in one step; false, with nothing removed, when fewer than 3
    // would remain (the caller deletes the whole fixture then).
    bool deleteSelectedVertices();

    const QList<ShapeHandle *> &handles() const { return m_handles; }
    QAction *deleteVertexAction() const { return m_deleteVertexAction; }
    QAction *addVertexAction() const { return m_addVertexAction; }

public slots:
    void addPoint();
    void removeHandle(ShapeHandle *handle);
    void deleteHandleWithMenu();

signals:
    void scheduleRemoveHandle(ShapeHandle *handle);

private:
    QPolygonF handlePolygon() const;
    void mirror(bool horizontal, const QString &text);

    FixturePolygon *m_fixture;
    GGraphicsPolygonItem *m_item;
    QList<ShapeHandle *> m_handles;
    QAction *m_deleteVertexAction;
    QAction *m_addVertexAction;
    ShapeHandle *m_menuHandle = nullptr;
    QPointF m_menuPosition;
};

#endif
