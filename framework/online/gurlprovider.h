#ifndef GURLPROVIDER_H
#define GURLPROVIDER_H

#include <QMap>
#include <QString>
#include <QUrl>

class QUrlQuery;

// The framework's catalogue of the web links and local documents the program opens. The
// application object holds one, made through DependencyRegistry; applications derive their own.
// Every address is built from the two base addresses, which are values of the build unless the
// constructor is given others.
class GUrlProvider
{
public:
    explicit GUrlProvider(const QString &applicationName);
    GUrlProvider(const QString &applicationName, const QString &webBaseUrl,
                 const QString &updateBaseUrl);
    virtual ~GUrlProvider();

    virtual QUrl redirectUrl(const QString &target, const QMap<QString, QString> &extraItems) const;
    virtual QUrl downloadUrl() const;
    virtual QUrl feedbackUrl() const;
    virtual QUrl updateCheckUrl(bool beta) const;
    virtual QUrl documentationUrl() const;
    virtual QUrl supportUrl() const;
    virtual QUrl tutorialsUrl(bool gettingStarted, const QString &exporterName) const;
    virtual QUrl shareUrl(const QString &service) const;
    virtual QUrl newsFeedUrl(const QString &exporterName, int interfaceVersion) const;
    virtual QUrl licenseAgreementUrl() const;
    virtual QUrl acknowledgementsUrl() const;
    virtual QString updateBaseUrl() const;
    virtual QString webBaseUrl() const;

    QString applicationName() const { return m_applicationName; }

    void addCommonQueryItems(QUrlQuery &query) const;
    // An empty name stands for the exporter of the active window's project, if any.
    void addExporterQueryItem(QMap<QString, QString> &extraItems, const QString &exporterName) const;

    // "win" on Windows, "linux" elsewhere: the update service offers the installer of this
    // platform.
    static QString platformName();

private:
    QString m_applicationName;
    QString m_webBaseUrl;
    QString m_updateBaseUrl;
};

#endif
