#ifndef UPDATERDIALOG_H
#define UPDATERDIALOG_H

#include <QDialog>
#include <QString>
#include <QUrl>

class HttpAccessManager;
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
    // The address of the answer that named the offered addresses, as the feed had it.
    QUrl feedAddress() const { return m_feedAddress; }

    // Whether release notes are shown as rich text: what Qt would build of them is laid out
    // quickly (a few levels of tables, lists and quotes, a bounded amount of nested content).
    // Anything else is shown as plain text.
    static bool showsAsRichText(const QString &notes);
    // Shows the notes, as rich text when they are whole and pass showsAsRichText.
    void setReleaseNotes(const QString &notes, bool whole);
    static constexpr qint64 maxReleaseNotesBytes = 64 * 1024;

signals:
    void installUpdateClicked(const QString &downloadUrl, const QString &downloadSignature);

public slots:
    void replyFinished(QNetworkReply *reply);
    void onSkipVersionButtonClicked();
    void onRemindMeLaterButtonClicked();
    void onInstallUpdateButtonClicked();

private:
    HttpAccessManager *m_network;
    Ui::UpdaterDialog *m_ui;
    QString m_downloadUrl;
    QString m_version;
    QString m_downloadSignature;
    QUrl m_feedAddress;
    // Where the notes shown came from, which their links are judged against.
    QUrl m_notesAddress;
};

#endif
