#include "updaterdialog.h"

#include "boundedreplybody.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "stylesheets.h"
#include "theme.h"
#include "ui_updaterdialog.h"
#include "updatefeed.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Release notes are a page of text. Laying out rich text costs time that grows with the square
// of its nesting, on the GUI thread, so longer notes are shown cut there and as plain text.
const qint64 maxReleaseNotesBytes = 64 * 1024;
// Laying out nested tables takes twice as long for every level (18 levels take seconds), and
// deep lists and blocks add up too; notes nested deeper than this are shown as plain text.
const int maxTableNesting = 8;
const int maxBlockNesting = 64;

bool nestingFitsRichText(const QString &notes)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*(table|div|ul|ol|dl|blockquote)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    int tables = 0;
    int blocks = 0;
    for (const QRegularExpressionMatch &match : tag.globalMatch(notes)) {
        const int step = match.capturedView(1).isEmpty() ? 1 : -1;
        if (match.capturedView(2).compare(QLatin1String("table"), Qt::CaseInsensitive) == 0)
            tables = qMax(0, tables + step);
        blocks = qMax(0, blocks + step);
        if (tables > maxTableNesting || blocks > maxBlockNesting)
            return false;
    }
    return true;
}

} // namespace

UpdaterDialog::UpdaterDialog(const UpdateFeed &feed)
    : QDialog(nullptr),
      m_network(new QNetworkAccessManager(this)),
      m_ui(new Ui::UpdaterDialog),
      m_downloadUrl(feed.downloadUrl()),
      m_version(feed.version()),
      m_downloadSignature(feed.downloadSignature())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->setupUi(this);
    setDynamicStyleSheet(m_ui->textBrowser, framedScrollAreaStyleSheet);

    connect(m_network, &QNetworkAccessManager::finished, this, &UpdaterDialog::replyFinished);
    QNetworkRequest request{QUrl(feed.releaseNotesLink())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(UpdateFeed::transferTimeoutMs);
    new BoundedReplyBody(m_network->post(request, QByteArray()), maxReleaseNotesBytes);

    const QPixmap icon = GApplicationHooks::instance().currentApplicationIcon();
    if (!icon.isNull())
        m_ui->iconLabel->setPixmap(icon.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QString name = QGuiApplication::applicationDisplayName();
    m_ui->headerLabel->setText(tr("A newer version of %1 is available!").arg(name));
    m_ui->detailLabel->setText(
            tr("%1 %2 is now available - you have %3. Would you like to download it now?")
                    .arg(name, m_version, QCoreApplication::applicationVersion()));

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
    const QString notes = QString::fromUtf8(body ? body->take() : reply->read(maxReleaseNotesBytes));
    if ((body && body->exceeded()) || !nestingFitsRichText(notes))
        m_ui->textBrowser->setPlainText(notes);
    else
        m_ui->textBrowser->setText(notes);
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
