/*
 * Answers each question of the online services with the installed hook or, where that hook is
 * empty, with a default. The choice is made anew at each call, so a hook installed late takes
 * effect at once. The default link catalogue is the one answer kept between calls.
 */
#include "gapplicationhooks.h"

#include "dependencyregistry.h"
#include "gsettings.h"
#include "gurlprovider.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

namespace {

const QString urlProviderKey = QStringLiteral("GApplication::UrlProvider");

QString defaultLanguageCode()
{
    const QString stored = GSettings().uiLanguage();
    if (!stored.isEmpty())
        return stored;
    const QString code = QLocale::languageToCode(QLocale().language());
    // A language without a code and the C locale, whose code is "C", both become "en", so the
    // result is never empty.
    return code.isEmpty() || code == QLatin1String("C") ? QStringLiteral("en") : code;
}

QString defaultLocalizedFileName(const QString &fileName, const QString &language)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int separator = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder: in "/docs.d/readme" the dot is at 5 and the
    // slash at 7, so the name stays as it is. With neither, both are -1 and it stays too.
    if (dot <= separator || language.isEmpty())
        return fileName;
    const QString localized = fileName.left(dot) + QLatin1Char('.') + language + fileName.mid(dot);
    return QFileInfo::exists(localized) ? localized : fileName;
}

QDir defaultResourcesDir()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../resources");
    // The canonical path is empty when the folder does not exist; the cleaned path then still
    // resolves the "..".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
}

bool defaultCloseAllWindowsAndQuit()
{
    QApplication::closeAllWindows();
    // A window that refused to close is still visible, and one is enough to keep the application
    // running.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            return false;
    }
    QCoreApplication::quit();
    return true;
}

} // namespace

GApplicationHooks &GApplicationHooks::instance()
{
    static GApplicationHooks hooks;
    return hooks;
}

void GApplicationHooks::reset()
{
    // Assigns over the one object, so references from instance() stay valid and see the defaults.
    instance() = GApplicationHooks();
}

QString GApplicationHooks::currentLanguageCode() const
{
    return languageCode ? languageCode() : defaultLanguageCode();
}

QString GApplicationHooks::currentExporterName() const
{
    return activeExporterName ? activeExporterName() : QString();
}

QString GApplicationHooks::localizedFile(const QString &fileName) const
{
    return localizedFileName ? localizedFileName(fileName)
                             : defaultLocalizedFileName(fileName, currentLanguageCode());
}

QDir GApplicationHooks::currentResourcesDir() const
{
    return resourcesDir ? resourcesDir() : defaultResourcesDir();
}

QString GApplicationHooks::currentProductId() const
{
    return productId ? productId() : QString();
}

bool GApplicationHooks::isTrackingAvailable() const
{
    return trackingAvailable ? trackingAvailable() : true;
}

QPixmap GApplicationHooks::currentApplicationIcon() const
{
    return applicationIcon ? applicationIcon() : QPixmap(QStringLiteral(":/full@2x.png"));
}

QSharedPointer<GUrlProvider> GApplicationHooks::currentUrlProvider() const
{
    if (urlProvider)
        return urlProvider();
    // Made on first use and kept for the process, even across reset(). The application name must
    // be set before then, as a later change is not picked up; a null result is tried again at the
    // next call.
    static QSharedPointer<GUrlProvider> provider;
    if (!provider) {
        provider = DependencyRegistry::instance()->create<GUrlProvider, QString>(
                urlProviderKey, QCoreApplication::applicationName());
    }
    return provider;
}

bool GApplicationHooks::closeWindowsAndQuit() const
{
    return closeAllWindowsAndQuit ? closeAllWindowsAndQuit() : defaultCloseAllWindowsAndQuit();
}

void GApplicationHooks::markCrashReportOffered() const
{
    if (crashReportOffered)
        crashReportOffered();
}
