#ifndef METRICS_H
#define METRICS_H

#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSslError>
#include <QVariantHash>

#include <functional>

class HttpAccessManager;
class QEventLoop;
class QNetworkReply;

// The process-wide, opt-in usage-statistics client. Events are reported from any thread through
// the static calls; while the user consents each becomes one compact JSON record posted to the
// statistics service. Records wait in memory until startNetwork. The application object creates
// and destroys the one instance; it has no parent.
class Metrics : public QObject
{
    Q_OBJECT

public:
    using SubmitCallback = std::function<void(const QString &event, const QJsonObject &properties)>;

    // The address pattern has one "%1" for the account number.
    static void createInstance(const QString &accountId);
    static void createInstance(const QString &accountId, const QString &addressPattern);
    static void destroyInstance();
    static Metrics *instance();

    static void track(const QString &event, const QVariantHash &properties = QVariantHash());
    static void setUserProperty(const QString &name, const QVariant &value);
    static void setUserProperties(const QVariantHash &properties);
    static void trackStart();
    static void trackFirstStart();
    static void addSystemProperties(QVariantHash &properties);
    static QString osLanguage();
    static QString bucketLabel(int value, const QList<int> &thresholds);
    static void setSubmitCallback(const SubmitCallback &callback);
    // Seconds since the epoch for the time stamps; tests install a fixed clock.
    static void setClock(const std::function<qint64()> &clock);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QString userId() const { return m_userId; }

    void startNetwork();
    // Gives outstanding replies at most passes × intervalMs of event processing to finish.
    void waitForPendingReplies(int passes = 20, int intervalMs = 100);
    int pendingReplyCount() const { return int(m_pendingReplies.size()); }
    int queuedRecordCount() const { return int(m_queue.size()); }

    QString decorateLink(const QString &link) const;
    static QString decorationId();
    double nextTimestamp();

    static QString trackingAgreement();
    static QString localizedTrackingAgreement(bool plainText);
    static void setTrackingAgreementPresented();
    static bool trackingAgreementPresented();
    static bool trackingAvailable();

    // A transfer that has not finished by then is aborted; so is one whose answer, which
    // nothing reads, grows beyond the bound.
    static constexpr int transferTimeoutMs = 10000;
    static constexpr qint64 maxAnswerBytes = 4 * 1024;
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

signals:
    void threadSafeSubmit(const QString &event, const QJsonObject &properties);

public slots:
    void openDecoratedLink(const QString &link);
    void submit(const QString &event, const QJsonObject &properties);
    void replyFinished(QNetworkReply *reply);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    Metrics(const QString &accountId, const QString &addressPattern);
    ~Metrics() override;

    void loadSettings();
    void post(const QJsonObject &record);
    void send(const QNetworkRequest &request, const QByteArray &body);

    QString m_accountId;
    QString m_addressPattern;
    QString m_userId;
    qint64 m_lastSecond = 0;
    qint32 m_sameSecondCount = 0;
    bool m_enabled = false;
    HttpAccessManager *m_network = nullptr;
    QList<QPair<QNetworkRequest, QByteArray>> m_queue;
    QSet<QNetworkReply *> m_pendingReplies;
    // The loop of waitForPendingReplies while it runs; the last reply to finish ends it.
    QEventLoop *m_waitLoop = nullptr;
    int m_transferTimeoutMs = transferTimeoutMs;
};

#endif
