#include "editorscene.h"

#include <QGraphicsSceneDragDropEvent>

EditorScene::EditorScene() = default;

EditorScene::~EditorScene() = default;

void EditorScene::viewResized(const QSize &)
{
}

void EditorScene::pointerEntered(QEvent *)
{
}

void EditorScene::pointerLeft(QEvent *)
{
}

void EditorScene::scaleFactorChanged(float)
{
}

void EditorScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    QGraphicsScene::dragEnterEvent(event);
    // Files dragged over the view are for the widgets around it.
    event->ignore();
}
