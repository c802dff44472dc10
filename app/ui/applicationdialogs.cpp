#include "applicationdialogs.h"

#include "autoupdater.h"
#include "globalsettings.h"
#include "preferences.h"

namespace ApplicationDialogs {

QString lastExporterName(const GSettingsBase &settings)
{
    return settings
            .value(QStringLiteral("lastExporter"),
                   settings.value(QStringLiteral("exporerName"), QString()))
            .toString();
}

QVariantMap feedbackValues()
{
    return {{QStringLiteral("lastExporter"), lastExporterName(GlobalSettings())}};
}

QStringList feedbackExtraDataNames()
{
    return {QStringLiteral("exporter")};
}

void runPreferences()
{
    Preferences dialog(nullptr);
    dialog.exec();
}

void runUpdateCheck(AutoUpdater *updater)
{
    if (updater)
        updater->checkForUpdates();
}

} // namespace ApplicationDialogs
