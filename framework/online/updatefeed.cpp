/*
 * Posts the update check and picks the highest version out of the RSS answer. The finished reply
 * comes back through a queued signal, and its body goes to parse, which parseXML also enters with
 * bytes handed in directly. There the bytes are vetted by a streaming pass, turned into a document
 * and walked item by item with compareVersions. The winner is stored in the member fields before
 * updateAvailable is emitted, so a receiver can read the getters at once.
 */
#include "updatefeed.h"

#include "boundedreplybody.h"
#include "gapplicationhooks.h"
#include "glogstream.h"
#include "gsettings.h"
#include "gurlprovider.h"
#include "httpaccessmanager.h"
#include "messagebox.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

QUrl updateCheckUrl()
{
    return GApplicationHooks::instance().currentUrlProvider()->updateCheckUrl(GSettings().betaUpdatesEnabled());
}

// The request attribute that carries whether the user started the check.
const QNetworkRequest::Attribute interactiveAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// Everything that is not a digit separates, so "1.2-beta10" gives 1, 2, 10, and text without
// digits gives an empty list.
QList<int> versionParts(const QString &version)
{
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    QList<int> parts;
    for (const QString &part : version.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // A run of digits too large for int counts as 0 instead of being dropped, which keeps the
        // later parts in their positions.
        parts.append(ok ? value : 0);
    }
    return parts;
}

// Checked with a streaming reader before the document is built, whose time grows with the
// square of the nesting depth.
bool readableFeed(const QByteArray &data)
{
    if (data.size() > UpdateFeed::maxFeedBytes)
        return false;
    QXmlStreamReader reader(data);
    // Matches the false passed to setContent in parse: a prefix such as "sparkle:" stays part of
    // the plain name, and a feed that does not declare it is still read.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The root element has depth 1, so 32 open elements pass and the 33rd refuses the feed.
        if (token == QXmlStreamReader::StartElement && ++depth > UpdateFeed::maxFeedDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // A document cut off before its root closes also ends the loop with an error.
    return !reader.hasError();
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QList<int> first = versionParts(a);
    const QList<int> second = versionParts(b);
    const int common = int(qMin(first.size(), second.size()));
    for (int i = 0; i < common; ++i) {
        if (first[i] != second[i])
            return first[i] > second[i] ? 1 : -1;
    }
    // Reached when the shared parts are equal: "1.2" against "1.2.0" gives -1, as trailing zeros
    // are not ignored.
    if (first.size() == second.size())
        return 0;
    return first.size() > second.size() ? 1 : -1;
}

UpdateFeed::UpdateFeed(QObject *parent) : QObject(parent), m_network(new HttpAccessManager(this))
{
    // Queued: a reply that its bounds abort finishes inside the abort, and the failure box runs
    // a loop of its own.
    connect(m_network, &QNetworkAccessManager::finished, this, &UpdateFeed::replyFinished, Qt::QueuedConnection);
}

UpdateFeed::~UpdateFeed() = default;

QUrl UpdateFeed::feedAddress() const
{
    return m_feedAddress.isEmpty() ? updateCheckUrl() : m_feedAddress;
}

void UpdateFeed::check(bool silent)
{
    QNetworkRequest request(updateCheckUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Kept on the request, not in a member, so overlapping checks each retain their own mode.
    request.setAttribute(interactiveAttribute, !silent);
    BoundedReplyBody::post(*m_network, request, QByteArray(), maxFeedBytes, m_transferTimeoutMs);
}

void UpdateFeed::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    BoundedReplyBody *body = BoundedReplyBody::of(reply);
    if (body->followRedirect())
        return;
    const bool interactive = reply->request().attribute(interactiveAttribute, false).toBool();
    if (!body->succeeded()) {
        if (interactive)
            showCriticalMessage(tr("Update check failed"), tr("Can't read app cast feed: %1").arg(body->failureText()));
        return;
    }
    parse(body->take(), interactive, reply->url());
}

void UpdateFeed::parseXML(const QByteArray &data, bool interactiveMode)
{
    parse(data, interactiveMode, updateCheckUrl());
}

void UpdateFeed::parse(const QByteArray &data, bool interactiveMode, const QUrl &answeredBy)
{
    QDomDocument document;
    // The order matters: the document is built only from bytes that readableFeed has accepted.
    if (!readableFeed(data) || !document.setContent(data, false)) {
        if (interactiveMode) {
            showCriticalMessage(tr("Update check failed"), tr("Can't read app cast feed. (No XML)"));
            // The facility of the slot that reads the feed.
            G_WARN("UpdateFeed::parseXML") << "Update check failed, can't parse XML:" << data;
        }
        return;
    }
    const QDomElement rss = document.firstChildElement(QStringLiteral("rss"));
    if (rss.isNull()) {
        if (interactiveMode)
            showCriticalMessage(tr("Update check failed"), tr("Can't read app cast feed. (Not RSS)"));
        return;
    }
    const QDomElement channel = rss.firstChildElement(QStringLiteral("channel"));
    if (channel.isNull()) {
        if (interactiveMode)
            showCriticalMessage(tr("Update check failed"), tr("Can't read app cast feed. (No channel found)"));
        return;
    }

    const QString runningVersion = QCoreApplication::applicationVersion();
    // Results are reset only once a channel is found, so an unreadable answer leaves the earlier
    // ones in place. Starting from the running version means only something newer can replace it.
    m_version = runningVersion;
    m_releaseNotesLink.clear();
    m_downloadUrl.clear();
    m_downloadSignature.clear();
    m_feedAddress = answeredBy;
    // The walk goes on over sibling elements of any name and ends at the first node that is
    // not an element.
    for (QDomNode node = channel.firstChildElement(QStringLiteral("item")); !node.isNull() && node.isElement();
         node = node.nextSibling()) {
        const QDomElement item = node.toElement();
        const QDomElement enclosure = item.firstChildElement(QStringLiteral("enclosure"));
        const QString candidate = enclosure.attribute(QStringLiteral("sparkle:version"));
        // With 1.0 running and items 1.2, 1.1, 1.3, the walk takes 1.2, passes over 1.1 and ends
        // at 1.3. Among equal versions the first listed stays. An item without an enclosure yields
        // an empty version, which never compares as newer.
        if (compareVersions(candidate, m_version) != 1)
            continue;
        m_version = candidate;
        m_releaseNotesLink = item.firstChildElement(QStringLiteral("sparkle:releaseNotesLink")).text();
        m_downloadUrl = enclosure.attribute(QStringLiteral("url"));
        m_downloadSignature = enclosure.attribute(QStringLiteral("sparkle:edSignature"));
    }

    if (m_version != runningVersion) {
        // Skipped versions silence only background checks; a user who asks is offered them again.
        if (interactiveMode || !GSettings().skippedVersions().contains(m_version))
            emit updateAvailable(interactiveMode);
    } else if (interactiveMode) {
        showInformationMessage(tr("No new updates available"),
                               tr("There are no new updates available for %1")
                                       .arg(QGuiApplication::applicationDisplayName()));
    }
}
