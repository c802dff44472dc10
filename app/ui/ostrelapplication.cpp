#include "ostrelapplication.h"

#include "applicationdialogs.h"

#include "error.h"
#include "exporterregistry.h"

#include <QMessageBox>
#include <QTimer>

OstrelApplication::OstrelApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Ostrel"));
    setApplicationVersion(QStringLiteral("2.1.0"));
    setApplicationDisplayName(QStringLiteral("Ostrel"));
    setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    QTimer::singleShot(0, this, &OstrelApplication::launchAsync);
}

OstrelApplication::~OstrelApplication() = default;

void OstrelApplication::launchAsync()
{
    try {
        ExporterRegistry::loadAll();
    } catch (const Error &error) {
        QMessageBox::critical(nullptr, tr("Exporter error"), error.text());
        quit();
        return;
    }
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle(QStringLiteral("Ostrel"));
    m_mainWindow->show();
}

void OstrelApplication::showPreferences()
{
    ApplicationDialogs::runPreferences();
}
