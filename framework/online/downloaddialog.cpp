#include "downloaddialog.h"

#include "downloadsignature.h"
#include "error.h"
#include "gapplicationhooks.h"
#include "messagebox.h"
#include "onlinebuildsettings.h"
#include "redirectpolicy.h"
#include "ui_downloaddialog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <climits>
#include <unistd.h>

namespace {

// The bytes arrive under this name; the leading dot keeps it apart from every installer name.
const QString partialFileName = QStringLiteral(".download");
// What the network layer may hold before the dialog has written it out.
const qint64 readBufferBytes = 1024 * 1024;

QString updateFolderPrefix()
{
    return QCoreApplication::applicationName().toLower() + QStringLiteral("-update-");
}

// Folders of earlier attempts: a started installer still reads its file, so its folder is left
// until the next attempt.
void removeEarlierUpdateFolders()
{
    if (QDir::tempPath().isEmpty())
        return;
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({updateFolderPrefix() + QStringLiteral("??????")},
                                             QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        if (DownloadDialog::isUpdateFolder(temp.filePath(name)))
            QDir(temp.filePath(name)).removeRecursively();
    }
}

} // namespace

DownloadDialog::DownloadDialog(const QString &downloadUrl, const QString &publicKey,
                               const QString &signature, QWidget *parent)
    : QDialog(parent),
      m_ui(new Ui::DownloadDialog),
      m_downloadUrl(downloadUrl),
      m_publicKey(publicKey),
      m_signature(signature),
      m_sizeLimit(OnlineBuildSettings::downloadSizeLimit())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowModality(Qt::ApplicationModal);
    m_ui->setupUi(this);
    const QPixmap icon = GApplicationHooks::instance().currentApplicationIcon();
    if (!icon.isNull())
        m_ui->iconLabel->setPixmap(icon.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_ui->progressLabel->clear();
    connect(m_ui->abortButton, &QPushButton::clicked, this, &DownloadDialog::abortClicked);
    connect(&m_network, &QNetworkAccessManager::finished, this, &DownloadDialog::replyFinished);
    setWindowTitle(tr("Downloading %1").arg(QGuiApplication::applicationDisplayName()));
    removeEarlierUpdateFolders();
    download(QUrl(m_downloadUrl));
}

DownloadDialog::~DownloadDialog()
{
    m_aborting = true;
    if (m_currentReply)
        m_currentReply->abort();
    discard();
    delete m_ui;
}

QString DownloadDialog::installerFileName(const QString &downloadUrl)
{
    QString name = QUrl(downloadUrl).fileName(QUrl::FullyDecoded);
    // A decoded %00 would cut the name short in every call to the system.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

QString DownloadDialog::updateFolderTemplate()
{
    // A temporary folder that does not exist reads as an empty path, which must not become the
    // root folder.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return QString();
    return temp + QLatin1Char('/') + updateFolderPrefix() + QStringLiteral("XXXXXX");
}

bool DownloadDialog::isUpdateFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    return !QDir::tempPath().isEmpty() && info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid()
            && name.startsWith(updateFolderPrefix()) && name.size() == updateFolderPrefix().size() + 6
            && QDir(info.absolutePath()).canonicalPath() == QDir(QDir::tempPath()).canonicalPath();
}

void DownloadDialog::download(const QUrl &fileToLoad)
{
    // The body of a redirect, or of the try before it, is no part of the installer.
    restartFile();
    QNetworkRequest request(fileToLoad);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed here, so their number and their targets stay checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    reply->setReadBufferSize(readBufferBytes);
    m_currentReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadDialog::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadDialog::error);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() { checkAnnouncedSize(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply]() { readAvailable(reply); });
}

void DownloadDialog::restartFile()
{
    m_received = 0;
    m_writeFailed = false;
    if (m_file) {
        m_file->remove();
        m_file.reset();
    }
    m_verifier = std::make_unique<SignatureVerifier>(m_publicKey, m_signature);
}

void DownloadDialog::checkAnnouncedSize(QNetworkReply *reply)
{
    if (reply != m_currentReply.data() || m_aborting
        || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_sizeLimit)
        refuseTooLarge();
}

void DownloadDialog::refuseTooLarge()
{
    failTransfer(tr("The update is larger than %1.")
                         .arg(locale().formattedDataSize(m_sizeLimit, 2, QLocale::DataSizeIecFormat)));
}

bool DownloadDialog::openPartialFile()
{
    if (!m_folder && !updateFolderTemplate().isEmpty())
        m_folder = std::make_unique<QTemporaryDir>(updateFolderTemplate());
    if (!m_folder)
        return false;
    m_file = std::make_unique<QFile>(QDir(m_folder->path()).filePath(partialFileName));
    return m_folder->isValid()
            && m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
}

