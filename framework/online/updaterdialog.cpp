#include "updaterdialog.h"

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

namespace {

// Release notes are a page of text; more than this is not shown.
const qint64 maxReleaseNotesBytes = 4 * 1024 * 1024;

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
    m_network->post(request, QByteArray());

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
    const QByteArray notes = reply->read(maxReleaseNotesBytes);
    m_ui->textBrowser->setText(QString::fromUtf8(notes));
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
