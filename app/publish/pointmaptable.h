#ifndef POINTMAPTABLE_H
#define POINTMAPTABLE_H

#include <QHash>
#include <QPointF>
#include <QPolygonF>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The point maps ({"x": double, "y": double}) of one publish, made by whoever builds or reads
// back its template data. Pieces are made of their outline's vertices, and traced sprites of one
// sheet meet the same pixel positions again and again, so a point met again, bit for bit the
// same, gets the map made for it the first time: one shared, unchangeable map instead of another
// copy of the same two numbers. The table forgets what it has seen once it holds maxRemembered
// points, so that outlines without repeated points cost it only a bounded amount.
class PointMapTable
{
public:
    // A map of its own for the point, shared with no other.
    static QVariantMap pointMap(const QPointF &point);
    // The keys of every point map made here: static text that each map refers to without a copy.
    static const QString &xKey();
    static const QString &yKey();

    QVariant map(const QPointF &point);
    QVariantList list(const QPolygonF &polygon);

private:
    // A point by the bits of its coordinates: 0 and -0 print differently, so they are
    // different points here.
    struct Bits
    {
        quint64 x;
        quint64 y;

        explicit Bits(const QPointF &point);
        bool operator==(const Bits &other) const { return x == other.x && y == other.y; }
    };
    friend size_t qHash(const Bits &point, size_t seed) { return qHashMulti(seed, point.x, point.y); }

    static constexpr qsizetype maxRemembered = 1 << 14;
    QHash<Bits, QVariant> m_made;
};

#endif
