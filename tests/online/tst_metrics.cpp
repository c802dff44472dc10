/*
 * Drives Metrics against a local HTTP server and checks what leaves the program, when, and in
 * which bytes. A typical test creates the single instance, gives consent with setEnabled(true) and
 * lets records out with startNetwork(); until then they wait in a queue. Consent is itself a
 * record, so queue, reply and request counts are one higher than the number of tracked events.
 * Some tests read the requests the server recorded, others a submit callback that is handed event
 * names and properties. Settings file, hooks, clock, callback and system inquiry are shared by the
 * process, so init() and cleanup() set and undo them around each row.
 */
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "metrics.h"
#include "testsupporthttpserver.h"
#include "testsupportsysteminquiry.h"
#include "applicationresources.h"
#include "error.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <numeric>

namespace {

// Takes the place of %1 in pattern(), which gives the request path /12345678/p, and comes back as
// "c" in the record bodies.
const QString account = QStringLiteral("12345678");
// The test clock answers whole seconds and stands still, so records made one after another are
// told apart by thousandths that Metrics adds: 1700000000, 1700000000.001, 1700000000.002.
const qint64 fixedSecond = 1700000000;

// The body is JSON although its content type names form data. Malformed input gives an empty
// object, so a broken body shows up as missing keys in the caller's comparison.
QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot
// named without that ending, which then runs once per row, with init() and cleanup() around each
// row.
class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunStoresIdentity();
    void nothingSentWithoutConsent();
    void queuedUntilNetworkStarts();
    void exactRequest();
    void timestamps();
    void startEvent();
    void firstStartEvent();
    void waitAtQuitIsBounded();
    void waitEndsWhenRepliesFinish();
    void answersAreBounded_data();
    void answersAreBounded();
    void brokenAnswers_data();
    void brokenAnswers();
    void redirectsFollowTheMethodRule_data();
    void redirectsFollowTheMethodRule();
    void trackFromAnotherThread();
    void withoutInstance();
    void decoratedLinks();
    void bucketLabels_data();
    void bucketLabels();
    void osLanguage_data();
    void osLanguage();
    void trackingAgreement();

private:
    // The text keeps its %1 for Metrics to replace with the account. It asks the running server
    // for its address, so it works between init() and cleanup().
    QString pattern() const { return m_server->baseUrl() + "/%1/p"; }

    // Lives for one row, like the server: made in init(), deleted in cleanup(). A stored user id
    // or consent therefore does not reach the next row.
    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
};

// Creates no Metrics instance. Tests do that themselves, so they can prepare stored settings, the
// clock or the server's answers first.
void TestMetrics::init()
{
    initApplicationResources();
    m_settingsDir = new QTemporaryDir;
    GSettingsBase::setSettingsFile(m_settingsDir->filePath("settings.ini"));
    m_server = new LocalHttpServer;
    // The reset comes before the hook is set, since the hooks are one shared object. The product
    // id "vk" is also the first word of the "vk start" event that startEvent() expects.
    GApplicationHooks::reset();
    GApplicationHooks::instance().productId = []() { return QStringLiteral("vk"); };
    // setInstance() takes over the object and deletes it when another one replaces it, so no
    // pointer is kept here.
    SystemInquiry::setInstance(new FakeSystemInquiry);
    // startEvent() expects this version both as text and as the number 20100, which is 2 * 10000 +
    // 1 * 100 + 0.
    QCoreApplication::setApplicationVersion("2.1.0");
    Metrics::setClock([]() { return fixedSecond; });
}

// The instance goes first, because it may still have replies open on m_server. Clock and callback
// follow, as the lambdas of some tests refer to local variables that are gone by now. Qt Test also
// calls this after a failed check, which leaves the test function early.
void TestMetrics::cleanup()
{
    Metrics::destroyInstance();
    Metrics::setClock({});
    Metrics::setSubmitCallback({});
    SystemInquiry::setInstance(nullptr);
    GApplicationHooks::reset();
    delete m_server;
    GSettingsBase::setSettingsFile(QString());
    delete m_settingsDir;
}

// A first run makes an id of 32 lowercase hex digits and stores it at once. Consent is stored too,
// as false: the key exists before anyone has been asked.
void TestMetrics::firstRunStoresIdentity()
{
    Metrics::createInstance(account, pattern());
    const QString id = Metrics::instance()->userId();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
    QCOMPARE(GSettings().statisticsUuid(), id);
    QVERIFY(GSettings().contains("sendStatisticsEnabled"));
    QVERIFY(!GSettings().sendStatisticsEnabled());

    // Creating the instance again must end with the same id, so that one installation stays one
    // user.
    Metrics::createInstance(account, pattern());
    QCOMPARE(Metrics::instance()->userId(), id);
}

