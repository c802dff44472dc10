#include "updaterdialog.h"

#include "boundedreplybody.h"
#include "gapplicationhooks.h"
#include "glogstream.h"
#include "gsettings.h"
#include "httpaccessmanager.h"
#include "messagebox.h"
#include "peeraddress.h"
#include "remotetextdocument.h"
#include "stylesheets.h"
#include "theme.h"
#include "ui_updaterdialog.h"
#include "updatefeed.h"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace {

// Qt's reading of markup takes time that grows with the square of its nesting, so notes with
// more possible tags than this are not read as markup at all: every tag starts with a '<'.
const int maxTags = 2000;
// Laying out a table lays out its cells more than once, so each level of tables doubles the
// work for what it holds; deep lists add up too.
const int maxTableNesting = 8;
const int maxListNesting = 64;
// What laying out the notes may cost, in characters weighted by their table nesting: about a
// tenth of a second.
const qint64 layoutBudget = 300000;
const qint64 blockCost = 32;
const qint64 tableCost = 256;
// A line breaks only where its text allows, and laying out a run without a break point takes
// time that grows with the square of its length.
const int maxUnbrokenRun = 1000;
const QChar zeroWidthSpace(0x200B);

int longestUnbrokenRun(const QString &text)
{
    int longest = 0;
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() || c == zeroWidthSpace ? 0 : run + 1;
        longest = qMax(longest, run);
    }
    return longest;
}

// The notes as plain text, with a break point every so often in a run that has none.
QString breakableText(const QString &notes)
{
    if (longestUnbrokenRun(notes) <= maxUnbrokenRun)
        return notes;
    QString text;
    text.reserve(notes.size() + notes.size() / maxUnbrokenRun);
    int run = 0;
    for (const QChar c : notes) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > maxUnbrokenRun) {
            text += zeroWidthSpace;
            run = 1;
        }
        text += c;
    }
    return text;
}

struct PendingFrame
{
    QTextFrame *frame;
    int tables;
};

} // namespace

bool UpdaterDialog::showsAsRichText(const QString &notes)
{
    if (!Qt::mightBeRichText(notes) || notes.count(QLatin1Char('<')) > maxTags)
        return false;
    // Judged by what Qt builds of the notes, so markup it skips (comments, attribute values)
    // counts for nothing and what it nests counts in full.
    RemoteTextDocument document;
    document.setHtml(notes);
    qint64 cost = 0;
    QList<PendingFrame> pending{{document.rootFrame(), 0}};
    while (!pending.isEmpty()) {
        const PendingFrame current = pending.takeLast();
        int tables = current.tables;
        if (qobject_cast<QTextTable *>(current.frame)) {
            if (++tables > maxTableNesting)
                return false;
            cost += tableCost << tables;
        }
        for (auto it = current.frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                pending.append({child, tables});
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (block.textList() && block.textList()->format().indent() > maxListNesting)
                return false;
            if (longestUnbrokenRun(block.text()) > maxUnbrokenRun)
                return false;
            cost += (block.length() + blockCost) << tables;
            if (cost > layoutBudget)
                return false;
        }
    }
    return cost <= layoutBudget;
}

UpdaterDialog::UpdaterDialog(const UpdateFeed &feed)
    : QDialog(nullptr),
      m_network(new HttpAccessManager(this)),
      m_ui(new Ui::UpdaterDialog),
      m_downloadUrl(feed.downloadUrl()),
      m_version(feed.version()),
      m_downloadSignature(feed.downloadSignature()),
      m_feedAddress(feed.feedAddress())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->setupUi(this);
    m_notesAddress = QUrl(feed.releaseNotesLink());
    // The notes come from a server: they load nothing, and their links open nothing inside and
    // only what the peer gate allows outside.
    RemoteTextDocument::install(m_ui->textBrowser,
                                [this](const QUrl &link) { return peerAddressAllowed(m_notesAddress, link); });
    setDynamicStyleSheet(m_ui->textBrowser, framedScrollAreaStyleSheet);

    connect(m_network, &QNetworkAccessManager::finished, this, &UpdaterDialog::replyFinished);
    QNetworkRequest request(m_notesAddress);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    BoundedReplyBody::post(*m_network, request, QByteArray(), maxReleaseNotesBytes, feed.transferTimeout(),
                           m_feedAddress);

    const QPixmap icon = GApplicationHooks::instance().currentApplicationIcon();
    if (!icon.isNull())
        m_ui->iconLabel->setPixmap(icon.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QString name = QGuiApplication::applicationDisplayName();
    m_ui->headerLabel->setText(tr("A newer version of %1 is available!").arg(name));
    m_ui->detailLabel->setText(
            tr("%1 %2 is now available - you have %3. Would you like to download it now?")
                    .arg(name, elidedBoxText(m_version), QCoreApplication::applicationVersion()));

    connect(m_ui->skipVersionButton, &QPushButton::clicked, this, &UpdaterDialog::onSkipVersionButtonClicked);
    connect(m_ui->remindMeLaterButton, &QPushButton::clicked, this, &UpdaterDialog::onRemindMeLaterButtonClicked);
    connect(m_ui->installUpdateButton, &QPushButton::clicked, this, &UpdaterDialog::onInstallUpdateButtonClicked);
}

UpdaterDialog::~UpdaterDialog()
{
    delete m_ui;
}

void UpdaterDialog::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    BoundedReplyBody *body = BoundedReplyBody::of(reply);
    if (body->followRedirect())
        return;
    // Notes that cannot be fetched leave the browser empty; an address that was refused is worth
    // a line of the log.
    if (body->failure() == BoundedReplyBody::Failure::AddressRefused
        || body->failure() == BoundedReplyBody::Failure::RedirectRefused) {
        G_WARN("UpdaterDialog") << "release notes not fetched:" << body->failureText();
        return;
    }
    // Notes whose transfer broke off (a reset, a body short of its length) were not fetched;
    // an error page of the server is still its answer, and notes cut at the limit are shown as
    // plain text.
    const QNetworkReply::NetworkError error = reply->error();
    const bool broken = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            || (error >= QNetworkReply::ProtocolUnknownError && error < QNetworkReply::InternalServerError);
    if (broken && !body->exceeded())
        return;
    m_notesAddress = reply->url();
    // Notes cut at the limit are no whole document.
    const QString notes = QString::fromUtf8(body->take());
    setReleaseNotes(notes, !body->exceeded());
}

void UpdaterDialog::setReleaseNotes(const QString &notes, bool whole)
{
    if (whole && showsAsRichText(notes))
        m_ui->textBrowser->setHtml(notes);
    else
        m_ui->textBrowser->setPlainText(breakableText(notes));
}

void UpdaterDialog::onSkipVersionButtonClicked()
{
    GSettings().addSkippedVersion(m_version);
    done(0);
}

void UpdaterDialog::onRemindMeLaterButtonClicked()
{
    done(0);
}

void UpdaterDialog::onInstallUpdateButtonClicked()
{
    emit installUpdateClicked(m_downloadUrl, m_downloadSignature);
    done(1);
}
