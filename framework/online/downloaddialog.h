#ifndef DOWNLOADDIALOG_H
#define DOWNLOADDIALOG_H

#include "httpaccessmanager.h"

#include <QDialog>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class BoundedReplyBody;
class QFile;
class QLockFile;
class QTemporaryDir;
class SignatureVerifier;

namespace Ui {
class DownloadDialog;
}

// Downloads an installer with a progress bar into a private folder of the temporary directory,
// checking its Ed25519 signature as the bytes arrive; only a verified file keeps its name and
// becomes executable, and downloadFinished hands it over. Anything else removes the folder.
// Modal while open; closing or aborting it aborts the transfer and keeps nothing. While it
// works in its folder it holds the folder's lock, so other editors leave the folder alone.
class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // namedBy is the address of the answer that offered the download (the update feed's): the
    // download address passes the peer gate against it before anything is opened.
    DownloadDialog(const QString &downloadUrl, const QString &publicKey, const QString &signature,
                   const QUrl &namedBy, QWidget *parent = nullptr);
    ~DownloadDialog() override;

    // The plain file name an installer address is saved under: the last part of its path,
    // without folders, control characters and leading dots; empty when nothing is left.
    static QString installerFileName(const QString &downloadUrl);
    // The folder of the temporary directory an update attempt keeps its download in, and
    // whether a path names one (only those are ever removed).
    static QString updateFolderTemplate();
    static bool isUpdateFolder(const QString &path);

    // The largest download accepted; the build's limit unless set.
    void setSizeLimit(qint64 bytes);
    // A download that receives fewer than minBytes within windowMs has stalled and fails.
    void setStallLimit(int windowMs, qint64 minBytes);

    static constexpr int maxRedirects = 10;
    static constexpr int stallWindowMs = 30000;
    static constexpr qint64 stallMinBytes = 16 * 1024;
    // A folder left by an earlier attempt that changed within this time may hold an installer
    // that is still running after its editor quit.
    static constexpr int keptFolderHours = 24;

signals:
    void downloadFinished(const QString &installerFile);

public slots:
    void replyFinished(QNetworkReply *reply);
    void error(QNetworkReply::NetworkError error);
    void downloadProgress(qint64 received, qint64 total);
    void download(const QUrl &fileToLoad);
    void abortClicked();
    void reject() override;

private:
    // The toolkit's own box titled "Download failed", or one of the online services' boxes.
    enum class FailureBox { Transfer, Message };

    void follow(QNetworkReply *reply);
    void restartFile();
    void write(const QByteArray &data);
    void writeFailed(const QString &reason);
    QString installerPath() const;
    void saveFailed(const QString &path);
    void checkAnnouncedSize(QNetworkReply *reply);
    QString transferFailureText(QNetworkReply *reply) const;
    // Makes the folder and the file the bytes arrive in; false, with the reason when the system
    // gave one, when either cannot be made.
    bool openPartialFile(QString *reason);
    void stop();
    void fail(FailureBox box, const QString &message, const QString &details = QString());
    void discard();
    void finishDownload();

    Ui::DownloadDialog *m_ui;
    QPointer<QNetworkReply> m_currentReply;
    HttpAccessManager m_network;
    QString m_downloadUrl;
    QUrl m_namedBy;
    QString m_publicKey;
    QString m_signature;
    bool m_aborting = false;
    qint64 m_sizeLimit;
    int m_stallWindowMs = stallWindowMs;
    qint64 m_stallMinBytes = stallMinBytes;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<SignatureVerifier> m_verifier;
    bool m_writeFailed = false;
    // The system's reason why the installer could not be written whole.
    QString m_writeError;
};

#endif
