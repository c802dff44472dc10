/*
 * Runs IssuesFromWebpageReceiver against a local HTTP server, from the request to the published
 * notices and, in some tests, on to the boxes and links of a GHelpZone. A test sets the server's
 * answers, points the receiver's target at a path and calls requestIssues; the network manager's
 * finished signal and the updateHelpItems signal then tell what came of it. The spies have to be
 * connected before the request is made. Server and receiver are made anew for each test and data
 * row, and the stored first start and split tests are cleared with them.
 */
#include "fifoprobe.h"
#include "ghelpbox.h"
#include "ghelpitem.h"
#include "ghelpzone.h"
#include "gsettings.h"
#include "issuesfromwebpagereceiver.h"
#include "stylesheets.h"
#include "testsupporthttpserver.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sends the request to the local server: the two arguments of requestIssues have no effect on the
// address, so target has to be set before each call.
class TestReceiver : public IssuesFromWebpageReceiver
{
public:
    QUrl target;

protected:
    QUrl feedUrl(const QString &, unsigned int) const override { return target; }
};

// Takes the place of the desktop for the schemes a test registers, so an opened address ends up in
// a list that can be compared.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The notices feed served by a local server that the test starts and stops.
class TestIssuesFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void validFeed();
    void feedsThatPublishNothing_data();
    void feedsThatPublishNothing();
    void topLevelArrays_data();
    void topLevelArrays();
    void splitTests();
    void onlyTheLatestRequestCounts();
    void hostileLinksAreNotOpened();
    void noticesLoadNothing_data();
    void noticesLoadNothing();
    void noticeLinksPassTheGate_data();
    void noticeLinksPassTheGate();
    void feedBehindRedirects_data();
    void feedBehindRedirects();
    void brokenAnswers_data();
    void brokenAnswers();

private:
    // Requests the path and waits until the receiver has handled the reply; returns what it
    // published, or null when it published nothing.
    std::optional<QList<GHelpItem>> fetch(const QString &path);

    // Declared before the receiver and therefore destroyed after it, so the server outlives the
    // object that sends requests to it.
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<TestReceiver> m_receiver;
};

void TestIssuesFeed::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("IssuesFeed"));
}

void TestIssuesFeed::init()
{
    // Without a stored date the day conditions are judged as on the day of the first start: a
    // minimum of 3 fails.
    GSettings().remove(QStringLiteral("firstStartDate"));
    GSettings().remove(QStringLiteral("test"));
    m_server = std::make_unique<LocalHttpServer>();
    // A path that a test has not set up answers 404, which publishes nothing.
    m_server->setDefaultResponse({404, "not found"});
    // Also replaces a receiver that the previous test released to a zone, which left this pointer
    // null.
    m_receiver = std::make_unique<TestReceiver>();
}

std::optional<QList<GHelpItem>> TestIssuesFeed::fetch(const QString &path)
{
    // The receiver keeps its network manager as a child object, so the test can watch replies
    // without an accessor for it.
    auto *manager = m_receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    QSignalSpy published(m_receiver.get(), &GHelpItemProvider::updateHelpItems);
    m_receiver->target = m_server->url(path);
    m_receiver->requestIssues(QStringLiteral("box2d"), 3);
    // A timeout and a double publication both end as null, so a caller's QVERIFY fails on either.
    if (!finished.wait(5000) || published.size() > 1)
        return std::nullopt;
    if (published.isEmpty())
        return std::nullopt;
    // The signal's first argument is the category under which the zone files the notices; the list
    // itself is the second.
    if (published.first().first().toString() != QLatin1String("server feed"))
        return std::nullopt;
    return published.first().at(1).value<QList<GHelpItem>>();
}

