/*
 * Computes areas, edges and opposite corners of three stored points and moves those points in
 * place, with the sign of the area, the edge numbering and equality all depending on the vertex
 * order.
 */
#include "trianglef.h"

#include <QDebug>

QPointF TriangleF::vertex(int index) const
{
    switch (index) {
    case 0:
        return m_a;
    case 1:
        return m_b;
    default:
        return m_c;
    }
}

double TriangleF::doubledSignedArea() const
{
    return (m_a.x() * m_b.y() - m_b.x() * m_a.y()) + (m_b.x() * m_c.y() - m_c.x() * m_b.y())
           + (m_c.x() * m_a.y() - m_a.x() * m_c.y());
}

void TriangleF::makeCounterClockwise()
{
    // The negated test also swaps when the area is zero or NaN; for a zero area the swap leaves it
    // zero.
    if (!(doubledSignedArea() > 0.0))
        std::swap(m_b, m_c);
}

QLineF TriangleF::edge(int index) const
{
    return QLineF(vertex(index), vertex((index + 1) % 3));
}

QPointF TriangleF::oppositeVertex(const QPointF &u, const QPointF &v) const
{
    if (m_a != u && m_a != v)
        return m_a;
    // Assumes u and v are two distinct corners: with m_a equal to v, the other end is u, and
    // whichever of m_b and m_c is not u is returned.
    const QPointF &other = (m_a == u) ? v : u;
    return m_b == other ? m_c : m_b;
}

void TriangleF::rotate(int angle, const QSize &imageSize)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    // Brings angles from -360 upwards into 0 to 359, so -90 becomes 270. Results other than 90,
    // 180 and 270 leave the points alone.
    const int normalized = (angle + 360) % 360;
    auto map = [&](QPointF &p) {
        const double x = p.x();
        const double y = p.y();
        switch (normalized) {
        case 90:
            p = QPointF(height - y, x);
            break;
        case 180:
            p = QPointF(width - x, height - y);
            break;
        case 270:
            p = QPointF(y, width - x);
            break;
        default:
            break;
        }
    };
    map(m_a);
    map(m_b);
    map(m_c);
}

void TriangleF::translate(int dx, int dy)
{
    const QPointF offset(dx, dy);
    m_a += offset;
    m_b += offset;
    m_c += offset;
}

QPolygonF TriangleF::toPolygon() const
{
    return QPolygonF({m_a, m_b, m_c});
}

bool TriangleF::operator==(const TriangleF &other) const
{
    return m_a == other.m_a && m_b == other.m_b && m_c == other.m_c;
}

QDebug operator<<(QDebug debug, const TriangleF &triangle)
{
    debug.nospace() << "TriangleF(" << triangle.a().x() << "," << triangle.a().y() << ", "
                    << triangle.b().x() << "," << triangle.b().y() << ", " << triangle.c().x()
                    << "," << triangle.c().y() << ")";
    return debug.space();
}
