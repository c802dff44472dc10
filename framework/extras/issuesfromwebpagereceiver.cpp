/*
 * Fetches the notices feed, turns its JSON into help notices and publishes those that are due.
 * requestIssues starts a request, and replyFinished handles the end of each reply, following
 * redirects until a final answer is in. That answer is parsed, cut down by the day bounds and then
 * by the optional filter, and sent out with updateHelpItems. m_currentReply ties these steps
 * together: a reply other than the one it holds is discarded.
 */
#include "issuesfromwebpagereceiver.h"

#include "boundedreplybody.h"
#include "extrasservices.h"
#include "gapplicationaddons.h"
#include "glogstream.h"

#include <QJsonParseError>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <limits>

namespace {

const char *const facility = "IssuesFromWebpageReceiver";
const QString feedCategory = QStringLiteral("server feed");

// A whole number within the 32-bit signed range, or the default.
qint32 dayBound(const QJsonObject &object, const QString &key, qint32 defaultValue)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return defaultValue;
    const double number = value.toDouble();
    // The range is checked while the number is still a double, because converting an out-of-range
    // double to an integer is undefined. So 30 is taken, while 2.5 and 3000000000 give the
    // default.
    if (std::floor(number) != number || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max())
        return defaultValue;
    return static_cast<qint32>(number);
}

} // namespace

// Split-test treatments are assigned where the feed offers them. Only the latest request's reply
// counts. The reply is held to its bounds like every other (size, deadline, redirects through the
// peer gate), every member is type-checked, and a malformed feed publishes nothing and logs why.
// The links of its notices open only where the peer gate allows, judged against the feed's
// address.
IssuesFromWebpageReceiver::IssuesFromWebpageReceiver() : m_manager(this)
{
    connect(&m_manager, &QNetworkAccessManager::finished, this, &IssuesFromWebpageReceiver::replyFinished);
}

QUrl IssuesFromWebpageReceiver::feedUrl(const QString &exporter, unsigned int api) const
{
    return ExtrasServices::newsFeedUrl(exporter, static_cast<int>(api));
}

void IssuesFromWebpageReceiver::requestIssues(const QString &exporter, unsigned int api)
{
    const QUrl url = feedUrl(exporter, api);
    if (!url.isValid() || url.isEmpty()) {
        G_WARN(facility) << "no news feed address";
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "lumicrate");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_currentReply = BoundedReplyBody::get(m_manager, request, maxFeedSize, m_transferTimeoutMs);
}

void IssuesFromWebpageReceiver::replyFinished(QNetworkReply *reply)
{
    // Scheduled ahead of the early returns so that stale and redirected replies are freed too, and
    // deferred because the reply's finished signal is still being delivered.
    reply->deleteLater();
    if (reply != m_currentReply)
        return;
    BoundedReplyBody *bounded = BoundedReplyBody::of(reply);
    // A followed redirect yields a new reply to wait for; otherwise this becomes null, which marks
    // the request as no longer outstanding.
    m_currentReply = bounded->followRedirect();
    if (m_currentReply)
        return;

    // A bound that was met may also surface as a network error, so that case is left to the next
    // check, which logs the actual reason.
    if (reply->error() != QNetworkReply::NoError && bounded->failure() == BoundedReplyBody::Failure::None) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString text = QStringLiteral("connection error: %1 (%2)").arg(reply->errorString()).arg(status);
        if (isRunningUnitTests())
            G_WARN(facility) << text;
        // Returning without the signal keeps a zone's last list in place, whereas an empty list
        // would withdraw it.
        return;
    }
    // A bound met or a redirect not followed.
    if (!bounded->succeeded()) {
        G_WARN(facility) << "feed not read:" << bounded->failureText();
        return;
    }

    const QByteArray body = bounded->take();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        G_WARN(facility) << "JSON parser error:" << parseError.errorString() << QString::fromUtf8(body);
        return;
    }

    QList<GFilteredHelpItem> items = parseFeed(document);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const GFilteredHelpItem &item) { return !item.isEligible(); }),
                items.end());
    // The filter sees only notices that are due today, and its result is not checked against the
    // days again.
    if (m_filter)
        m_filter->filter(items);
    QList<GHelpItem> published;
    published.reserve(items.size());
    for (const GFilteredHelpItem &item : std::as_const(items)) {
        // The treatment goes into the settings only now, so a test whose notice was held back by
        // its days or the filter is not recorded here.
        if (item.isSplitTest())
            splitTestTreatment(item.id(), false);
        published.append(item);
        // Its links were named by the answer at this address.
        published.last().setSource(reply->url());
    }
    emit updateHelpItems(feedCategory, published);
}

