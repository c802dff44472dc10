/*
 * Chooses the file association handler and creates the link catalogue when the application object
 * is built, and routes Qt's networking through the system proxy settings. The free functions below
 * work without the add-ons object; the resources path they share is process-wide.
 */
#include "gapplicationaddons.h"

#include "dependencyregistry.h"
#include "gfileassociationhandler.h"
#include "gfileassociationhandlerlinux.h"
#include "gurlprovider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkProxyFactory>

namespace {

QString &storedResourcesPath()
{
    static QString path;
    return path;
}

} // namespace

GApplicationAddons::GApplicationAddons(bool usePlatformHandler, const QString &applicationName,
                                       const QString &productId)
    : m_productId(productId)
{
    if (usePlatformHandler)
        m_fileAssociationHandler = std::make_unique<GFileAssociationHandlerLinux>(applicationName);
    else
        m_fileAssociationHandler = std::make_unique<GFileAssociationHandler>();
    m_urlProvider = DependencyRegistry::instance()->create<GUrlProvider, QString>(
            QStringLiteral("GApplication::UrlProvider"), applicationName);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Defined here because the unique_ptr needs the handler's complete type, which the header only
// declares.
GApplicationAddons::~GApplicationAddons() = default;

QPixmap GApplicationAddons::applicationIcon() const
{
    return QPixmap(QStringLiteral(":/full@2x.png"));
}

GApplicationAddons *GApplicationAddons::instance()
{
    // A cross-cast between unrelated bases, so it needs the runtime check; it also gives null for
    // a plain Qt application.
    return dynamic_cast<GApplicationAddons *>(QCoreApplication::instance());
}

bool isRunningUnitTests()
{
    return QCoreApplication::applicationName().endsWith(QLatin1String("unit_tests"));
}

QDir resourcesDir()
{
    QString &path = storedResourcesPath();
    if (path.isEmpty()) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../resources");
        // canonicalFilePath is empty for a missing folder; the path is then only tidied as text:
        // "/opt/demo/bin/../resources" becomes "/opt/demo/resources".
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        path = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
    }
    return QDir(path);
}

void setResourcesDir(const QString &path)
{
    // Replaces a path already fixed; an empty one makes the next resourcesDir call work it out
    // again.
    storedResourcesPath() = path;
}