void TestIssuesFeed::validFeed()
{
    // Of the ten members three survive. The types "error" and "Warning" are not accepted, a
    // missing or empty message drops the notice, 5 is no object, "later" needs day 3, and "old"
    // ended before day 0.
    m_server->setResponse("/feed", {200, R"({
        "zeta": {"message": "Last <b>one</b>", "type": "warning", "ignoreAction": "IgnoreGloballyOrRemindMeLater"},
        "alpha": {"message": "First", "ignoreAction": "IgnoreGlobally", "minDaysSinceFirstStart": 0.5},
        "beta": {"message": "Unknown dismissal", "ignoreAction": "Whatever", "maxDaysSinceFirstStart": "12"},
        "error": {"message": "No such type", "type": "error"},
        "capital": {"message": "Wrong case", "type": "Warning"},
        "noMessage": {"type": "info"},
        "emptyMessage": {"message": ""},
        "number": 5,
        "later": {"message": "Not yet", "minDaysSinceFirstStart": 3},
        "old": {"message": "Too late", "maxDaysSinceFirstStart": -1}
    })"});
    const auto items = fetch("/feed");
    QVERIFY(items);
    QStringList ids;
    for (const GHelpItem &item : *items)
        ids.append(item.id());
    // QJsonObject sorts its keys, so "zeta" comes last although the text names it first.
    QCOMPARE(ids, (QStringList{"alpha", "beta", "zeta"}));
    // The notice "alpha" names no type and becomes Info, and its minimum of 0.5 days does not hold
    // it back on the first day.
    QCOMPARE(items->at(0).type(), GHelpItem::Info);
    QCOMPARE(items->at(0).ignoreAction(), GHelpItem::IgnoreGlobally);
    // An unknown ignore action does not drop the notice; it falls back to the same value a
    // default-constructed item has.
    QCOMPARE(items->at(1).ignoreAction(), GHelpItem::IgnoreGloballyOrInProject);
    QCOMPARE(items->at(2).type(), GHelpItem::Warning);
    QCOMPARE(items->at(2).ignoreAction(), GHelpItem::IgnoreGloballyOrRemindMeLater);
    // The markup is published as received; what a label may do with it is settled later, when the
    // box is built.
    QCOMPARE(items->at(2).text(), QStringLiteral("Last <b>one</b>"));
    QVERIFY(items->at(2).solutions().isEmpty());

    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path(), QByteArray("/feed"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("lumicrate"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestIssuesFeed::feedsThatPublishNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Both closing braces are missing, so the parser reports an error.
    QTest::newRow("malformed") << 200 << QByteArray(R"({"a": {"message": "x")");
    // The body would be a valid feed, so the status alone has to stop it.
    QTest::newRow("not found") << 404 << QByteArray(R"({"a": {"message": "x"}})");
    QTest::newRow("server error") << 500 << QByteArray();
    // Qt's parser takes no bare value as a document.
    QTest::newRow("bare string") << 200 << QByteArray(R"("text")");
    QByteArray huge = R"({"a": {"message": ")";
    // The message alone fills the limit and the JSON around it adds 22 bytes, 19 before and 3
    // after. The text is well formed, so size is the only ground for refusing it.
    huge += QByteArray(IssuesFromWebpageReceiver::maxFeedSize, 'x') + R"("}})";
    QTest::newRow("oversized") << 200 << huge;
}

void TestIssuesFeed::feedsThatPublishNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->setResponse("/good", {200, R"({"kept": {"message": "Kept"}})"});
    m_server->setResponse("/bad", {status, body});
    // Publishing once first shows that the receiver works, so the silence after the bad answer
    // means something.
    QVERIFY(fetch("/good"));

    auto *manager = m_receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    QSignalSpy published(m_receiver.get(), &GHelpItemProvider::updateHelpItems);
    m_receiver->target = m_server->url("/bad");
    m_receiver->requestIssues(QString(), 1);
    QVERIFY(finished.wait(5000));
    // Gives handling that was queued behind the finished signal a chance to run before the check
    // for silence.
    QCoreApplication::processEvents();
    // Nothing withdraws what the good feed published.
    QVERIFY(published.isEmpty());
}

void TestIssuesFeed::topLevelArrays_data()
{
    QTest::addColumn<QByteArray>("body");
    // Unlike a bare string, an array is a whole JSON document, so it counts as a feed without
    // notices. The empty list is published, and a zone that receives it drops the category's
    // boxes.
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("array with members") << QByteArray(R"([{"message": "x"}])");
}

void TestIssuesFeed::topLevelArrays()
{
    QFETCH(QByteArray, body);
    m_server->setResponse("/feed", {200, body});
    const auto items = fetch("/feed");
    QVERIFY(items);
    QVERIFY(items->isEmpty());
}

