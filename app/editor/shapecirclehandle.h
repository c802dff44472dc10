#ifndef SHAPECIRCLEHANDLE_H
#define SHAPECIRCLEHANDLE_H

#include "shapehandle.h"

// The radius handle of a circle shape: its distance from the centre (its parent's origin) is the
// radius; it is never snapped. A child of the circle's disc item.
class ShapeCircleHandle : public ShapeHandle
{
public:
    ShapeCircleHandle(Shape *circle, double radius);

    void snapPosition(QPointF &position) override;
    double radius() const;
};

#endif
