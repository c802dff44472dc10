#include "globalsettings.h"

QString GlobalSettings::customExporterPath() const
{
    return value(QStringLiteral("customExporterPath"), QString()).toString();
}
