#include "property.h"

#include <atomic>

namespace {

// Ids are never reused during a run; properties may be made on any thread.
std::atomic<qint32> nextPropertyId{0};

} // namespace

Property::Property(GProject *project)
    : m_project(project), m_id(nextPropertyId.fetch_add(1, std::memory_order_relaxed))
{
}

Property::~Property() = default;

bool Property::isComparable() const
{
    return true;
}

QString Property::text() const
{
    return QString();
}

bool Property::lessThan(const QString &key) const
{
    // QString's operator< compares UTF-16 code units, case-sensitively.
    return text() < key;
}