void DownloadDialog::readAvailable(QNetworkReply *reply)
{
    if (reply != m_currentReply.data() || m_aborting)
        return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty() || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    m_received += data.size();
    if (m_received > m_sizeLimit) {
        refuseTooLarge();
        return;
    }
    m_verifier->add(data.constData(), data.size());
    if (m_writeFailed)
        return;
    if (!m_file)
        m_writeFailed = !openPartialFile();
    m_writeFailed = m_writeFailed || m_file->write(data) != data.size();
}

void DownloadDialog::downloadProgress(qint64 received, qint64 total)
{
    // The bar counts in int: sizes above that are shown in units of a power of two.
    int shift = 0;
    while ((total >> shift) > INT_MAX)
        ++shift;
    m_ui->progressBar->setMaximum(int(total >> shift));
    m_ui->progressBar->setValue(int(qMin(received >> shift, qint64(INT_MAX))));
    m_ui->progressLabel->setText(QStringLiteral("%1 / %2").arg(
            locale().formattedDataSize(received, 2, QLocale::DataSizeIecFormat),
            locale().formattedDataSize(total, 2, QLocale::DataSizeIecFormat)));
}

void DownloadDialog::error(QNetworkReply::NetworkError)
{
    // The user's own abort needs no report.
    if (m_aborting || sender() != m_currentReply.data())
        return;
    discard();
    QMessageBox box(QMessageBox::Critical, tr("Download failed"),
                    m_currentReply ? m_currentReply->errorString() : QString(), QMessageBox::Ok);
    runMessageBox(box);
    QDialog::reject();
}

void DownloadDialog::failTransfer(const QString &text)
{
    m_aborting = true;
    if (m_currentReply)
        m_currentReply->abort();
    discard();
    QMessageBox box(QMessageBox::Critical, tr("Download failed"), text, QMessageBox::Ok);
    runMessageBox(box);
    QDialog::reject();
}

void DownloadDialog::failSave(const QString &path)
{
    discard();
    showCriticalMessage(tr("Failed to save update"),
                        tr("Failed to write update to %1").arg(QDir::toNativeSeparators(path)));
    QDialog::reject();
}

void DownloadDialog::discard()
{
    m_file.reset();
    m_folder.reset();
}

void DownloadDialog::abortClicked()
{
    reject();
}

void DownloadDialog::reject()
{
    m_aborting = true;
    if (m_currentReply)
        m_currentReply->abort();
    discard();
    QDialog::reject();
}

void DownloadDialog::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_currentReply.data() || m_aborting)
        return;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isValid() && reply->error() == QNetworkReply::NoError) {
        const QUrl next = reply->url().resolved(target);
        if (++m_redirects > maxRedirects) {
            failTransfer(tr("Too many redirects"));
            return;
        }
        if (!redirectAllowed(reply->url(), next)) {
            failTransfer(tr("The download was redirected to an address that is not allowed: %1")
                                 .arg(next.toString()));
            return;
        }
        download(next);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        discard();
        if (isVisible())
            QDialog::reject();
        return;
    }
    readAvailable(reply);
    if (m_aborting)
        return;
    finishDownload();
}

void DownloadDialog::finishDownload()
{
    bool verified = false;
    try {
        verified = m_verifier->verify();
    } catch (const Error &failure) {
        discard();
        showCriticalMessage(tr("Failed to verify download"), failure.text());
        QDialog::reject();
        return;
    }
    if (!verified) {
        discard();
        showCriticalMessage(tr("Failed to verify download"),
                            tr("Please try again later. If the problem persists, please contact %1.")
                                    .arg(OnlineBuildSettings::supportAddress()));
        QDialog::reject();
        return;
    }

    // An empty installer sent no bytes, so nothing made its file yet.
    if (!m_file)
        m_writeFailed = !openPartialFile();
    const QString name = installerFileName(m_downloadUrl);
    if (!m_folder) {
        failSave(name);
        return;
    }
    const QString path = QDir(m_folder->path()).filePath(name);
    bool saved = m_folder->isValid() && !m_writeFailed && !name.isEmpty() && m_file->flush();
    m_file->close();
    saved = saved && m_file->error() == QFileDevice::NoError && m_file->rename(path)
            && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!saved) {
        failSave(path);
        return;
    }
    // The installer is handed over: its folder stays for it.
    m_file.reset();
    m_folder->setAutoRemove(false);
    m_folder.reset();
    emit downloadFinished(path);
    accept();
}