void TestIssuesFeed::splitTests()
{
    // A member whose value is an array is a split test with one element per treatment. In "broken"
    // the second element names no treatment, which rules out the whole test, the complete first
    // element included.
    m_server->setResponse("/feed", {200, R"({
        "broken": [{"treatment": "a", "message": "A"}, {"message": "B"}],
        "colour": [{"treatment": "red", "message": "Red", "type": "warning"}, {"treatment": "red", "message": "Red again"}],
        "future": [{"treatment": "t", "message": "Later", "minDaysSinceFirstStart": 5}]
    })"});
    const auto items = fetch("/feed");
    QVERIFY(items);
    // "broken" is dropped and "future" needs day 5, so "colour" alone is left.
    QCOMPARE(items->size(), 1);
    QCOMPARE(items->first().id(), QStringLiteral("colour"));
    // A repeated treatment replaces the earlier element.
    QCOMPARE(items->first().text(), QStringLiteral("Red again"));
    QVERIFY(!hasSplitTestTreatment(QStringLiteral("broken")));
    GSettings settings;
    // The treatment is recorded because its notice was really published.
    QCOMPARE(settings.testValue(QStringLiteral("colour")), QStringLiteral("red"));
    // Assigned for the run, but not recorded: its notice did not pass the day condition.
    QVERIFY(hasSplitTestTreatment(QStringLiteral("future")));
    QVERIFY(!settings.hasTestValue(QStringLiteral("future")));
}

void TestIssuesFeed::onlyTheLatestRequestCounts()
{
    m_server->setResponse("/first", {200, R"({"first": {"message": "First"}})"});
    m_server->setResponse("/second", {200, R"({"second": {"message": "Second"}})"});
    auto *manager = m_receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    QSignalSpy published(m_receiver.get(), &GHelpItemProvider::updateHelpItems);
    m_receiver->target = m_server->url("/first");
    m_receiver->requestIssues(QString(), 1);
    // No event loop runs between the two calls, so the second request is made while the first is
    // still unanswered.
    m_receiver->target = m_server->url("/second");
    m_receiver->requestIssues(QString(), 1);
    // The overtaken request reports finished as well, so both have to be over before the
    // publications are counted.
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(published.size(), 1);
    const auto items = published.first().at(1).value<QList<GHelpItem>>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().id(), QStringLiteral("second"));
}

