#ifndef APPLICATIONDIALOGS_H
#define APPLICATIONDIALOGS_H

#include "missingspriteresolver.h"

#include <QStringList>
#include <QVariantMap>

class GSettingsBase;
class QWidget;

// What the application's feedback, preferences and update-check commands do, apart from the
// application object, so that each step can be run and checked on its own.
namespace ApplicationDialogs {

// The exporter last chosen in any window: "lastExporter", else the older "exporerName".
QString lastExporterName(const GSettingsBase &settings);
// The values the feedback dialog sends along, and the names of the extra data it mentions.
QVariantMap feedbackValues();
QStringList feedbackExtraDataNames();

// The critical box that names an exporter definition that could not be loaded; the graphical
// application's reporter for ExporterRegistry.
void showExporterLoadError(const QString &message);
// Runs the feedback dialog modally over `parent` (may be null) with the values above.
void runFeedback(QWidget *parent);
// Runs the preferences dialog modally, without parent, and destroys it.
void runPreferences();
// The missing-sprite questions as the user meets them: modal list dialogs and the folder dialog.
MissingSpriteResolver::Choosers missingSpriteChoosers();

} // namespace ApplicationDialogs

#endif
