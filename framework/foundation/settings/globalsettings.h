// The settings object of the application's own keys.
#ifndef GLOBALSETTINGS_H
#define GLOBALSETTINGS_H

#include "gsettings.h"

// Settings object for the application's own keys (exporter folder, last file names, grid
// colours, tracer values); same store and operations as GSettings, kept apart by type only.
class GlobalSettings : public GSettings
{
public:
    GlobalSettings() = default;

    // The user's exporter folder; empty when none is chosen.
    QString customExporterPath() const;
};

#endif