QList<GFilteredHelpItem> IssuesFromWebpageReceiver::parseFeed(const QJsonDocument &document)
{
    QList<GFilteredHelpItem> items;
    if (document.isArray() && document.array().isEmpty())
        return items;
    if (!document.isObject()) {
        G_WARN(facility) << "expected object or empty list";
        return items;
    }
    // QJsonObject keeps its members sorted by name.
    const QJsonObject feed = document.object();
    for (auto it = feed.constBegin(); it != feed.constEnd(); ++it) {
        // Stays invalid for a member that is neither object nor array, so that member is skipped
        // and the rest still count.
        GFilteredHelpItem item;
        if (it.value().isObject())
            item = parseHelpItem(it.key(), it.value().toObject(), false);
        else if (it.value().isArray())
            item = parseEntries(it.key(), it.value().toArray());
        if (item.isValid())
            items.append(item);
        else
            G_INFO(facility) << "feed member without a notice:" << it.key();
    }
    return items;
}

GFilteredHelpItem IssuesFromWebpageReceiver::parseEntries(const QString &name, const QJsonArray &array)
{
    QMap<QString, QJsonObject> treatments;
    QStringList order;
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        const QJsonValue treatment = object.value(QStringLiteral("treatment"));
        // One bad element rejects the whole test, before any treatment is assigned.
        if (object.isEmpty() || !treatment.isString() || treatment.toString().isEmpty())
            return GFilteredHelpItem();
        // For a, b, a the list offered is a, b, so a repeated name does not raise its odds; the
        // last object under that name is the one used.
        if (!treatments.contains(treatment.toString()))
            order.append(treatment.toString());
        treatments.insert(treatment.toString(), object);
    }
    assignSplitTestTreatment(name, order);
    const QString assigned = splitTestTreatment(name, true);
    // A treatment assigned earlier in the run may be absent from this feed; value() then gives an
    // empty object, and with no message there is no notice.
    return parseHelpItem(name, treatments.value(assigned), true);
}

GFilteredHelpItem IssuesFromWebpageReceiver::parseHelpItem(const QString &name, const QJsonObject &object,
                                                           bool splitTest)
{
    const QString message = object.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        return GFilteredHelpItem();
    // A missing type counts as info, but an unknown one such as error refuses the notice; an
    // unknown ignoreAction merely falls back to the default.
    const QString type = object.value(QStringLiteral("type")).toString(QStringLiteral("info"));
    GHelpItem::Type itemType;
    if (type == QLatin1String("info"))
        itemType = GHelpItem::Info;
    else if (type == QLatin1String("warning"))
        itemType = GHelpItem::Warning;
    else
        return GFilteredHelpItem();
    const QString ignore = object.value(QStringLiteral("ignoreAction")).toString(QStringLiteral("IgnoreGloballyOrInProject"));
    GHelpItem::IgnoreAction ignoreAction = GHelpItem::IgnoreGloballyOrInProject;
    if (ignore == QLatin1String("IgnoreGlobally"))
        ignoreAction = GHelpItem::IgnoreGlobally;
    else if (ignore == QLatin1String("IgnoreGloballyOrRemindMeLater"))
        ignoreAction = GHelpItem::IgnoreGloballyOrRemindMeLater;
    return GFilteredHelpItem(itemType, name, message, ignoreAction,
                             dayBound(object, QStringLiteral("minDaysSinceFirstStart"), 0),
                             dayBound(object, QStringLiteral("maxDaysSinceFirstStart"), 2147483647), splitTest);
}
