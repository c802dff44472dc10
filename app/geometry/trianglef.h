#ifndef TRIANGLEF_H
#define TRIANGLEF_H

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QSize>

class QDebug;

// A triangle of three double-precision points, the unit of the Delaunay refinement. A plain value;
// the vertex order is kept as given, so equality and orientation depend on it.
class TriangleF
{
public:
    TriangleF() = default;
    TriangleF(const QPointF &a, const QPointF &b, const QPointF &c) : m_a(a), m_b(b), m_c(c) {}

    QPointF a() const { return m_a; }
    QPointF b() const { return m_b; }
    QPointF c() const { return m_c; }
    QPointF vertex(int index) const;

    // Signed: positive when a, b, c turn counter-clockwise in a y-up frame.
    double area() const { return doubledSignedArea() * 0.5; }
    double doubledSignedArea() const;
    bool isCounterClockwise() const { return doubledSignedArea() > 0.0; }
    void makeCounterClockwise();

    // The edge from vertex index to the next one, not normalised.
    QLineF edge(int index) const;
    QPointF oppositeVertex(const QPointF &u, const QPointF &v) const;

    // Rotation by a multiple of 90 degrees inside an image of the given size.
    void rotate(int angle, const QSize &imageSize);
    void translate(int dx, int dy);
    QPolygonF toPolygon() const;

    bool operator==(const TriangleF &other) const;
    bool operator!=(const TriangleF &other) const { return !(*this == other); }

private:
    QPointF m_a;
    QPointF m_b;
    QPointF m_c;
};

QDebug operator<<(QDebug debug, const TriangleF &triangle);

#endif
