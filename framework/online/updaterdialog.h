#ifndef UPDATERDIALOG_H
#define UPDATERDIALOG_H

#include <QDialog>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class UpdateFeed;

namespace Ui {
class UpdaterDialog;
}

// Offers the newer version an update check found: both versions, the release notes and the
// choices skip, remind later and install. Shown without modality and without a parent; it
// copies the feed's results when made, so a later check does not change it.
class UpdaterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdaterDialog(const UpdateFeed &feed);
    ~UpdaterDialog() override;

    QString version() const { return m_version; }

signals:
    void installUpdateClicked(const QString &downloadUrl, const QString &downloadSignature);

public slots:
    void replyFinished(QNetworkReply *reply);
    void onSkipVersionButtonClicked();
    void onRemindMeLaterButtonClicked();
    void onInstallUpdateButtonClicked();

private:
    QNetworkAccessManager *m_network;
    Ui::UpdaterDialog *m_ui;
    QString m_downloadUrl;
    QString m_version;
    QString m_downloadSignature;
};

#endif
