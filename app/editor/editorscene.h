#ifndef EDITORSCENE_H
#define EDITORSCENE_H

#include <QGraphicsScene>

class QEvent;

// Base of the scenes the editor views show; the view tells it about resizes, the pointer and the
// zoom. Made without a parent; its owner deletes it.
class EditorScene : public QGraphicsScene
{
    Q_OBJECT

public:
    EditorScene();
    ~EditorScene() override;

    virtual void viewResized(const QSize &size);
    virtual void pointerEntered(QEvent *event);
    virtual void pointerLeft(QEvent *event);

public slots:
    virtual void scaleFactorChanged(float factor);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
};

#endif
