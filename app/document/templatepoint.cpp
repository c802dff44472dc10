#include "templatepoint.h"

#include "publishednumber.h"

#include <grantlee/metatype.h>

// The engine's own lookup for the type: a plain name test, without meta-object introspection.
GRANTLEE_BEGIN_LOOKUP(TemplatePoint)
if (property == QLatin1String("x"))
    return object.x();
if (property == QLatin1String("y"))
    return object.y();
GRANTLEE_END_LOOKUP

QString TemplatePoint::x() const
{
    return PublishedNumber::text(m_x);
}

QString TemplatePoint::y() const
{
    return PublishedNumber::text(m_y);
}

void TemplatePoint::registerWithTemplates()
{
    Grantlee::registerMetaType<TemplatePoint>();
}
