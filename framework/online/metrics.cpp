/*
 * Reports usage events as JSON records sent by HTTP POST, each with the account, the user id and a
 * timestamp. The static track functions go through the current instance and do nothing without
 * one; they emit threadSafeSubmit, whose slot submit builds the record and gives it to post.
 * Records wait in m_queue until startNetwork makes the network manager, and are sent directly from
 * then on. Replies stay in m_pendingReplies until they finish, which is what waitForPendingReplies
 * watches. The user's consent, m_enabled, gates submit and the decoration of links with the user
 * id.
 */
#include "metrics.h"

#include "boundedreplybody.h"
#include "filetools.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "httpaccessmanager.h"
#include "onlinebuildsettings.h"
#include "systeminquiry.h"
#include "widgethelpers.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkReply>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

Metrics *currentInstance = nullptr;
Metrics::SubmitCallback submitCallback;
// Gives the seconds for timestamps; while empty, the system clock is used.
std::function<qint64()> secondsClock;

const int versionNumber = 20100;

QJsonObject toJson(const QVariantHash &properties)
{
    QJsonObject object;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return object;
}

QString readResourceText(const QString &path, bool *opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    return *opened ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

Metrics::Metrics(const QString &accountId, const QString &addressPattern)
    : m_accountId(accountId), m_addressPattern(addressPattern)
{
    // The default connection type queues the call when the signal is emitted on another thread, so
    // submit runs on the instance's own thread.
    connect(this, &Metrics::threadSafeSubmit, this, &Metrics::submit);
    loadSettings();
}

Metrics::~Metrics() = default;

void Metrics::createInstance(const QString &accountId)
{
    createInstance(accountId, OnlineBuildSettings::statisticsUrlPattern());
}

void Metrics::createInstance(const QString &accountId, const QString &addressPattern)
{
    // The old instance is deleted before the new one reads the settings, so the two never exist
    // together.
    destroyInstance();
    currentInstance = new Metrics(accountId, addressPattern);
}

void Metrics::destroyInstance()
{
    delete currentInstance;
    currentInstance = nullptr;
}

Metrics *Metrics::instance()
{
    return currentInstance;
}

void Metrics::loadSettings()
{
    GSettings settings;
    m_userId = settings.statisticsUuid();
    m_enabled = settings.sendStatisticsEnabled();
    // The first run has no id yet: a random one is made and stored, so later runs report the same
    // user. Id128 writes it as 32 hex digits without braces or dashes, which can go into a link as
    // they are.
    if (m_userId.isEmpty()) {
        m_userId = QUuid::createUuid().toString(QUuid::Id128);
        settings.setStatisticsUuid(m_userId);
        settings.setSendStatisticsEnabled(m_enabled);
    }
}

void Metrics::track(const QString &event, const QVariantHash &properties)
{
    Metrics *metrics = currentInstance;
    if (!metrics)
        return;
    emit metrics->threadSafeSubmit(event, toJson(properties));
}

void Metrics::setUserProperty(const QString &name, const QVariant &value)
{
    // An empty event name marks a record that only carries properties; submit then leaves out its
    // "e" field.
    track(QString(), {{name, value}});
}

void Metrics::setUserProperties(const QVariantHash &properties)
{
    track(QString(), properties);
}

void Metrics::trackStart()
{
    if (!currentInstance)
        return;
    SystemInquiry *system = SystemInquiry::instance();
    QVariantHash properties;
    properties.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
    properties.insert(QStringLiteral("version number"), versionNumber);
    properties.insert(QStringLiteral("os"), system->osName());
    properties.insert(QStringLiteral("os version"), system->osVersion());
    properties.insert(QStringLiteral("os main version"), system->osMainVersion());
    properties.insert(QStringLiteral("os language"), osLanguage());
    properties.insert(QStringLiteral("country="), QStringLiteral("country_iso"));
    properties.insert(QStringLiteral("dark mode"), isDarkMode() ? 1 : 0);
    // Without a valid first start date the count is 0 days.
    const QDate firstStart = GSettings().firstStartDate();
    properties.insert(QStringLiteral("days since first start"),
                      firstStart.isValid() ? firstStart.daysTo(QDate::currentDate()) : 0);
    addSystemProperties(properties);
    track(GApplicationHooks::instance().currentProductId() + QStringLiteral(" start"), properties);
    // Added after the start event has been emitted, so only the second record, the one without an
    // event name, has the user id among its properties.
    properties.insert(QStringLiteral("mm user id"), currentInstance->m_userId);
    track(QString(), properties);
}

void Metrics::trackFirstStart()
{
    if (!currentInstance)
        return;
    track(QStringLiteral("first start"),
          {{QStringLiteral("version"), QCoreApplication::applicationVersion()},
           {QStringLiteral("version number"), versionNumber}});
    track(QString(), {{QStringLiteral("tracking session"), QStringLiteral("new-user")},
                      {QStringLiteral("mm user id"), currentInstance->m_userId}});
}

void Metrics::addSystemProperties(QVariantHash &properties)
{
    SystemInquiry *system = SystemInquiry::instance();
    properties.insert(QStringLiteral("os type"), system->osType());
    properties.insert(QStringLiteral("cpu"), system->cpuArchitecture());
    properties.insert(QStringLiteral("cpu name"), system->cpuName());
    properties.insert(QStringLiteral("cpu cores"), QThread::idealThreadCount());
    properties.insert(QStringLiteral("system memory"), system->systemMemory());
    properties.insert(QStringLiteral("form factor"), system->formFactor());
    QSize screenSize;
    // Only a GUI application has screens. Without one the size stays at the default QSize of -1 by
    // -1, which qMax below turns into 0.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screenSize = screen->size();
    }
    properties.insert(QStringLiteral("screen width"), qMax(0, screenSize.width()));
    properties.insert(QStringLiteral("screen height"), qMax(0, screenSize.height()));
}

