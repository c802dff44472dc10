#ifndef GCIRCLE_H
#define GCIRCLE_H

#include <QPointF>
#include <QRectF>

class QDataStream;

// A circle as a plain value: centre and radius in image pixels. Circle fixtures hold one.
class GCircle
{
public:
    GCircle() = default;
    GCircle(const QPointF &centre, double radius) : m_centre(centre), m_radius(radius) {}
    explicit GCircle(const QRectF &rect) : m_centre(rect.center()), m_radius(rect.width() / 2.0) {}

    QPointF center() const { return m_centre; }
    double radius() const { return m_radius; }
    void setCenter(const QPointF &centre) { m_centre = centre; }
    void setRadius(double radius) { m_radius = radius; }

    QRectF boundingRect() const;
    bool contains(const QPointF &point) const;

    // Radii compare exactly, centres with the fuzzy point comparison.
    bool operator==(const GCircle &other) const;
    bool operator!=(const GCircle &other) const { return !(*this == other); }

private:
    QPointF m_centre;
    double m_radius = 1.0;
};

QDataStream &operator<<(QDataStream &stream, const GCircle &circle);
QDataStream &operator>>(QDataStream &stream, GCircle &circle);

#endif
