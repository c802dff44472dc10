#ifndef FIXTUREEDITORSCENE_H
#define FIXTUREEDITORSCENE_H

#include "shapeeditorscene.h"

#include <QList>
#include <QPolygonF>

class AnchorPoint;
class Exporter;
class Fixture;

// The scene in which the fixtures and the anchor point of one body are edited: one shape per
// fixture, a current shape, the operations behind the editor panel's buttons, keyboard moves and
// the routing of unclaimed mouse events to the current shape. It keeps no geometry of its own;
// every edit is an undo step on the body. It creates and deletes its shapes.
class FixtureEditorScene : public ShapeEditorScene
{
    Q_OBJECT

public:
    FixtureEditorScene(Exporter *exporter, Element *element, QObject *parent = nullptr);
    ~FixtureEditorScene() override;

    void exporterChanged(Exporter *exporter);
    Exporter *exporter() const { return m_exporter; }

    void addPolygon(const QPolygonF &polygon, bool centerOnView);
    void addCircle();
    void copyCurrentFixture();
    void pasteFixture();
    void deleteCurrentShape();
    void deleteSelection();
    void flipHorizontally();
    void flipVertically();
    void addShape(Shape *shape);

    void rebuildShapes();
    void scheduleShapeUpdate(Shape *shape);
    QPointF viewCenter() const;

    Shape *currentShape() const { return m_currentShape; }
    const QList<Shape *> &shapes() const { return m_shapes; }
    AnchorPoint *anchorItem() const { return m_anchorItem; }
    bool rotateFlag() const { return m_rotateFlag; }

    void handleActivated(ShapeHandle *handle) override;
    void handleDeactivated(ShapeHandle *handle) override;

public slots:
    void setCurrentShape(Shape *shape);
    void selectFirstFixture();
    void rotateMode(bool enabled);
    void runPendingUpdates();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void appendShape(Shape *shape);
    void clearShapes();
    bool showsExactly(const QList<Fixture *> &fixtures) const;
    void updateAnchorVisibility();

    AnchorPoint *m_anchorItem;
    Exporter *m_exporter = nullptr;
    QList<Shape *> m_shapes;
    QList<Shape *> m_pendingUpdates;
    Shape *m_currentShape = nullptr;
    bool m_rotateFlag = false;
    bool m_flushPending = false;
};

#endif
