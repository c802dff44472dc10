#ifndef ISSUESFROMWEBPAGERECEIVER_H
#define ISSUESFROMWEBPAGERECEIVER_H

#include "ghelpitemprovider.h"
#include "httpaccessmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

class QNetworkReply;

// May remove or change the feed's notices before they are published; not owned by the receiver.
class IHelpItemFilter
{
public:
    virtual ~IHelpItemFilter() = default;
    virtual void filter(QList<GFilteredHelpItem> &items) = 0;
};

// Fetches the web service's JSON notices feed and publishes the notices whose day condition holds
// under the category "server feed". A help zone that adopts the receiver owns it.
class IssuesFromWebpageReceiver : public GHelpItemProvider
{
    Q_OBJECT

public:
    // Larger bodies are refused: a notices feed is a few kilobytes.
    static constexpr qint64 maxFeedSize = 1024 * 1024;
    // A request that has not finished by then fails.
    static constexpr int transferTimeoutMs = 30000;

    IssuesFromWebpageReceiver();

    void requestIssues(const QString &exporter, unsigned int api);
    void setHelpItemFilter(IHelpItemFilter *filter) { m_filter = filter; }
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

    static QList<GFilteredHelpItem> parseFeed(const QJsonDocument &document);

public slots:
    void replyFinished(QNetworkReply *reply);

protected:
    // The link catalogue's news address; tests point it elsewhere.
    virtual QUrl feedUrl(const QString &exporter, unsigned int api) const;

private:
    static GFilteredHelpItem parseEntries(const QString &name, const QJsonArray &array);
    static GFilteredHelpItem parseHelpItem(const QString &name, const QJsonObject &object, bool splitTest);

    HttpAccessManager m_manager;
    IHelpItemFilter *m_filter = nullptr;
    // The latest request, or the redirect it led to; null when none is outstanding.
    QPointer<QNetworkReply> m_currentReply;
    int m_transferTimeoutMs = transferTimeoutMs;
};

#endif