// Without consent a report is dropped when it is made, not held back. The empty queue shows this:
// a held record would go out as soon as startNetwork() runs.
void TestMetrics::nothingSentWithoutConsent()
{
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    Metrics::track("vk publish", {{"exporter", "box2d"}});
    Metrics::trackStart();
    Metrics::setUserProperty("x", 1);
    QCOMPARE(metrics->queuedRecordCount(), 0);
    metrics->startNetwork();
    Metrics::track("vk quit");
    // A request that fails to come gives no signal to wait for, so it gets 100 ms to turn up.
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 0);

    // Switching off still tells the service.
    metrics->setEnabled(false);
    QVERIFY(m_server->waitForRequests(1));
    const QJsonObject record = bodyOf(m_server->requests().first());
    // keys() lists the keys sorted. The exact match also shows that the record has neither an
    // event name "e" nor properties "p".
    QCOMPARE(record.keys(), (QStringList{"c", "opt", "ts", "u"}));
    QCOMPARE(record.value("opt").toString(), QString("out"));
    QCOMPARE(record.value("c").toString(), account);
}

void TestMetrics::queuedUntilNetworkStarts()
{
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    metrics->setEnabled(true);
    Metrics::track("first");
    Metrics::track("second", {{"n", 2}});
    Metrics::track("third");
    // Four records for three events: setEnabled(true) queued its opt-in record ahead of them.
    QCOMPARE(metrics->queuedRecordCount(), 4);
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);

    metrics->startNetwork();
    // The second call must change nothing. If it sent the queue again, the server would see more
    // than the four requests counted below.
    metrics->startNetwork();
    QCOMPARE(metrics->queuedRecordCount(), 0);
    QVERIFY(m_server->waitForRequests(4));
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 4);
    QStringList order;
    QList<double> stamps;
    for (const RecordedRequest &request : m_server->requests()) {
        const QJsonObject record = bodyOf(request);
        // An opt record has no "e", so each entry is either "opt:in" or the name of an event.
        order << (record.contains("opt") ? "opt:" + record.value("opt").toString() : record.value("e").toString());
        stamps << record.value("ts").toDouble();
    }
    // Sent in the order reported, even over parallel connections: the stamps tell.
    std::vector<int> indices(order.size());
    std::iota(indices.begin(), indices.end(), 0);
    // Positions are sorted instead of the two lists, so names and stamps stay paired. With the
    // clock standing still the four stamps differ by thousandths, which makes the order definite.
    std::sort(indices.begin(), indices.end(), [&](int a, int b) { return stamps[a] < stamps[b]; });
    QStringList byStamp;
    for (int i : indices)
        byStamp << order[i];
    QCOMPARE(byStamp, (QStringList{"opt:in", "first", "second", "third"}));
}

// Compares raw bytes, so key order and number format count as well as the values. QJsonObject
// keeps its keys sorted, hence "c" first and "u" last in each body.
void TestMetrics::exactRequest()
{
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    const QString user = metrics->userId();
    metrics->startNetwork();
    metrics->setEnabled(true);
    // Waiting after each report fixes the order of arrival. Sent together, the records could
    // overtake each other on parallel connections, and the indices used below would be uncertain.
    QVERIFY(m_server->waitForRequests(1));
    Metrics::track("vk quit");
    QVERIFY(m_server->waitForRequests(2));
    // A null event name makes a record with "p" and without "e", the form that user properties
    // take.
    Metrics::track(QString(), {{"exporter", "box2d"}, {"number of sprites", 3}, {"flag", true}});
    QVERIFY(m_server->waitForRequests(3));

    const QList<RecordedRequest> &requests = m_server->requests();
    for (const RecordedRequest &request : requests) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/12345678/p"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("mm-qt"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }
    // The first stamp within a second has no fraction, because a whole double is written to JSON
    // without decimals.
    QCOMPARE(requests[0].body, QString(R"({"c":"12345678","opt":"in","ts":1700000000,"u":"%1"})").arg(user).toUtf8());
    QCOMPARE(requests[1].body, QString(R"({"c":"12345678","e":"vk quit","ts":1700000000.001,"u":"%1"})").arg(user).toUtf8());
    QCOMPARE(requests[2].body,
             QString(R"({"c":"12345678","p":{"exporter":"box2d","flag":true,"number of sprites":3},"ts":1700000000.002,"u":"%1"})")
                     .arg(user).toUtf8());
}

