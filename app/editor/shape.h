#ifndef SHAPE_H
#define SHAPE_H

#include <QList>
#include <QObject>

class Fixture;
class FixtureEditorScene;
class QGraphicsItem;
class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneMouseEvent;
class ShapeHandle;

// The editor's representation of one fixture in the fixture editor scene: one graphics item and
// its handles, edited freely and written into the fixture as one undo step per edit. The scene
// creates and deletes shapes; a shape owns its graphics item, which owns the handles.
class Shape : public QObject
{
    Q_OBJECT

public:
    explicit Shape(FixtureEditorScene *scene);
    ~Shape() override;

    FixtureEditorScene *scene() const { return m_scene; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void updateSceneRect();

    virtual void updateFromFixture() = 0;
    virtual void commit(const QString &text) = 0;
    virtual void flipHorizontally() = 0;
    virtual void flipVertically() = 0;
    virtual void rotate() = 0;
    virtual void handlePressed(ShapeHandle *handle);
    virtual void handleReleased(ShapeHandle *handle);
    virtual void handleActivated(ShapeHandle *handle);
    virtual void handleDeactivated(ShapeHandle *handle);
    virtual void requestRemoveHandle(ShapeHandle *handle, QGraphicsSceneMouseEvent *event);
    virtual Fixture *fixture() const = 0;
    virtual QGraphicsItem *graphicsItem() const = 0;
    // The shape's handles in vertex order; the scene keeps their selection across a rebuild.
    virtual QList<ShapeHandle *> handleItems() const = 0;
    virtual void itemMousePressed(QGraphicsSceneMouseEvent *event);
    virtual void itemMouseReleased(QGraphicsSceneMouseEvent *event);
    virtual void itemMouseMoved(QGraphicsSceneMouseEvent *event);
    virtual void itemMouseDoubleClicked(QGraphicsSceneMouseEvent *event);
    virtual void itemContextMenu(QGraphicsSceneContextMenuEvent *event);
    virtual void handleContextMenu(ShapeHandle *handle, QGraphicsSceneContextMenuEvent *event);
    virtual void sceneContextMenu(QGraphicsSceneContextMenuEvent *event);
    virtual void sceneMouseDoubleClicked(QGraphicsSceneMouseEvent *event);
    virtual void sceneMousePressed(QGraphicsSceneMouseEvent *event);

public slots:
    virtual void updateShape();
    void scheduleUpdateShape();

signals:
    void activated(Shape *shape);
    void shapeActivated(Shape *shape);

private:
    FixtureEditorScene *m_scene;
    bool m_active = false;
};

#endif
