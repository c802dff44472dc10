#ifndef SHAPEEDITORSCENE_H
#define SHAPEEDITORSCENE_H

#include "editorscene.h"
#include "fixture.h"
#include "observer.h"
#include "shapehandle.h"

#include <QMetaType>

class CheckeredBackgroundRect;
class Element;
class QGraphicsPixmapItem;
class Shape;

// Shows one body's sprite image, y up with the origin at its bottom-left corner, over a
// checkerboard, and keeps the scene rectangle around image and shapes. Follows the body through
// its change notification; the body is not owned.
class ShapeEditorScene : public EditorScene, public Observer
{
    Q_OBJECT

public:
    ShapeEditorScene(Element *element, QObject *parent = nullptr);
    ~ShapeEditorScene() override;

    Element *element() const { return m_element; }
    QGraphicsPixmapItem *imageItem() const { return m_imageItem; }
    CheckeredBackgroundRect *background() const { return m_background; }

    void observableChanged(Observable *observable) override;

    virtual void handleActivated(ShapeHandle *handle);
    virtual void handleDeactivated(ShapeHandle *handle);

public slots:
    void updateImage();
    void updateSceneRect();

signals:
    void currentShapeChanged(Shape *shape);
    void currentFixtureChanged(Fixture *fixture);
    void shapeHandleActivated(ShapeHandle *handle);
    void shapeHandleDeactivated(ShapeHandle *handle);

private:
    Element *m_element;
    QGraphicsPixmapItem *m_imageItem = nullptr;
    CheckeredBackgroundRect *m_background = nullptr;
    // What the image item shows, so that notifications about the anchor point or the fixtures
    // leave a large sprite's pixmap alone.
    qint64 m_shownImageKey = 0;
    QString m_shownImageName;
};

Q_DECLARE_METATYPE(Fixture *)

#endif