void TestMetrics::timestamps()
{
    qint64 now = fixedSecond;
    // The lambda reads now by reference, so changing the variable further down moves the clock
    // without installing a new one.
    Metrics::setClock([&]() { return now; });
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    QCOMPARE(metrics->nextTimestamp(), double(now));
    QCOMPARE(metrics->nextTimestamp(), now + 0.001);
    QCOMPARE(metrics->nextTimestamp(), now + 0.002);
    now += 5;
    QCOMPARE(metrics->nextTimestamp(), double(now));
}

// trackStart() submits twice: the event "vk start" with its properties, then the same properties
// under a null name as user properties, with the user id added. The first start is consumed
// beforehand, so the test does not depend on that state.
void TestMetrics::startEvent()
{
    GSettings().consumeFirstStart();
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    metrics->setEnabled(true);
    QList<QPair<QString, QJsonObject>> submitted;
    Metrics::setSubmitCallback([&](const QString &event, const QJsonObject &properties) {
        submitted.append({event, properties});
    });
    Metrics::trackStart();
    QCOMPARE(submitted.size(), 2);
    QCOMPARE(submitted[0].first, QString("vk start"));
    QCOMPARE(submitted[1].first, QString());
    const QJsonObject start = submitted[0].second;
    // Sixteen of the seventeen properties are checked by name below; the count notices one that is
    // added or lost.
    QCOMPARE(start.size(), 17);
    QCOMPARE(start.value("version").toString(), QString("2.1.0"));
    QCOMPARE(start.value("version number").toInt(), 20100);
    // The system values from here on, such as "TestOS" and 16384, are the answers of the
    // FakeSystemInquiry set in init(). Core count and screen size come from the real machine and
    // are compared with what Qt reports.
    QCOMPARE(start.value("os").toString(), QString("TestOS"));
    QCOMPARE(start.value("os version").toString(), QString("11"));
    QCOMPARE(start.value("os main version").toString(), QString("11"));
    QCOMPARE(start.value("country=").toString(), QString("country_iso"));
    QCOMPARE(start.value("days since first start").toInt(), 0);
    QCOMPARE(start.value("os type").toString(), QString("TestType"));
    QCOMPARE(start.value("cpu").toString(), QString("intel"));
    QCOMPARE(start.value("cpu name").toString(), QString("Test CPU 3000"));
    QCOMPARE(start.value("cpu cores").toInt(), QThread::idealThreadCount());
    QCOMPARE(start.value("system memory").toInt(), 16384);
    QCOMPARE(start.value("form factor").toString(), QString("laptop"));
    // The value depends on the desktop the test runs on, so just its type is checked: a number,
    // not a JSON boolean.
    QVERIFY(start.value("dark mode").isDouble());
    QCOMPARE(start.value("screen width").toInt(), QGuiApplication::primaryScreen()->size().width());
    QCOMPARE(start.value("screen height").toInt(), QGuiApplication::primaryScreen()->size().height());

    QJsonObject user = submitted[1].second;
    // take() removes the id from this copy; what remains has to equal the properties of the event.
    QCOMPARE(user.take("mm user id").toString(), metrics->userId());
    QCOMPARE(user, start);

    // Both become records in the queue: the event with "e", the user properties without.
    QCOMPARE(metrics->queuedRecordCount(), 3);
    metrics->startNetwork();
    QVERIFY(m_server->waitForRequests(3));
}

// The very first start reports less than a normal one: the two version properties with the event,
// and a session marker with the user id as user properties.
void TestMetrics::firstStartEvent()
{
    Metrics::createInstance(account, pattern());
    Metrics::instance()->setEnabled(true);
    QList<QPair<QString, QJsonObject>> submitted;
    Metrics::setSubmitCallback([&](const QString &event, const QJsonObject &properties) {
        submitted.append({event, properties});
    });
    Metrics::trackFirstStart();
    QCOMPARE(submitted.size(), 2);
    QCOMPARE(submitted[0].first, QString("first start"));
    QCOMPARE(submitted[0].second, (QJsonObject{{"version", "2.1.0"}, {"version number", 20100}}));
    QCOMPARE(submitted[1].first, QString());
    QCOMPARE(submitted[1].second, (QJsonObject{{"tracking session", "new-user"},
                                               {"mm user id", Metrics::instance()->userId()}}));
}

