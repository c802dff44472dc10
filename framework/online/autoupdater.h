#ifndef AUTOUPDATER_H
#define AUTOUPDATER_H

#include "updatefeed.h"

#include <QObject>
#include <QStringList>

#include <functional>

// Runs the update checks and the chain that follows a found update: the update dialog, the
// download dialog, and at the end closing the application and starting the installer. The
// application object holds the one instance for the whole run; it has no parent.
class AutoUpdater : public QObject
{
    Q_OBJECT

public:
    // Starts a program detached, by absolute path and argument list; false when it fails.
    using InstallerStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

    AutoUpdater();
    // The public key (Base64) that installers must be signed for; the build's key by default.
    explicit AutoUpdater(const QString &publicKey);
    ~AutoUpdater() override;

    void checkForUpdatesSilently();
    void checkForUpdates();

    void showUpdaterDialog();
    // The download address was named by the answer at the feed's address.
    void downloadUpdate(const QString &downloadUrl, const QString &downloadSignature);
    void downloadUpdate(const QString &downloadUrl, const QString &downloadSignature, const QUrl &namedBy);
    void installUpdate(const QString &installerFile);

    const UpdateFeed &feed() const { return m_feed; }
    void setInstallerStarter(const InstallerStarter &starter) { m_starter = starter; }
    // The largest installer download accepted; the build's limit unless set.
    void setDownloadSizeLimit(qint64 bytes) { m_downloadSizeLimit = bytes; }

private:
    UpdateFeed m_feed;
    QString m_publicKey;
    InstallerStarter m_starter;
    qint64 m_downloadSizeLimit = 0;
};

#endif
