#include "downloaddialog.h"

#include "boundedreplybody.h"
#include "downloadsignature.h"
#include "error.h"
#include "filetools.h"
#include "gapplicationhooks.h"
#include "messagebox.h"
#include "onlinebuildsettings.h"
#include "ui_downloaddialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

// The bytes arrive under this name; the leading dot keeps it apart from every installer name,
// and so does the lock's.
const QString partialFileName = QStringLiteral(".download");
const QString lockFileName = QStringLiteral(".lock");

QString updateFolderPrefix()
{
    return QCoreApplication::applicationName().toLower() + QStringLiteral("-update-");
}

std::unique_ptr<QLockFile> folderLock(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockFileName));
    // Held for as long as its editor works in the folder, which may be longer than any age.
    lock->setStaleLockTime(0);
    return lock;
}

// Folders of earlier attempts, unless another editor works in one (it holds the lock) or one
// changed lately: a started installer still reads its file after its editor quit.
void removeEarlierUpdateFolders()
{
    if (QDir::tempPath().isEmpty())
        return;
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({updateFolderPrefix() + QStringLiteral("??????")},
                                             QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    const QDateTime keptSince = QDateTime::currentDateTime().addSecs(-3600 * DownloadDialog::keptFolderHours);
    for (const QString &name : names) {
        const QString folder = temp.filePath(name);
        if (!DownloadDialog::isUpdateFolder(folder) || QFileInfo(folder).lastModified() > keptSince)
            continue;
        const std::unique_ptr<QLockFile> lock = folderLock(folder);
        if (lock->tryLock(0))
            QDir(folder).removeRecursively();
    }
}

} // namespace

DownloadDialog::DownloadDialog(const QString &downloadUrl, const QString &publicKey,
                               const QString &signature, const QUrl &namedBy, QWidget *parent)
    : QDialog(parent),
      m_ui(new Ui::DownloadDialog),
      m_downloadUrl(downloadUrl),
      m_namedBy(namedBy),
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
    stop();
    delete m_ui;
}

void DownloadDialog::setSizeLimit(qint64 bytes)
{
    m_sizeLimit = bytes;
    if (m_currentReply)
        BoundedReplyBody::of(m_currentReply)->setLimit(bytes);
}

void DownloadDialog::setStallLimit(int windowMs, qint64 minBytes)
{
    m_stallWindowMs = windowMs;
    m_stallMinBytes = minBytes;
    if (m_currentReply)
        BoundedReplyBody::of(m_currentReply)->setStallLimit(windowMs, minBytes);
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
    // A large installer may take long, so only a stall ends the transfer. Its address comes
    // from the update feed.
    QNetworkReply *reply = BoundedReplyBody::get(m_network, request, m_sizeLimit, 0, m_namedBy);
    auto *body = BoundedReplyBody::of(reply);
    body->setRedirectLimit(maxRedirects);
    body->setStallLimit(m_stallWindowMs, m_stallMinBytes);
    body->setSink([this](const QByteArray &data) { write(data); });
    follow(reply);
}

void DownloadDialog::follow(QNetworkReply *reply)
{
    m_currentReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadDialog::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadDialog::error);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() { checkAnnouncedSize(reply); });
}

void DownloadDialog::restartFile()
{
    m_writeFailed = false;
    m_writeError.clear();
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
    // The abort reaches error(), which says why.
    if (length.isValid() && length.toLongLong() > m_sizeLimit)
        BoundedReplyBody::of(reply)->fail(BoundedReplyBody::Failure::TooLarge);
}

QString DownloadDialog::transferFailureText(QNetworkReply *reply) const
{
    return BoundedReplyBody::of(reply)->failureText(BoundedReplyBody::Subject::Download);
}