void TestMetrics::waitAtQuitIsBounded()
{
    // No answer ever comes, so both replies stay open for the whole test.
    m_server->setDefaultResponse(PreparedResponse::never());
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    metrics->setEnabled(true);
    metrics->startNetwork();
    Metrics::track("vk quit");
    // Both requests have reached the server before the wait is timed, so setting up connections is
    // not part of the measurement.
    QVERIFY(m_server->waitForRequests(2));
    QCOMPARE(metrics->pendingReplyCount(), 2);
    QElapsedTimer clock;
    clock.start();
    // The wait has to end by its own limit, given by the arguments, as no reply can end it. It
    // gives up without aborting anything: both replies are still pending afterwards.
    metrics->waitForPendingReplies(4, 25);
    QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(metrics->pendingReplyCount(), 2);
    // Destroying the instance drops the open replies without waiting.
    Metrics::destroyInstance();
}

void TestMetrics::waitEndsWhenRepliesFinish()
{
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    QElapsedTimer clock;
    clock.start();
    // With no reply open the call returns at once instead of sitting out its default limit.
    metrics->waitForPendingReplies();
    QVERIFY(clock.elapsed() < 50);

    metrics->setEnabled(true);
    metrics->startNetwork();
    Metrics::track("vk quit");
    // A reply counts as pending from the moment its record is sent, before the event loop has run.
    // The two are the opt-in record and "vk quit".
    QCOMPARE(metrics->pendingReplyCount(), 2);
    clock.restart();
    // The replies must finish inside this call, since nothing between here and the next check
    // gives them another chance.
    metrics->waitForPendingReplies(20, 100);
    QCOMPARE(metrics->pendingReplyCount(), 0);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestMetrics::answersAreBounded_data()
{
    QTest::addColumn<int>("answer"); // 0 none, 1 one byte at a time, 2 endless
    QTest::newRow("no answer") << 0;
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("endless answer") << 2;
}

void TestMetrics::answersAreBounded()
{
    QFETCH(int, answer);
    // The order has to match the numbers in the answer column, which is used as the index.
    const PreparedResponse responses[] = {PreparedResponse::never(), PreparedResponse::trickle(20),
                                          PreparedResponse::endless()};
    m_server->setDefaultResponse(responses[answer]);
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    // Short, so that the rows end quickly. A trickled answer keeps bringing bytes, so a limit on
    // silence alone might not end it.
    metrics->setTransferTimeout(150);
    metrics->setEnabled(true);
    // Taken before any traffic, so that the growth measured at the end covers the whole transfer.
    const qint64 resident = residentBytes();
    metrics->startNetwork();
    // The one reply belongs to the opt-in record, which was queued by setEnabled(true) and sent by
    // startNetwork().
    QCOMPARE(metrics->pendingReplyCount(), 1);
    // Nobody reads a statistics answer, so none may pile up or hold a transfer open.
    QTRY_COMPARE_WITH_TIMEOUT(metrics->pendingReplyCount(), 0, 2000);
    // The client may drop its reply before the server notices the closed connection, so the
    // server's side gets a wait of its own.
    QTRY_VERIFY(m_server->endlessBodiesClosed());
    // Loopback fills fast before the abort closes the connection; a client that read on
    // would keep the connection open and the count climbing.
    QVERIFY(m_server->endlessBytesSent() < 256 * 1024 * 1024);
    // Nor did the network layer take in the rest of it.
    QVERIFY2(residentBytes() - resident < boundedGrowthBytes, qPrintable(QString::number(residentBytes() - resident)));
}

void TestMetrics::brokenAnswers_data()
{
    addBrokenAnswerRows();
}

void TestMetrics::brokenAnswers()
{
    QFETCH(int, answer);
    // The leading colons pick the free helper function; without them the name would mean this test
    // slot.
    m_server->setDefaultResponse(::brokenAnswers().at(answer).response);
    // The build's deadline.
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    metrics->startNetwork();
    // Consent is stored before its record goes out.
    metrics->setEnabled(true);
    Metrics::track("vk quit");
    // Set up before the waits, so that the handling of the broken answers falls into the time it
    // watches.
    const EventLoopGaps gaps;
    QCOMPARE(metrics->pendingReplyCount(), 2);
    QVERIFY(waitUntil([&]() { return metrics->pendingReplyCount() == 0; }));
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    // Time for a second try that must not come.
    QTest::qWait(100);
    // Once each, in whatever order their connections came.
    QStringList records;
    // A record has either "opt" or "e", and a missing key reads as an empty string. Joining the
    // two gives "in" for the consent record and "vk quit" for the event.
    for (const RecordedRequest &request : m_server->requests())
        records << bodyOf(request).value("opt").toString() + bodyOf(request).value("e").toString();
    records.sort();
    QCOMPARE(records, (QStringList{"in", "vk quit"}));
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
}

// Each row lists one method more than statuses: the first request plus one per hop. 301, 302 and
// 303 turn the POST into a GET, while 307 and 308 repeat it as it was.
void TestMetrics::redirectsFollowTheMethodRule_data()
{
    QTest::addColumn<QList<int>>("statuses"); // of the hops, in turn
    QTest::addColumn<QByteArrayList>("methods"); // of every request the server gets
    QTest::newRow("301") << QList<int>{301} << QByteArrayList{"POST", "GET"};
    QTest::newRow("302") << QList<int>{302} << QByteArrayList{"POST", "GET"};
    QTest::newRow("303") << QList<int>{303} << QByteArrayList{"POST", "GET"};
    QTest::newRow("307") << QList<int>{307} << QByteArrayList{"POST", "POST"};
    QTest::newRow("308") << QList<int>{308} << QByteArrayList{"POST", "POST"};
    QTest::newRow("307 then 303") << QList<int>{307, 303} << QByteArrayList{"POST", "POST", "GET"};
    // Once a GET, always a GET: nothing brings the dropped record back.
    QTest::newRow("303 then 307") << QList<int>{303, 307} << QByteArrayList{"POST", "GET", "GET"};
}

void TestMetrics::redirectsFollowTheMethodRule()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArrayList, methods);
    // Builds a chain in which each target redirects to the next. The row "307 then 303" gives
    // /12345678/p, /hop1 and /hop2, in line with its methods POST, POST and GET. The last target
    // gets no response of its own and falls to the server's default.
    QByteArrayList targets{"/12345678/p"};
    for (int hop = 0; hop < statuses.size(); ++hop) {
        const QByteArray next = "/hop" + QByteArray::number(hop + 1);
        m_server->setResponse(targets.last(), {statuses[hop], "", {{"Location", next}}});
        targets.append(next);
    }
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    metrics->startNetwork();
    metrics->setEnabled(true);
    QVERIFY(m_server->waitForRequests(methods.size()));
    // The last answer must be in before requests are counted; a further redirect or retry would
    // otherwise be missed.
    QTRY_COMPARE(metrics->pendingReplyCount(), 0);

    const QList<RecordedRequest> &requests = m_server->requests();
    QCOMPARE(requests.size(), methods.size());
    const QByteArray record = requests[0].body;
    QCOMPARE(bodyOf(requests[0]).value("opt").toString(), QString("in"));
    for (int i = 0; i < requests.size(); ++i) {
        const RecordedRequest &request = requests[i];
        QCOMPARE(request.target, targets[i]);
        QCOMPARE(request.method, methods[i]);
        QCOMPARE(request.headers.value("user-agent"), QByteArray("mm-qt"));
        // A repeated POST carries the same record and type as the first. A GET has lost the body,
        // and with it both headers that describe one.
        if (methods[i] == "POST") {
            QCOMPARE(request.body, record);
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        } else {
            QCOMPARE(request.body, QByteArray());
            QVERIFY(!request.headers.contains("content-type"));
            QVERIFY(!request.headers.contains("content-length"));
        }
    }
}

