/*
 * Turns body geometry into the coordinates an exporter publishes. toExport maps a single point and
 * the other methods build on it: fixtureOrigin picks the reference point, which circleCenter
 * subtracts itself and polygon receives from its caller.
 */
#include "exportframe.h"

#include "exporter.h"
#include "polygonhelpers.h"

ExportFrame::ExportFrame(const Exporter *exporter, const QSize &size, const QPointF &anchorPointAbs)
    : m_exporter(exporter)
    , m_size(size)
    , m_anchorPointAbs(anchorPointAbs)
{
}

QPointF ExportFrame::toExport(const QPointF &point) const
{
    // With a height of 100, y 30 becomes 70, and a second call turns 70 back into 30.
    if (m_exporter && m_exporter->yAxisDirection() == 1)
        return QPointF(point.x(), double(m_size.height()) - point.y());
    return point;
}

QPointF ExportFrame::fixtureOrigin() const
{
    if (!m_exporter)
        return m_anchorPointAbs;
    if (m_exporter->originType() == 1) {
        const QPointF origin = m_exporter->originRel();
        return toExport(QPointF(m_size.width() * origin.x(), m_size.height() * origin.y()));
    }
    return toExport(m_anchorPointAbs);
}

QPolygonF ExportFrame::polygon(const QPolygonF &points, const QPointF &origin) const
{
    QPolygonF mapped;
    mapped.reserve(points.size());
    for (const QPointF &point : points)
        mapped.append(toExport(point));
    // Mirroring the y axis reverses the winding, so the orientation is set only after the points
    // are mapped. The shift that follows does not alter it.
    if (m_exporter && m_exporter->polygonOrientation() == 2)
        mapped = ensureCounterClockwise(mapped);
    else
        mapped = ensureClockwise(mapped);
    mapped.translate(-origin);
    return mapped;
}

QPointF ExportFrame::circleCenter(const QPointF &center) const
{
    return toExport(center) - fixtureOrigin();
}

QPointF ExportFrame::anchorPointRel() const
{
    const QPointF point = anchorPointAbs();
    return QPointF(point.x() / double(m_size.width()), point.y() / double(m_size.height()));
}
