#include "applicationresources.h"
#include "autoupdater.h"
#include "commandline.h"
#include "crashhandler.h"
#include "dependencyregistry.h"
#include "filework.h"
#include "gopenrequestserver.h"
#include "glogserver.h"
#include "gurlprovider.h"
#include "heapsettings.h"
#include "metrics.h"
#include "ostrelapplication.h"
#include "prepareapplicationenvironment.h"
#include "quitsignals.h"
#include "urlprovider.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

// Decided on the raw bytes, before any application object exists.
bool wantsGraphicalMode(int argc, char *argv[])
{
    bool graphical = argc < 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gui") == 0 || std::strncmp(argv[i], "-psn", 4) == 0)
            graphical = true;
        if (std::strcmp(argv[i], "--tracing") == 0)
            GLogServer::setGlobalLevelMask(0x7FFFFFFF);
    }
    return graphical;
}

int runConsole(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The same store as the graphical application's settings.
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    const QStringList arguments = QCoreApplication::arguments();

    if (arguments.contains(QLatin1String("--flushsettings"))
        || arguments.contains(QLatin1String("--flush-settings"))) {
        QTextStream err(stderr);
        return flushSettings(err);
    }

    const int process = arguments.indexOf(QLatin1String("--process"), 1);
    if (process >= 0 && process + 1 < arguments.size())
        return runProcessCommand(arguments.at(process + 1));

    printUsage();
    return 10;
}

// The application object reaches the crash handler, the statistics, the update check and the
// link catalogue through its service hooks; the updater and the catalogue exist only while the
// application object does.
void connectApplicationServices(std::unique_ptr<AutoUpdater> &updater,
                                QSharedPointer<GUrlProvider> &links)
{
    GApplication::Services &services = GApplication::services();
    services.installCrashHandler = installCrashHandler;
    services.trackStart = Metrics::trackStart;
    services.trackFirstStart = Metrics::trackFirstStart;
    services.startStatisticsNetwork = [] {
        if (Metrics *metrics = Metrics::instance())
            metrics->startNetwork();
    };
    services.checkForUpdatesSilently = [&updater] {
        if (updater)
            updater->checkForUpdatesSilently();
    };
    services.checkForUpdates = [&updater] {
        if (updater)
            updater->checkForUpdates();
    };
    services.helpLink = [&links](GApplication::HelpLink link) {
        if (!links)
            return QUrl();
        switch (link) {
        case GApplication::HelpLink::Documentation:
            return links->documentationUrl();
        case GApplication::HelpLink::Tutorials:
            return links->tutorialsUrl(false, QString());
        case GApplication::HelpLink::LicenseAgreement:
            return links->licenseAgreementUrl();
        case GApplication::HelpLink::Acknowledgements:
            return links->acknowledgementsUrl();
        }
        return QUrl();
    };
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // Past the file-size limit a write fails and the write road reports it, keeping the earlier
    // file and the editor's edits; the signal's default would end the program mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    letClosedOutputsFail();
    HeapSettings::keepFreedMemoryForReuse();
    prepareApplicationEnvironment();
    DependencyRegistry::registerGlobalConstructor<GUrlProvider, UrlProvider, QString>(
        QStringLiteral("GApplication::UrlProvider"));
    initApplicationResources();

    if (!wantsGraphicalMode(argc, argv))
        return runConsole(argc, argv);
    if (handOpenRequestsToRunningInstance(QStringLiteral(OSTREL_APPLICATION_NAME), argc, argv))
        return 0;

    std::unique_ptr<AutoUpdater> updater;
    QSharedPointer<GUrlProvider> links;
    connectApplicationServices(updater, links);
    OstrelApplication application(argc, argv);
    updater = std::make_unique<AutoUpdater>();
    links = DependencyRegistry::instance()->create<GUrlProvider, QString>(
        QStringLiteral("GApplication::UrlProvider"), QCoreApplication::applicationName());
    const int result = application.exec();
    // What a window let go of when it went (a write, the removal of what a publish staged) ends
    // before the process does; no window is left to freeze.
    FileWork::waitForDone();
    GApplication::services() = GApplication::Services();
    links.reset();
    updater.reset();
    return result;
}
