// The settings object of the application's own keys.
#include "globalsettings.h"

QString GlobalSettings::customExporterPath() const
{
    return value(QStringLiteral("customExporterPath"), QString()).toString();
}
