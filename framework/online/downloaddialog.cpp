#include "downloaddialog.h"

#include "downloadsignature.h"
#include "error.h"
#include "gapplicationhooks.h"
#include "messagebox.h"
#include "onlinebuildsettings.h"
#include "ui_downloaddialog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>

DownloadDialog::DownloadDialog(const QString &downloadUrl, const QString &publicKey,
                               const QString &signature, QWidget *parent)
    : QDialog(parent),
      m_ui(new Ui::DownloadDialog),
      m_downloadUrl(downloadUrl),
      m_publicKey(publicKey),
      m_signature(signature)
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
    download(QUrl(m_downloadUrl));
}

DownloadDialog::~DownloadDialog()
{
    m_aborting = true;
    if (m_currentReply)
        m_currentReply->abort();
    delete m_ui;
}

QString DownloadDialog::installerFileName(const QString &downloadUrl)
{
    QString name = QUrl(downloadUrl).fileName(QUrl::FullyDecoded);
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

void DownloadDialog::download(const QUrl &fileToLoad)
{
    QNetworkRequest request(fileToLoad);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed here, so their number stays bounded.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_currentReply = m_network.get(request);
    connect(m_currentReply, &QNetworkReply::downloadProgress, this, &DownloadDialog::downloadProgress);
    connect(m_currentReply, &QNetworkReply::errorOccurred, this, &DownloadDialog::error);
}

void DownloadDialog::downloadProgress(qint64 received, qint64 total)
{
    m_ui->progressBar->setMaximum(int(total));
    m_ui->progressBar->setValue(int(received));
    m_ui->progressLabel->setText(QStringLiteral("%1 / %2").arg(
            locale().formattedDataSize(received, 2, QLocale::DataSizeIecFormat),
            locale().formattedDataSize(total, 2, QLocale::DataSizeIecFormat)));
}

void DownloadDialog::error(QNetworkReply::NetworkError)
{
    // The user's own abort needs no report.
    if (m_aborting || sender() != m_currentReply.data())
        return;
    QMessageBox box(QMessageBox::Critical, tr("Download failed"),
                    m_currentReply ? m_currentReply->errorString() : QString(), QMessageBox::Ok);
    runMessageBox(box);
    QDialog::reject();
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
    QDialog::reject();
}

void DownloadDialog::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_currentReply.data() || m_aborting)
        return;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isValid() && reply->error() == QNetworkReply::NoError) {
        if (++m_redirects > maxRedirects) {
            QMessageBox box(QMessageBox::Critical, tr("Download failed"), tr("Too many redirects"),
                            QMessageBox::Ok);
            runMessageBox(box);
            QDialog::reject();
            return;
        }
        download(reply->url().resolved(target));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (isVisible())
            QDialog::reject();
        return;
    }

    const QByteArray data = reply->readAll();
    bool verified = false;
    try {
        verified = verifySignature(data, m_publicKey, m_signature);
    } catch (const Error &failure) {
        showCriticalMessage(tr("Failed to verify download"), failure.text());
        QDialog::reject();
        return;
    }
    if (!verified) {
        showCriticalMessage(tr("Failed to verify download"),
                            tr("Please try again later. If the problem persists, please contact %1.")
                                    .arg(OnlineBuildSettings::supportAddress()));
        QDialog::reject();
        return;
    }
    save(data);
}

void DownloadDialog::save(const QByteArray &data)
{
    const QString name = installerFileName(m_downloadUrl);
    // A folder of its own (mode 0700), so no other user can swap the file before it starts.
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/')
                         + QCoreApplication::applicationName().toLower() + QStringLiteral("-update-XXXXXX"));
    folder.setAutoRemove(false);
    const QString path = QDir(folder.path()).filePath(name);
    QSaveFile file(path);
    const bool written = !name.isEmpty() && folder.isValid() && file.open(QIODevice::WriteOnly)
            && file.write(data) == data.size() && file.commit();
    if (!written) {
        file.cancelWriting();
        if (folder.isValid())
            QDir(folder.path()).removeRecursively();
        showCriticalMessage(tr("Failed to save update"),
                            tr("Failed to write update to %1").arg(QDir::toNativeSeparators(path)));
        QDialog::reject();
        return;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    emit downloadFinished(path);
    accept();
}
