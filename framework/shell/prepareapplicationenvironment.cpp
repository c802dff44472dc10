#include "prepareapplicationenvironment.h"

#include "glogserver.h"
#include "logmessagehandler.h"
#include "widgetresources.h"

#include <QApplication>
#include <QImageReader>
#include <QOperatingSystemVersion>

namespace {

// Windows 11 and later get the application's own proxy style later on; everything else,
// including platforms other than Windows, runs with Fusion.
bool keepsPlatformStyle()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return current.type() == QOperatingSystemVersion::Windows
        && current >= QOperatingSystemVersion::Windows11;
}

} // namespace

void prepareApplicationEnvironment()
{
    qputenv("QT_BEARER_POLL_TIMEOUT", "864000000");
    qputenv("QML_BAD_GUI_RENDER_LOOP", "yes");
    qputenv("QT_QUICK_BACKEND", "software");

    if (!keepsPlatformStyle())
        QApplication::setStyle(QStringLiteral("fusion"));

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, false);
    QImageReader::setAllocationLimit(1024);

    // Creating the server opens the log file named by TOV_LOG_FILE.
    if (GLogServer *server = GLogServer::instance()) {
        GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
        server->setFacilityWidth(32);
        server->addIgnoredMessage(QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile"));
        server->addIgnoredMessage(QStringLiteral("Failed to load libssl/libcrypto."));
    }
    qInstallMessageHandler(logMessageHandler);
    initWidgetResources();
}
