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

QVariantMap PointMapTable::pointMap(const QPointF &point)
{
    // Built as the sorted tree the map keeps, with its two keys in order, and handed over whole;
    // the keys are static text that every point map refers to without a copy.
    std::map<QString, QVariant> map;
    map.emplace_hint(map.end(), QStringLiteral("x"), point.x());
    map.emplace_hint(map.end(), QStringLiteral("y"), point.y());
    return QVariantMap(std::move(map));
}

QVariant PointMapTable::map(const QPointF &point)
{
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
