#ifndef TRIANGLEF_H
#define TRIANGLEF_H

#include <QDebug>
#include <QLine>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QSize>

#include <utility>

// What differs between the double and the integer triangle: the edge and polygon types, the
// arithmetic of the doubled area, and the name in debug output.
template<typename Point>
struct TriangleTraits;

template<>
struct TriangleTraits<QPointF>
{
    using Line = QLineF;
    using Polygon = QPolygonF;
    using Area = double;
    static constexpr const char *name = "TriangleF";
};

template<>
struct TriangleTraits<QPoint>
{
    using Line = QLine;
    using Polygon = QPolygon;
    using Area = qint64;
    static constexpr const char *name = "Triangle";
};

// A triangle of three points, the unit of the Delaunay refinement. A plain value; the vertex order
// is kept as given, so equality and orientation depend on it. Equality is that of the points:
// fuzzy for doubles, exact for integers.
template<typename Point>
class BasicTriangle
{
public:
    using Line = typename TriangleTraits<Point>::Line;
    using Polygon = typename TriangleTraits<Point>::Polygon;
    using Area = typename TriangleTraits<Point>::Area;

    BasicTriangle() = default;
    BasicTriangle(const Point &a, const Point &b, const Point &c) : m_a(a), m_b(b), m_c(c) {}

    Point a() const { return m_a; }
    Point b() const { return m_b; }
    Point c() const { return m_c; }
    Point vertex(int index) const { return index == 0 ? m_a : index == 1 ? m_b : m_c; }

    // Signed: positive when a, b, c turn counter-clockwise in a y-up frame.
    double area() const { return double(doubledSignedArea()) * 0.5; }
    Area doubledSignedArea() const
    {
        return (Area(m_a.x()) * m_b.y() - Area(m_b.x()) * m_a.y())
               + (Area(m_b.x()) * m_c.y() - Area(m_c.x()) * m_b.y())
               + (Area(m_c.x()) * m_a.y() - Area(m_a.x()) * m_c.y());
    }
    bool isCounterClockwise() const { return doubledSignedArea() > 0; }
    // For integers "not above 0" is "below 1".
    void makeCounterClockwise()
    {
        if (!(doubledSignedArea() > 0))
            std::swap(m_b, m_c);
    }

    // The edge from vertex index to the next one, not normalised.
    Line edge(int index) const { return Line(vertex(index), vertex((index + 1) % 3)); }
    Point oppositeVertex(const Point &u, const Point &v) const
    {
        if (m_a != u && m_a != v)
            return m_a;
        const Point &other = (m_a == u) ? v : u;
        return m_b == other ? m_c : m_b;
    }

    // Rotation by a multiple of 90 degrees inside an image of the given size.
    void rotate(int angle, const QSize &imageSize)
    {
        const int normalized = (angle + 360) % 360;
        for (Point *p : {&m_a, &m_b, &m_c}) {
            const auto x = p->x();
            const auto y = p->y();
            if (normalized == 90)
                *p = Point(imageSize.height() - y, x);
            else if (normalized == 180)
                *p = Point(imageSize.width() - x, imageSize.height() - y);
            else if (normalized == 270)
                *p = Point(y, imageSize.width() - x);
        }
    }
    void translate(int dx, int dy)
    {
        const Point offset(dx, dy);
        m_a += offset;
        m_b += offset;
        m_c += offset;
    }
    Polygon toPolygon() const { return Polygon({m_a, m_b, m_c}); }

    bool operator==(const BasicTriangle &other) const
    {
        return m_a == other.m_a && m_b == other.m_b && m_c == other.m_c;
    }
    bool operator!=(const BasicTriangle &other) const { return !(*this == other); }

private:
    Point m_a;
    Point m_b;
    Point m_c;
};

using TriangleF = BasicTriangle<QPointF>;
using Triangle = BasicTriangle<QPoint>;

template<typename Point>
QDebug operator<<(QDebug debug, const BasicTriangle<Point> &triangle)
{
    debug.nospace() << TriangleTraits<Point>::name << "(" << triangle.a().x() << ","
                    << triangle.a().y() << ", " << triangle.b().x() << "," << triangle.b().y()
                    << ", " << triangle.c().x() << "," << triangle.c().y() << ")";
    return debug.space();
}

#endif
