#pragma once

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

// Sends one mouse event to a scene as a view would, with the left button's press position.
inline void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &pos, const QPointF &down,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setScreenPos(pos.toPoint());
    event.setButtonDownScenePos(Qt::LeftButton, down);
    event.setButtonDownScreenPos(Qt::LeftButton, down.toPoint());
    event.setButton(button);
    event.setButtons(buttons);
    QCoreApplication::sendEvent(&scene, &event);
}