// track() may be called from any thread, but the submit callback has to run on the thread that
// created the instance.
void TestMetrics::trackFromAnotherThread()
{
    Metrics::createInstance(account, pattern());
    Metrics::instance()->setEnabled(true);
    QThread *guiThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    QString event;
    Metrics::setSubmitCallback([&](const QString &name, const QJsonObject &) {
        ranOn = QThread::currentThread();
        event = name;
    });
    QThread *worker = QThread::create([]() { Metrics::track("from worker", {{"n", 1}}); });
    worker->start();
    // This blocks the main thread while track() runs in the worker. A track() that waited for the
    // main thread to take the event would hang here until the 2000 ms are over.
    QVERIFY(worker->wait(2000));
    delete worker;
    // The event is handed over through the event loop, which first runs in this wait.
    QVERIFY(waitUntil([&]() { return ranOn != nullptr; }));
    QCOMPARE(ranOn, guiThread);
    QCOMPARE(event, QString("from worker"));
}

// Reports made before the instance exists or after it is destroyed are dropped without reaching
// the callback. The count of 0 also shows that setEnabled(true) does not go through the callback,
// although it makes a record.
void TestMetrics::withoutInstance()
{
    int calls = 0;
    Metrics::setSubmitCallback([&](const QString &, const QJsonObject &) { ++calls; });
    Metrics::track("lost");
    Metrics::createInstance(account, pattern());
    Metrics::instance()->setEnabled(true);
    Metrics::destroyInstance();
    Metrics::track("lost too");
    Metrics::trackStart();
    QCOMPARE(calls, 0);
    QVERIFY(!Metrics::instance());
}

