#ifndef GAPPLICATIONHOOKS_H
#define GAPPLICATIONHOOKS_H

#include <QDir>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

#include <functional>

class GUrlProvider;

// What the online services need of the application shell, which sits above them and so cannot
// be called directly: the shell installs its answers here at start-up. Until it does (and in
// tests) the defaults answer. Process-wide, used from the GUI thread.
struct GApplicationHooks
{
    // The user-interface language code (the translation manager's language).
    std::function<QString()> languageCode;
    // The exporter name of the project in the active document window; empty without one.
    std::function<QString()> activeExporterName;
    // The file of the current language when it exists ("a.de.html" for "a.html"), else the name.
    std::function<QString(const QString &fileName)> localizedFileName;
    std::function<QDir()> resourcesDir;
    // The short product id that names the statistics events ("vk").
    std::function<QString()> productId;
    std::function<bool()> trackingAvailable;
    std::function<QPixmap()> applicationIcon;
    // The application's one link catalogue.
    std::function<QSharedPointer<GUrlProvider>()> urlProvider;
    // Asks every document window to close (each may prompt to save) and then quits; false when
    // one refused.
    std::function<bool()> closeAllWindowsAndQuit;
    // Marks on the application that this run offers a crash report.
    std::function<void()> crashReportOffered;

    // The hooks in use; every empty hook answers with its default.
    static GApplicationHooks &instance();
    // Puts every hook back to its default.
    static void reset();

    QString currentLanguageCode() const;
    QString currentExporterName() const;
    QString localizedFile(const QString &fileName) const;
    QDir currentResourcesDir() const;
    QString currentProductId() const;
    bool isTrackingAvailable() const;
    QPixmap currentApplicationIcon() const;
    QSharedPointer<GUrlProvider> currentUrlProvider() const;
    bool closeWindowsAndQuit() const;
    void markCrashReportOffered() const;
};

#endif
