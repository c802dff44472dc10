/*
 * Sets up the state shared by the graphical program in the constructor and takes part of it down
 * in the destructor. The constructor ends by asking for a delayed launch; launchAsync then loads
 * the exporters before it opens any file, and starts the single-shot network timer last. Quitting
 * sets a flag and stops that timer, so that no network task starts afterwards.
 */
#include "ostrelapplication.h"

#include "applicationdialogs.h"

#include "error.h"
#include "exporterregistry.h"
#include "gdocumenttyperegistry.h"
#include "globalsettings.h"
#include "gsvgiconengine.h"
#include "copiedshapes.h"
#include "mainwindow.h"
#include "metrics.h"
#include "onlinebuildsettings.h"
#include "panelstylesheets.h"

#include <QMessageBox>

namespace {

const char *const productName = "Ostrel";

} // namespace

OstrelApplication::OstrelApplication(int &argc, char **argv)
    : GApplication(argc, argv, productName, OSTREL_ORGANIZATION_NAME, QStringLiteral("vk"), false)
{
    // Every window's shape editor copies into and pastes from this one buffer.
    setCopiedShapesBuffer(&m_copiedShapes);
    setupStyle(this);
    GSvgIconEngine::setAccentColor("#1b601d");
    GDocumentTypeRegistry::instance()->registerType(
        QStringLiteral("Ostrel.SpriteSheet"), QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"),
        QStringLiteral("document.ico"), true, true, true, MainWindow::staticMetaObject);
    connect(this, &QCoreApplication::aboutToQuit, this, &OstrelApplication::quitting);
    m_networkTimer.setSingleShot(true);
    connect(&m_networkTimer, &QTimer::timeout, this, &OstrelApplication::launchAsyncNetworkTasks);
    Metrics::createInstance(OnlineBuildSettings::statisticsAccount());
    ExporterRegistry::setErrorReporter(&ApplicationDialogs::showExporterLoadError);
    delayedLaunchAsync();
}

// Members are destroyed after this body, so the shared pointer to m_copiedShapes is cleared while
// the buffer still exists.
OstrelApplication::~OstrelApplication()
{
    Metrics::destroyInstance();
    ExporterRegistry::setErrorReporter(nullptr);
    setCopiedShapesBuffer(nullptr);
}


QString OstrelApplication::activeExporterName() const
{
    const QString active = GApplication::activeExporterName();
    if (!active.isEmpty())
        return active;
    return GlobalSettings().value(QStringLiteral("lastExporter")).toString();
}

void OstrelApplication::launchAsync()
{
    GApplication::launchAsync();
    if (isQuitting())
        return;
    // Without exporters the program does not go on: the error is shown, the exit code becomes 1,
    // and neither the queued files nor the network timer are reached.
    try {
        ExporterRegistry::loadAll();
    } catch (const Error &error) {
        QMessageBox::critical(nullptr, tr("Exporter error"), error.text());
        setExitCode(1);
        closeAllWindowsAndQuit();
        return;
    }
    const QStringList arguments = QCoreApplication::arguments();
    // Argument 0 is the program itself. Of "--x a.okr" only a.okr is queued; an argument with a
    // single dash is still taken as a file.
    for (int i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1String("--")))
            queueOpenFile(arguments.at(i));
    }
    openQueuedFiles();
    newDocumentOnceOpened();
    m_networkTimer.start(100);
}

void OstrelApplication::launchAsyncNetworkTasks()
{
    // The flag also covers a call that does not come from the timer, which quitting has stopped.
    if (!m_quitting)
        GApplication::launchAsyncNetworkTasks();
}

void OstrelApplication::quitting()
{
    m_quitting = true;
    m_networkTimer.stop();
    Metrics::track(QStringLiteral("vk quit"));
    // Waits after the quit event was tracked, so that its reply is among those waited for.
    if (Metrics *metrics = Metrics::instance())
        metrics->waitForPendingReplies();
}

void OstrelApplication::showFeedbackDialog()
{
    if (const auto &show = services().showFeedbackDialog)
        show();
    else
        ApplicationDialogs::runFeedback(activeMainWindow());
}

void OstrelApplication::showPreferences()
{
    ApplicationDialogs::runPreferences();
}

void OstrelApplication::updateCheck()
{
    // Without a registered hook the check does nothing.
    if (const auto &check = services().checkForUpdates)
        check();
}
