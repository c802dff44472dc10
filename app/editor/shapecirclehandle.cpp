/*
 * Reads the radius as the handle's distance from its parent's origin, so a handle at (12, 16)
 * gives 20.
 */
#include "shapecirclehandle.h"

#include "handleposlistener.h"

#include <QLineF>

ShapeCircleHandle::ShapeCircleHandle(Shape *circle, double radius)
    : ShapeHandle(circle, radius, 0.0)
{
    setToolTip(QStringLiteral("r=%1").arg(radius));
}

// Leaves the position as it is and only reports the radius, in the tooltip and to the listener.
void ShapeCircleHandle::snapPosition(QPointF &position)
{
    const double r = QLineF(QPointF(), position).length();
    setToolTip(QStringLiteral("r=%1").arg(r));
    if (listener())
        listener()->handlePositionChanged(QPointF(r, 0.0));
}

double ShapeCircleHandle::radius() const
{
    return QLineF(QPointF(), pos()).length();
}