bool DownloadDialog::openPartialFile(QString *reason)
{
    if (!m_folder && !updateFolderTemplate().isEmpty()) {
        m_folder = std::make_unique<QTemporaryDir>(updateFolderTemplate());
        if (m_folder->isValid()) {
            m_lock = folderLock(m_folder->path());
            m_lock->tryLock(0);
        }
    }
    if (!m_folder)
        return false;
    if (!m_folder->isValid()) {
        *reason = m_folder->errorString();
        return false;
    }
    m_file = std::make_unique<QFile>(m_folder->path() + QLatin1Char('/') + partialFileName);
    if (m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return true;
    *reason = m_file->errorString();
    return false;
}

void DownloadDialog::write(const QByteArray &data)
{
    if (m_aborting)
        return;
    m_verifier->add(data.constData(), data.size());
    if (m_writeFailed)
        return;
    QString reason;
    if ((!m_file && !openPartialFile(&reason)) || !FileTools::writeWhole(*m_file, data.constData(), data.size(), &reason))
        writeFailed(reason);
}

void DownloadDialog::writeFailed(const QString &reason)
{
    m_writeFailed = true;
    m_writeError = reason;
    // A full disk stays full: the rest of the download is not worth waiting for. The reply is
    // reading when it calls here, so it is ended once it has returned.
    QTimer::singleShot(0, this, [this]() {
        if (!m_aborting)
            saveFailed(installerPath());
    });
}

QString DownloadDialog::installerPath() const
{
    const QString name = installerFileName(m_downloadUrl);
    // Joined by hand: a name that begins with ':' would read as a resource path on its own.
    return m_folder ? m_folder->path() + QLatin1Char('/') + name : name;
}

void DownloadDialog::saveFailed(const QString &path)
{
    const QString where = QDir::toNativeSeparators(path);
    fail(FailureBox::Message, tr("Failed to save update"),
         m_writeError.isEmpty() ? tr("Failed to write update to %1").arg(where)
                                : tr("Failed to write update to %1: %2").arg(where, m_writeError));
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
    // The user's own abort and the dialog's own failures are reported already.
    if (m_aborting || sender() != m_currentReply.data())
        return;
    fail(FailureBox::Transfer, transferFailureText(m_currentReply));
}

void DownloadDialog::stop()
{
    m_aborting = true;
    if (m_currentReply)
        m_currentReply->abort();
    discard();
}

void DownloadDialog::fail(FailureBox box, const QString &message, const QString &details)
{
    // Stopped before the box: its loop delivers the reply's finished and anything else queued,
    // which must find nothing left to do, and the dialog may be gone when the box closes.
    stop();
    QPointer<DownloadDialog> alive(this);
    if (box == FailureBox::Transfer) {
        QMessageBox transferBox(QMessageBox::Critical, tr("Download failed"), message, QMessageBox::Ok);
        runMessageBox(transferBox);
    } else {
        showCriticalMessage(message, details);
    }
    if (alive)
        QDialog::reject();
}

void DownloadDialog::discard()
{
    m_file.reset();
    m_lock.reset();
    m_folder.reset();
}

void DownloadDialog::abortClicked()
{
    reject();
}

void DownloadDialog::reject()
{
    stop();
    QDialog::reject();
}

void DownloadDialog::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_currentReply.data() || m_aborting)
        return;
    BoundedReplyBody *body = BoundedReplyBody::of(reply);
    if (QNetworkReply *next = body->followRedirect()) {
        restartFile();
        follow(next);
        return;
    }
    if (!body->succeeded()) {
        fail(FailureBox::Transfer, transferFailureText(reply));
        return;
    }
    // What the last readyRead left.
    body->take();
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
        fail(FailureBox::Message, tr("Failed to verify download"), failure.text());
        return;
    }
    if (!verified) {
        fail(FailureBox::Message, tr("Failed to verify download"),
             tr("Please try again later. If the problem persists, please contact %1.")
                     .arg(OnlineBuildSettings::supportAddress()));
        return;
    }

    // An empty installer sent no bytes, so nothing made its file yet.
    QString reason;
    if (!m_file && !m_writeFailed && !openPartialFile(&reason))
        writeFailed(reason);
    const QString path = installerPath();
    if (!m_folder || m_writeFailed || !m_folder->isValid() || installerFileName(m_downloadUrl).isEmpty()) {
        saveFailed(path);
        return;
    }
    // What the file still buffers meets the disk here, and so may a full disk.
    bool written = FileTools::flushWhole(*m_file, &reason);
    if (written && ::fsync(m_file->handle()) != 0) {
        written = false;
        reason = FileTools::systemErrorText(errno);
    }
    m_file->close();
    if (written && m_file->error() != QFileDevice::NoError) {
        written = false;
        reason = m_file->errorString();
    }
    if (!written)
        m_writeError = reason;
    const bool saved = written && m_writeError.isEmpty() && m_file->rename(path)
            && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!saved) {
        if (m_writeError.isEmpty() && m_file->error() != QFileDevice::NoError)
            m_writeError = m_file->errorString();
        saveFailed(path);
        return;
    }
    // The installer is handed over: its folder stays for it, kept from other editors by its
    // lock until then and by its age afterwards.
    m_file.reset();
    m_folder->setAutoRemove(false);
    m_folder.reset();
    emit downloadFinished(path);
    m_lock.reset();
    accept();
}
