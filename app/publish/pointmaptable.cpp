/*
 * Turns points into variant maps, giving points whose coordinates have the same bits one
 * remembered map. A polygon goes vertex by vertex through the same lookup, so its maps are shared
 * as well.
 */
#include "pointmaptable.h"

#include <cstring>
#include <map>
#include <utility>

PointMapTable::Bits::Bits(const QPointF &point)
{
    const double px = point.x();
    const double py = point.y();
    std::memcpy(&x, &px, sizeof(x));
    std::memcpy(&y, &py, sizeof(y));
}

const QString &PointMapTable::xKey()
{
    static const QString key = QStringLiteral("x");
    return key;
}

const QString &PointMapTable::yKey()
{
    static const QString key = QStringLiteral("y");
    return key;
}

QVariantMap PointMapTable::pointMap(const QPointF &point)
{
    // Built as the sorted tree the map keeps, with its two keys in order, and handed over whole.
    std::map<QString, QVariant> map;
    map.emplace_hint(map.end(), xKey(), point.x());
    map.emplace_hint(map.end(), yKey(), point.y());
    return QVariantMap(std::move(map));
}

QVariant PointMapTable::map(const QPointF &point)
{
    // Cleared before the lookup, because clearing later would leave the reference below dangling.
    // This can happen halfway through list(): maps already appended stay valid, later repeats get
    // new ones.
    if (m_made.size() >= maxRemembered)
        m_made.clear();
    QVariant &made = m_made[Bits(point)];
    if (!made.isValid())
        made = QVariant(pointMap(point));
    return made;
}

QVariantList PointMapTable::list(const QPolygonF &polygon)
{
    QVariantList list;
    list.reserve(polygon.size());
    for (const QPointF &point : polygon)
        list.append(map(point));
    return list;
}
