#ifndef UPDATEFEED_H
#define UPDATEFEED_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class HttpAccessManager;
class QNetworkReply;

// 1 when version a is newer than b, -1 when b is newer, 0 when they are equal: the digit runs
// compared as numbers from the front, a longer list winning a tie.
int compareVersions(const QString &a, const QString &b);

// The app-cast feed of the update service: sends the update check, reads the RSS reply and keeps
// the newest release it lists (version, installer address and signature, release-notes link).
// Lives inside its AutoUpdater. Failures are shown only for checks the user started.
class UpdateFeed : public QObject
{
    Q_OBJECT

public:
    explicit UpdateFeed(QObject *parent = nullptr);
    ~UpdateFeed() override;

    void check(bool silent);

    QString version() const { return m_version; }
    QString releaseNotesLink() const { return m_releaseNotesLink; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString downloadSignature() const { return m_downloadSignature; }
    // The address of the answer that named the results, which their addresses must pass the peer
    // gate against: the update check's address until a check has answered.
    QUrl feedAddress() const;

    // An update check, or a fetch of its release notes, that has not finished by then fails.
    static constexpr int transferTimeoutMs = 30000;
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }
    // Feeds larger or deeper than this are refused as unreadable; real ones are a few
    // kilobytes and five levels deep.
    static constexpr qint64 maxFeedBytes = 1024 * 1024;
    static constexpr int maxFeedDepth = 32;

signals:
    void updateAvailable(bool interactiveMode);

public slots:
    void replyFinished(QNetworkReply *reply);
    void parseXML(const QByteArray &data, bool interactiveMode);

private:
    void parse(const QByteArray &data, bool interactiveMode, const QUrl &answeredBy);

    HttpAccessManager *m_network;
    QString m_version;
    QString m_releaseNotesLink;
    QString m_downloadUrl;
    QString m_downloadSignature;
    QUrl m_feedAddress;
    int m_transferTimeoutMs = transferTimeoutMs;
};

#endif