QString Metrics::osLanguage()
{
    const QLocale locale;
    const QString language = QLocale::languageToCode(locale.language());
    const QString script = QLocale::scriptToCode(locale.script());
    // Chinese is the one language reported with its script, as in "zh-Hans" or "zh-Hant"; others
    // give the bare code, such as "de".
    if (language == QLatin1String("zh") && !script.isEmpty())
        return language + QLatin1Char('-') + script;
    return language;
}

// Names the range a value falls in, so that a report carries a range instead of the exact number.
// The thresholds must be in ascending order, and each is the inclusive upper end of its range.
// With 0, 5 and 10, the value 0 gives "0", 3 gives "1-5", 10 gives "6-10" and 11 gives ">10"; an
// empty list gives an empty string.
QString Metrics::bucketLabel(int value, const QList<int> &thresholds)
{
    int lower = 0;
    for (const int threshold : thresholds) {
        if (threshold < value) {
            lower = threshold + 1;
            continue;
        }
        // A range that holds a single number is written as that number, not as "0-0".
        return lower == threshold ? QString::number(threshold)
                                  : QStringLiteral("%1-%2").arg(lower).arg(threshold);
    }
    return thresholds.isEmpty() ? QString() : QStringLiteral(">%1").arg(thresholds.last());
}

void Metrics::setSubmitCallback(const SubmitCallback &callback)
{
    submitCallback = callback;
}

void Metrics::setClock(const std::function<qint64()> &newClock)
{
    secondsClock = newClock;
}

void Metrics::setEnabled(bool enabled)
{
    // The choice is posted directly instead of through submit, which would drop the opt-out record
    // now that m_enabled is false. The submit callback therefore does not hear of it.
    m_enabled = enabled;
    GSettings().setSendStatisticsEnabled(enabled);
    QJsonObject record;
    record.insert(QStringLiteral("c"), m_accountId);
    record.insert(QStringLiteral("u"), m_userId);
    record.insert(QStringLiteral("ts"), nextTimestamp());
    record.insert(QStringLiteral("opt"), enabled ? QStringLiteral("in") : QStringLiteral("out"));
    post(record);
}

void Metrics::submit(const QString &event, const QJsonObject &properties)
{
    if (!m_enabled)
        return;
    if (submitCallback) {
        // Called through a copy, so a callback that replaces itself with setSubmitCallback does
        // not destroy the function while it runs. The record is still posted afterwards.
        const SubmitCallback callback = submitCallback;
        callback(event, properties);
    }
    QJsonObject record;
    record.insert(QStringLiteral("c"), m_accountId);
    record.insert(QStringLiteral("u"), m_userId);
    record.insert(QStringLiteral("ts"), nextTimestamp());
    if (!event.isEmpty())
        record.insert(QStringLiteral("e"), event);
    if (!properties.isEmpty())
        record.insert(QStringLiteral("p"), properties);
    post(record);
}

// Tells apart records made within one second by adding a thousandth for each further one: three
// records in second 1000 get 1000, 1000.001 and 1000.002. A different second starts the count
// again at 0.
double Metrics::nextTimestamp()
{
    const qint64 seconds = secondsClock ? secondsClock() : QDateTime::currentSecsSinceEpoch();
    if (seconds == m_lastSecond) {
        ++m_sameSecondCount;
    } else {
        m_lastSecond = seconds;
        m_sameSecondCount = 0;
    }
    return double(seconds) + m_sameSecondCount * 0.001;
}

