#ifndef EXPORTFRAME_H
#define EXPORTFRAME_H

#include <QPointF>
#include <QPolygonF>
#include <QSize>

class Exporter;

// The coordinates a body's geometry is published in: the y axis turned where the exporter's points
// down, and a fixture's points relative to the exporter's origin. A small value made from what the
// body holds (its size and anchor point), so that the body and a copy of its values publish by the
// same rule. Without an exporter nothing is turned and the origin is the anchor point.
class ExportFrame
{
public:
    ExportFrame(const Exporter *exporter, const QSize &size, const QPointF &anchorPointAbs);

    // Its own inverse.
    QPointF toExport(const QPointF &point) const;
    // The point a fixture's published geometry is taken relative to.
    QPointF fixtureOrigin() const;
    // The polygon in export coordinates, in the exporter's orientation, relative to origin.
    QPolygonF polygon(const QPolygonF &points, const QPointF &origin) const;
    // A circle's centre in export coordinates, relative to the fixture's origin.
    QPointF circleCenter(const QPointF &center) const;
    QPointF anchorPointAbs() const { return toExport(m_anchorPointAbs); }
    // The exported anchor point as a fraction of the size.
    QPointF anchorPointRel() const;

private:
    const Exporter *m_exporter;
    QSize m_size;
    QPointF m_anchorPointAbs;
};

#endif