// The user id is added to links with consent only; before that the link comes back unchanged and
// the decoration id is empty.
void TestMetrics::decoratedLinks()
{
    Metrics::createInstance(account, pattern());
    Metrics *metrics = Metrics::instance();
    const QString id = metrics->userId();
    QCOMPARE(metrics->decorateLink("http://127.0.0.1/a"), QString("http://127.0.0.1/a"));
    QVERIFY(Metrics::decorationId().isEmpty());
    metrics->setEnabled(true);
    // The separator depends on the link: "?" starts a query, "&" continues the one that is already
    // there.
    QCOMPARE(metrics->decorateLink("http://127.0.0.1/a"), "http://127.0.0.1/a?_mm=" + id);
    QCOMPARE(metrics->decorateLink("http://127.0.0.1/a?x=1"), "http://127.0.0.1/a?x=1&_mm=" + id);
    QCOMPARE(Metrics::decorationId(), id);
}

// With the bounds 0, 1, 5 and 10 a value falls to the first bound that is not below it. For 3 that
// is 5; the bound before it is 1, so the label is "2-5". The bound itself belongs to its bucket,
// as 5 shows, and 50 lies above the last one.
void TestMetrics::bucketLabels_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("3") << 3 << "2-5";
    QTest::newRow("5") << 5 << "2-5";
    QTest::newRow("7") << 7 << "6-10";
    QTest::newRow("50") << 50 << ">10";
}

void TestMetrics::bucketLabels()
{
    QFETCH(int, value);
    QFETCH(QString, label);
    QCOMPARE(Metrics::bucketLabel(value, {0, 1, 5, 10}), label);
}

// A plain language code is enough for German. Chinese adds the script, because simplified and
// traditional differ in writing, not in language.
void TestMetrics::osLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "de";
    QTest::newRow("simplified Chinese") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China) << "zh-Hans";
    QTest::newRow("traditional Chinese") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan) << "zh-Hant";
}

void TestMetrics::osLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    // A default-constructed QLocale copies the current default. It is put back before the
    // comparison, because a failing QCOMPARE returns at once and would leave the changed default
    // to later tests.
    const QLocale before;
    QLocale::setDefault(locale);
    const QString result = Metrics::osLanguage();
    QLocale::setDefault(before);
    QCOMPARE(result, code);
}

void TestMetrics::trackingAgreement()
{
    const QString text = Metrics::trackingAgreement();
    QVERIFY(text.contains("<html>"));
    QVERIFY(text.contains("Ostrel sends"));
    // With no language hook set, the localized text is the default one.
    QCOMPARE(Metrics::localizedTrackingAgreement(false), text);
    GApplicationHooks::instance().languageCode = []() { return QStringLiteral("de"); };
    const QString german = Metrics::localizedTrackingAgreement(false);
    QVERIFY(!german.isEmpty() && german != text);
    GApplicationHooks::instance().languageCode = {};
    QVERIFY(!Metrics::trackingAgreementPresented());
    // Marking the agreement twice must leave one entry in the stored list, not two.
    Metrics::setTrackingAgreementPresented();
    Metrics::setTrackingAgreementPresented();
    QVERIFY(Metrics::trackingAgreementPresented());
    QCOMPARE(GSettings().value("trackingAgreementPresented").toStringList().size(), 1);

    GApplicationHooks::instance().trackingAvailable = []() { return false; };
    QVERIFY(Metrics::localizedTrackingAgreement(false).isEmpty());
    // Must be cleared first: while the hook says false, the call returns an empty text, as just
    // shown, and would not get as far as the lookup that throws.
    GApplicationHooks::instance().trackingAvailable = {};
    // The plain-text page is not among the resources.
    QVERIFY_THROWS_EXCEPTION(Error, Metrics::localizedTrackingAgreement(true));
}

// Needs a GUI application, because startEvent() reads the primary screen.
QTEST_MAIN(TestMetrics)
#include "tst_metrics.moc"