void Metrics::post(const QJsonObject &record)
{
    // Without an account nothing is queued or sent, though submit has already told its callback.
    if (m_accountId.isEmpty())
        return;
    QNetworkRequest request(QUrl(m_addressPattern.arg(m_accountId)));
    request.setRawHeader("User-Agent", "mm-qt");
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // Before startNetwork the finished request is kept, with the timestamp of when it was made,
    // not of when it is sent.
    if (m_network)
        send(request, body);
    else
        m_queue.append({request, body});
}

// Needs m_network to be set; the reply counts as pending until replyFinished removes it.
void Metrics::send(const QNetworkRequest &request, const QByteArray &body)
{
    m_pendingReplies.insert(BoundedReplyBody::post(*m_network, request, body, maxAnswerBytes, m_transferTimeoutMs));
}

void Metrics::startNetwork()
{
    // A second call changes nothing, so the signals are connected only once.
    if (m_network)
        return;
    m_network = new HttpAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &Metrics::replyFinished);
    connect(m_network, &QNetworkAccessManager::sslErrors, this, &Metrics::sslErrors);
    // Sends what was queued in the order it came in. The signals are connected by now, so each of
    // these replies reaches replyFinished.
    while (!m_queue.isEmpty()) {
        const QPair<QNetworkRequest, QByteArray> record = m_queue.takeFirst();
        send(record.first, record.second);
    }
}

void Metrics::replyFinished(QNetworkReply *reply)
{
    m_pendingReplies.remove(reply);
    // The reply is still emitting its signal, so it is deleted later, from the event loop; it can
    // still be asked for its redirect below.
    reply->deleteLater();
    // The follow-up request joins the set before the check for an empty set, so a wait does not
    // end between a redirect and its answer.
    if (QNetworkReply *next = BoundedReplyBody::of(reply)->followRedirect())
        m_pendingReplies.insert(next);
    if (m_pendingReplies.isEmpty() && m_waitLoop)
        QMetaObject::invokeMethod(m_waitLoop, &QEventLoop::quit, Qt::QueuedConnection);
}

void Metrics::sslErrors(QNetworkReply *, const QList<QSslError> &)
{
    // Not ignored: the request fails and finishes like any other.
}

// Lets requests already sent finish, for about passes times intervalMs at most: 3 passes of 1000
// ms hold on for some 3 seconds. Records still in m_queue are not waited for, so without
// startNetwork this returns at once.
void Metrics::waitForPendingReplies(int passes, int intervalMs)
{
    // Each pass processes events for at most one interval, so a server that never answers
    // holds the quit up for no longer than the bound.
    for (int pass = 0; pass < passes && !m_pendingReplies.isEmpty(); ++pass) {
        QEventLoop loop;
        QTimer::singleShot(intervalMs, &loop, &QEventLoop::quit);
        // Set only while the loop runs, so replyFinished can end the wait early and never reaches
        // a loop that is gone.
        m_waitLoop = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waitLoop = nullptr;
    }
}

QString Metrics::decorateLink(const QString &link) const
{
    if (!m_enabled)
        return link;
    const QString separator = link.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    // With two arguments, arg() fills the place markers in ascending order, so %3 takes the user
    // id. "page" becomes "page?_mm=" and the id, "page?x=1" becomes "page?x=1&_mm=" and the id.
    return link + QStringLiteral("%1_mm=%3").arg(separator, m_userId);
}

QString Metrics::decorationId()
{
    // Empty without an instance or while statistics are turned off, so the id is not given out
    // without consent.
    return currentInstance && currentInstance->m_enabled ? currentInstance->m_userId : QString();
}

void Metrics::openDecoratedLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(decorateLink(link), QUrl::TolerantMode));
}

QString Metrics::trackingAgreement()
{
    bool opened = false;
    const QString text = readResourceText(QStringLiteral(":/tracking.txt"), &opened);
    // Whether the file opened decides, not its content: an empty text file is still preferred to
    // the HTML one.
    if (opened)
        return text;
    return readResourceText(QStringLiteral(":/tracking.html"), &opened);
}

QString Metrics::localizedTrackingAgreement(bool plainText)
{
    if (!trackingAvailable())
        return QString();
    // The caller picks the format here; unlike trackingAgreement, this does not turn to the other
    // file when the text comes out empty.
    const QString name = plainText ? QStringLiteral(":/tracking.txt") : QStringLiteral(":/tracking.html");
    return QString::fromUtf8(FileTools::readFile(GApplicationHooks::instance().localizedFile(name)));
}

void Metrics::setTrackingAgreementPresented()
{
    // Stores the agreement's own text, not a mere flag. trackingAgreementPresented asks with the
    // same unlocalized text, so the two must keep using the same source.
    GSettings().addTrackingAgreementPresented(trackingAgreement());
}

bool Metrics::trackingAgreementPresented()
{
    return GSettings().trackingAgreementPresented(trackingAgreement());
}

bool Metrics::trackingAvailable()
{
    return GApplicationHooks::instance().isTrackingAvailable();
}