void TestIssuesFeed::hostileLinksAreNotOpened()
{
    UrlRecorder recorder;
    // The schemes that must stay shut get a handler too; otherwise an opened link would leave no
    // trace in the recorder.
    for (const char *scheme : {"https", "file", "ostrel"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    m_server->setResponse("/feed", {200, R"({"links": {"message":
        "<a href='file:///etc/passwd'>one</a> <a href='ostrel:run'>two</a> <a href='https://example.org'>three</a>"}})"});
    GHelpZone zone(nullptr, nullptr);
    // After release() the fixture no longer deletes the receiver, which is handed to the zone;
    // m_receiver stays null until the next init.
    TestReceiver *receiver = m_receiver.release();
    zone.addProvider(receiver);
    auto *manager = receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    receiver->target = m_server->url("/feed");
    receiver->requestIssues(QString(), 1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(zone.boxes().size(), 1);
    GHelpBox *box = zone.boxes().first();
    // Activates the links on the box itself, without going through the label's text or the
    // keyboard.
    box->linkActivated(QStringLiteral("file:///etc/passwd"));
    box->linkActivated(QStringLiteral("ostrel:run"));
    box->linkActivated(QStringLiteral("https://example.org"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org"))});
    // The handlers are registered for the whole process and point at a local object, so they are
    // taken out before it goes.
    for (const char *scheme : {"https", "file", "ostrel"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestIssuesFeed::noticesLoadNothing_data()
{
    QTest::addColumn<QString>("markup"); // %1 is a named pipe that tells whether it was opened
    // The rows go through the ways in which rich text can refer to another resource: images, style
    // sheets, inline styles and background attributes.
    QTest::newRow("image") << "<img src=\"%1\">";
    QTest::newRow("image as file address") << "<img src=\"file://%1\">";
    // With the size given, layout needs nothing from the image, so this row looks at painting in
    // particular.
    QTest::newRow("image with its size") << "<img src=\"%1\" width=\"40\" height=\"30\">";
    QTest::newRow("image in a link") << "<a href=\"https://example.org/pic\"><img src=\"%1\"></a>";
    QTest::newRow("style sheet") << "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">";
    QTest::newRow("imported style sheet") << "<style>@import url(\"%1\");</style>";
    QTest::newRow("style attribute") << "<p style=\"background-image: url(%1)\">x</p>";
    QTest::newRow("span style") << "<span style=\"background-image: url(file://%1)\">x</span>";
    QTest::newRow("body background") << "<body background=\"%1\"><p>x</p></body>";
    QTest::newRow("table background") << "<table background=\"%1\"><tr><td>x</td></tr></table>";
    QTest::newRow("cell background") << "<table><tr><td background=\"%1\">x</td></tr></table>";
}

void TestIssuesFeed::noticesLoadNothing()
{
    QFETCH(QString, markup);
    // The markup points at this pipe, so a label that tried to load the resource would have to
    // open it, and the probe counts that.
    FifoProbe probe;
    QVERIFY(probe.isValid());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // The ordinary link in front gives the keyboard part of the test something to follow, whatever
    // the markup after it turns into.
    const QString message = "<a href='https://example.org/more'>Read more</a> " + markup.arg(probe.path());
    const QJsonObject feed{{"hostile", QJsonObject{{"message", message}}}};
    // Building the feed through QJsonDocument escapes the quotes in the markup, which pasted text
    // would not.
    m_server->setResponse("/feed", {200, QJsonDocument(feed).toJson()});
    GHelpZone zone(nullptr, nullptr);
    TestReceiver *receiver = m_receiver.release();
    zone.addProvider(receiver);
    auto *manager = receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    receiver->target = m_server->url("/feed");
    receiver->requestIssues(QString(), 1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(zone.boxes().size(), 1);
    GHelpBox *box = zone.boxes().first();
    // The item keeps the message unchanged, so whatever keeps the resources from loading has to
    // act where the box shows the text.
    QCOMPARE(box->item().text(), message);
    // Laid out and painted, as the user sees it.
    zone.resize(600, 300);
    zone.show();
    // grab() renders the zone before it returns, so layout and painting are over when the probe is
    // read.
    zone.grab();
    QCOMPARE(probe.opens(), 0);

    // The link still works from the keyboard.
    auto *label = box->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(label->text().contains("Read more"));
    QVERIFY(label->text().contains(linkColor()));
    QSignalSpy clicked(&zone, &GHelpZone::helpItemUrlClicked);
    label->setFocus();
    // Tab moves to the first link in the label and Return activates it, so in the row with a
    // linked image the "Read more" link is still the one followed.
    QTest::keyClick(label, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Return);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().at(1).toString(), QStringLiteral("https://example.org/more"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/more"))});
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Counted again, since moving the focus and following the link could have led to another
    // layout or repaint.
    QCOMPARE(probe.opens(), 0);
}

void TestIssuesFeed::noticeLinksPassTheGate_data()
{
    QTest::addColumn<QString>("link"); // {pipe}: a named pipe; {server}: the feed's server
    QTest::addColumn<bool>("opened");
    QTest::newRow("https elsewhere") << "https://example.org/more" << true;
    // Plain http is accepted for the server that delivered the feed; the next row has the same
    // scheme with another host and is refused.
    QTest::newRow("http on the feed's server") << "{server}/more" << true;
    QTest::newRow("http elsewhere") << "http://example.org/more" << false;
    QTest::newRow("file (a pipe)") << "file://{pipe}" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("ftp") << "ftp://example.org/setup.run" << false;
    // Refused for a notice from the feed, though a notice made by the program itself may open a
    // mail link.
    QTest::newRow("mail") << "mailto:someone@example.org" << false;
    // The link has no scheme and is not completed to the server's own /more, so there is nothing
    // to open.
    QTest::newRow("relative") << "/more" << false;
}

void TestIssuesFeed::noticeLinksPassTheGate()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    // Pipe path and port differ from run to run, so the rows carry placeholders that are filled in
    // here.
    link.replace("{pipe}", probe.path()).replace("{server}", m_server->baseUrl());
    UrlRecorder recorder;
    // Covers the schemes of all the rows, so an address that gets through is recorded and does not
    // start a program.
    const QStringList schemes{"http", "https", "file", "data", "ftp", "mailto"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    const QJsonObject feed{{"links", QJsonObject{{"message", QString("<a href=\"%1\">Read more</a>").arg(link)}}}};
    m_server->setResponse("/feed", {200, QJsonDocument(feed).toJson()});
    GHelpZone zone(nullptr, nullptr);
    TestReceiver *receiver = m_receiver.release();
    zone.addProvider(receiver);
    receiver->target = m_server->url("/feed");
    receiver->requestIssues(QString(), 1);
    // Waits for the box itself rather than for the reply, so the label exists when the lines below
    // look for it.
    QVERIFY(QTest::qWaitFor([&]() { return zone.boxes().size() == 1; }, 10000));
    zone.resize(600, 300);
    zone.show();
    // The user follows the link from the keyboard.
    auto *label = zone.boxes().first()->findChild<QLabel *>();
    QVERIFY(label);
    QSignalSpy clicked(&zone, &GHelpZone::helpItemUrlClicked);
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Return);
    // The click is reported for refused links as well; only the recorder shows whether the address
    // was opened.
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(recorder.opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
    QCOMPARE(probe.opens(), 0);
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestIssuesFeed::feedBehindRedirects_data()
{
    QTest::addColumn<QByteArray>("location"); // {elsewhere}: a server on another host name
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("publishes");
    // The count is what the feed's own server sees: /feed and then /moved make 2.
    QTest::newRow("same server") << QByteArray("/moved") << 2 << true;
    // The redirect is not followed, so the count stays at the one request for /feed.
    QTest::newRow("another host") << QByteArray("http://localhost:{elsewhere}/feed") << 1 << false;
    QTest::newRow("data") << QByteArray("data:application/json,{}") << 1 << false;
    // The path redirects to itself. The first request and ten followed redirects make 11, and then
    // the receiver gives up.
    QTest::newRow("loop") << QByteArray("/feed") << 11 << false;
}

void TestIssuesFeed::feedBehindRedirects()
{
    QFETCH(QByteArray, location);
    QFETCH(int, requests);
    QFETCH(bool, publishes);
    LocalHttpServer elsewhere;
    // The other server would deliver a valid feed for any path, so following the redirect would
    // show both in its requests and in a publication.
    elsewhere.setDefaultResponse({200, R"({"elsewhere": {"message": "Elsewhere"}})"});
    location.replace("{elsewhere}", QByteArray::number(elsewhere.port()));
    m_server->setResponse("/feed", {302, "", {{"Location", location}}});
    m_server->setResponse("/moved", {200, R"({"moved": {"message": "Moved"}})"});
    auto *manager = m_receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    QSignalSpy published(m_receiver.get(), &GHelpItemProvider::updateHelpItems);
    m_receiver->target = m_server->url("/feed");
    m_receiver->requestIssues(QString(), 1);
    // Each followed redirect is a request of its own with its own finished signal, so the number
    // of signals can be compared with the number of requests.
    QVERIFY(QTest::qWaitFor([&]() { return finished.size() == requests; }, 10000));
    QCoreApplication::processEvents();
    // The server's own count would show a request beyond those whose replies have finished.
    QCOMPARE(m_server->requests().size(), requests);
    QVERIFY(elsewhere.requests().isEmpty());
    QCOMPARE(published.size(), publishes ? 1 : 0);
    if (publishes) {
        const auto items = published.first().at(1).value<QList<GHelpItem>>();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().id(), QStringLiteral("moved"));
        // Its links are judged against the address that answered.
        QCOMPARE(items.first().source(), m_server->url("/moved"));
    }
}

void TestIssuesFeed::brokenAnswers_data()
{
    addBrokenAnswerRows();
}

void TestIssuesFeed::brokenAnswers()
{
    // The row carries an index into the shared table of broken answers, not the response itself.
    QFETCH(int, answer);
    // The leading colons are needed because this method has the same name as the function that
    // returns the table.
    m_server->setResponse("/feed", ::brokenAnswers().at(answer).response);
    auto *manager = m_receiver->findChild<QNetworkAccessManager *>();
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    QSignalSpy published(m_receiver.get(), &GHelpItemProvider::updateHelpItems);
    // The build's deadline.
    m_receiver->target = m_server->url("/feed");
    m_receiver->requestIssues(QString(), 1);
    // Has to exist before the waiting starts, because it measures how long the event loop is held
    // up while the answer is handled.
    const EventLoopGaps gaps;
    QVERIFY(QTest::qWaitFor([&]() { return !finished.isEmpty(); }, 10000));
    // For answers whose body does not end, the receiver has to close the connection itself; the
    // server tells when that has happened.
    QVERIFY(QTest::qWaitFor([&]() { return m_server->endlessBodiesClosed(); }, 10000));
    // Time for a second try that must not come.
    QTest::qWait(100);
    // One request in all: a broken answer is not asked for again.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(published.isEmpty());
    // Even a broken answer must not block the event loop for long; on failure the measured gap in
    // milliseconds is printed.
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
}

// The classes marked Q_OBJECT are defined in this source file, so the moc output has to be
// included at its end, after their definitions.
QTEST_MAIN(TestIssuesFeed)
#include "tst_issuesfeed.moc"
