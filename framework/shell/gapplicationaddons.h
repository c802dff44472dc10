#ifndef GAPPLICATIONADDONS_H
#define GAPPLICATIONADDONS_H

#include <QDir>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

#include <memory>

class GFileAssociationHandler;
class GUrlProvider;

// Second base of GApplication: what the framework asks the application for without knowing its
// class (file association, link catalogue, product id and two flags). Reached through a checked
// downcast of the Qt application instance; lives as long as the application object.
class GApplicationAddons
{
public:
    GApplicationAddons(bool usePlatformHandler, const QString &applicationName, const QString &productId);
    virtual ~GApplicationAddons();

    GApplicationAddons(const GApplicationAddons &) = delete;
    GApplicationAddons &operator=(const GApplicationAddons &) = delete;

    // The short product id that prefixes the statistics events ("vk").
    QString productId() const { return m_productId; }
    QSharedPointer<GUrlProvider> urlProvider() const { return m_urlProvider; }
    GFileAssociationHandler *fileAssociationHandler() const { return m_fileAssociationHandler.get(); }
    QPixmap applicationIcon() const;

    bool crashReported() const { return m_crashReported; }
    void setCrashReported(bool reported) { m_crashReported = reported; }
    bool trackingOffered() const { return m_trackingOffered; }
    void setTrackingOffered(bool offered) { m_trackingOffered = offered; }

    // The add-ons of the running application, or null without one.
    static GApplicationAddons *instance();

private:
    std::unique_ptr<GFileAssociationHandler> m_fileAssociationHandler;
    QSharedPointer<GUrlProvider> m_urlProvider;
    bool m_crashReported = false;
    QString m_productId;
    bool m_trackingOffered = true;
};

// True when the Qt application name ends with "unit_tests".
bool isRunningUnitTests();

// The resources folder: the program file's folder followed by "/../resources", fixed on first use.
QDir resourcesDir();
void setResourcesDir(const QString &path);

#endif
