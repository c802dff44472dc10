#include "templatepoint.h"

#include "publishednumber.h"

QString TemplatePoint::x() const
{
    return PublishedNumber::text(m_x);
}

QString TemplatePoint::y() const
{
    return PublishedNumber::text(m_y);
}
