/*
 * Carries an update from the check to the start of its installer. Both checks go to the one feed
 * and differ only in the flag passed to it. From there signals drive the chain: the feed's
 * updateAvailable opens the update dialog, its install click starts the download, and the finished
 * download arrives in installUpdate with the installer's path.
 */
#include "autoupdater.h"

#include "downloaddialog.h"
#include "gapplicationhooks.h"
#include "messagebox.h"
#include "onlinebuildsettings.h"
#include "updaterdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments, QDir::currentPath());
}

} // namespace

AutoUpdater::AutoUpdater() : AutoUpdater(OnlineBuildSettings::updatePublicKey())
{
}

AutoUpdater::AutoUpdater(const QString &publicKey) : m_publicKey(publicKey), m_starter(startDetached)
{
    connect(&m_feed, &UpdateFeed::updateAvailable, this, [this]() { showUpdaterDialog(); });
}

AutoUpdater::~AutoUpdater() = default;

void AutoUpdater::checkForUpdatesSilently()
{
    m_feed.check(true);
}

void AutoUpdater::checkForUpdates()
{
    m_feed.check(false);
}

void AutoUpdater::showUpdaterDialog()
{
    auto *dialog = new UpdaterDialog(m_feed);
    // No parent is passed, so closing the dialog is what frees it; show() returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The addresses the dialog offers were named where the feed was when it opened.
    connect(dialog, &UpdaterDialog::installUpdateClicked, this,
            [this, namedBy = dialog->feedAddress()](const QString &downloadUrl, const QString &downloadSignature) {
                downloadUpdate(downloadUrl, downloadSignature, namedBy);
            });
    dialog->show();
}

void AutoUpdater::downloadUpdate(const QString &downloadUrl, const QString &downloadSignature)
{
    // Takes the feed's address at the time of this call, whereas the dialog's path passes the one
    // captured when it opened.
    downloadUpdate(downloadUrl, downloadSignature, m_feed.feedAddress());
}

void AutoUpdater::downloadUpdate(const QString &downloadUrl, const QString &downloadSignature, const QUrl &namedBy)
{
    auto *dialog = new DownloadDialog(downloadUrl, m_publicKey, downloadSignature, namedBy);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Zero, the default, leaves the dialog's own limit in force.
    if (m_downloadSizeLimit > 0)
        dialog->setSizeLimit(m_downloadSizeLimit);
    connect(dialog, &DownloadDialog::downloadFinished, this, &AutoUpdater::installUpdate);
    dialog->show();
}

void AutoUpdater::installUpdate(const QString &installerFile)
{
    // Closing comes first: when it returns false, nothing is started and the download stays on
    // disk.
    if (!GApplicationHooks::instance().closeWindowsAndQuit())
        return;
    // The verified installer is itself the program; no shell reads its name.
    const QString program = QDir(installerFile).absolutePath();
    const QStringList arguments;
    if (!m_starter(program, arguments)) {
        const QString commandLine = QStringList(QStringList{program} + arguments).join(QLatin1Char(' '));
        // Nothing will read the installer now.
        const QString folder = QFileInfo(installerFile).absolutePath();
        // The removal takes the whole folder, so it is limited to one that DownloadDialog
        // recognises; an installer lying elsewhere keeps its surroundings.
        if (DownloadDialog::isUpdateFolder(folder))
            QDir(folder).removeRecursively();
        showCriticalMessage(tr("Failed to start update"), tr("Failed to start:\n%1").arg(commandLine));
    }
}
