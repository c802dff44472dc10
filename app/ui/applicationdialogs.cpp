/*
 * Runs the application's modal dialogs as free functions: each dialog lives on the stack for one
 * exec() and is gone when the function returns. The feedback values are read from the settings at
 * each call, and the missing-sprite questions are handed out as callbacks for the resolver to run.
 */
#include "applicationdialogs.h"

#include "feedbackdialog.h"
#include "gfiledialog.h"
#include "glistdialog.h"
#include "globalsettings.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ApplicationDialogs {

QString lastExporterName(const GSettingsBase &settings)
{
    // The inner lookup is the default of the outer one, so "lastExporter" wins and the result is
    // empty when neither key is stored. The older key must keep its spelling, or values saved
    // under it are no longer found.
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

void showExporterLoadError(const QString &message)
{
    QMessageBox::critical(nullptr, QCoreApplication::translate("ExporterRegistry", "Error"), message,
                          QMessageBox::Ok);
}

void runFeedback(QWidget *parent)
{
    FeedbackDialog dialog(parent, feedbackValues(), feedbackExtraDataNames());
    dialog.exec();
}

void runPreferences()
{
    Preferences dialog(nullptr);
    dialog.exec();
}

MissingSpriteResolver::Choosers missingSpriteChoosers()
{
    MissingSpriteResolver::Choosers choosers;
    choosers.runDialog = [](GListDialog &dialog) { return dialog.exec(); };
    choosers.chooseFolder = [](QWidget *parent, const QString &caption, const QString &dir) {
        return GFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
    };
    return choosers;
}

} // namespace ApplicationDialogs
