#ifndef HANDLEPOSLISTENER_H
#define HANDLEPOSLISTENER_H

#include <QPointF>

class ShapeHandle;

// Told about the position of the handle being moved (the shape editor panel shows it) and about
// handles that go away, so that it drops its pointer to them.
class HandlePosListener
{
public:
    virtual void handlePositionChanged(const QPointF &position) = 0;
    virtual void shapeHandleDeactivated(ShapeHandle *handle) = 0;

protected:
    ~HandlePosListener() = default;
};

#endif
