#ifndef DOWNLOADDIALOG_H
#define DOWNLOADDIALOG_H

#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace Ui {
class DownloadDialog;
}

// Downloads an installer with a progress bar, checks its Ed25519 signature and only then saves
// it, executable, into a private folder of the temporary directory; downloadFinished hands the
// file over. Modal while open; closing or aborting it aborts the transfer and saves nothing.
class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    DownloadDialog(const QString &downloadUrl, const QString &publicKey, const QString &signature,
                   QWidget *parent = nullptr);
    ~DownloadDialog() override;

    // The plain file name an installer address is saved under: the last part of its path,
    // without folders and leading dots; empty when nothing is left.
    static QString installerFileName(const QString &downloadUrl);

    static constexpr int maxRedirects = 10;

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
    void save(const QByteArray &data);

    Ui::DownloadDialog *m_ui;
    QPointer<QNetworkReply> m_currentReply;
    QNetworkAccessManager m_network;
    QString m_downloadUrl;
    QString m_publicKey;
    QString m_signature;
    int m_redirects = 0;
    bool m_aborting = false;
};

#endif
