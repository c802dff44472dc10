/*
 * Tests the update check from the request to the dialog: UpdateFeed fetches and parses an appcast,
 * AutoUpdater opens an UpdaterDialog for a newer version, and the dialog fetches the release
 * notes. A local server plays the update service; the urlProvider hook set in init() leads the
 * program there. Checks come in two kinds: a silent one reports nothing when there is no update or
 * the check fails, an interactive one tells the user in a message box. Many rows feed broken,
 * endless or hostile answers and look at boxes, recorded requests, memory and named pipes to see
 * what the program did with them.
 */
#include "autoupdater.h"
#include "downloaddialog.h"
#include "fifoprobe.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "gurlprovider.h"
#include "httpaccessmanager.h"
#include "testsupporthttpserver.h"
#include "testsupportmessageboxes.h"
#include "testsupportsysteminquiry.h"
#include "updatefeed.h"
#include "updaterdialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One release as a feed item. The tag goes into both addresses and the signature but not into the
// version, so two items of equal version can be told apart. The addresses point to port 1 of this
// machine; tests that fetch notes replace them.
QByteArray item(const QString &version, const QString &tag = QString())
{
    return QString("<item><title>%1</title><sparkle:releaseNotesLink>http://127.0.0.1:1/notes-%1%2</sparkle:releaseNotesLink>"
                   "<enclosure url=\"http://127.0.0.1:1/ostrel-%1%2.run\" sparkle:version=\"%1\" "
                   "sparkle:edSignature=\"sig-%1%2\" length=\"1\" type=\"application/octet-stream\"/></item>")
            .arg(version, tag)
            .toUtf8();
}

// Opens the tag depth times, then closes it as often, with inner at the deepest level.
QByteArray nested(const QByteArray &tag, int depth, const QByteArray &inner = QByteArray())
{
    return QByteArray("<" + tag + ">").repeated(depth) + inner + QByteArray("</" + tag + ">").repeated(depth);
}

// Wraps items in rss and channel and declares the sparkle prefix, without which the item elements
// would not be well-formed.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Ostrel</title>\n" + items + "\n</channel></rss>";
}

// Takes the links the program hands to the desktop, so that none leaves the test.
class DesktopLinks : public QObject
{
    Q_OBJECT

public:
    DesktopLinks()
    {
        // URL handlers are registered for the whole process, so the object has to live as long as
        // a test may open links, and the destructor takes the same schemes back.
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopLinks() override
    {
        for (const char *scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    // Has to stay a slot with this name: QDesktopServices finds it through the text "open" given
    // in the constructor.
    void open(const QUrl &url) { opened.append(url); }

private:
    static constexpr const char *schemes[] = {"http", "https", "file", "mailto", "smb", "data", "ftp"};
};

// The update dialog an update check opened, once it is up.
UpdaterDialog *shownUpdaterDialog()
{
    UpdaterDialog *dialog = nullptr;
    // Returns a null pointer if no dialog becomes visible in time, so callers check the result.
    // Hidden dialogs do not count, as one the user has closed may still exist.
    waitUntil([&]() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<UpdaterDialog *>(widget); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    });
    return dialog;
}

// The path below the server's address: "/update" comes from the urlProvider hook, the rest is
// added by the program.
const QByteArray checkPath = "/update/releases/ostrel/updatecheck.php";

} // namespace

class TestUpdateFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionOrder_data();
    void versionOrder();
    void parsing_data();
    void parsing();
    void failedParseKeepsEarlierResults();
    void skippedVersions();
    void checkRequest();
    void silentCheckWithoutUpdate();
    void interactiveCheckWithoutUpdate();
    void newerVersionOpensDialog();
    void brokenFeedFromServer();
    void oversizedFeedFromServer();
    void failedChecksSayWhy_data();
    void failedChecksSayWhy();
    void longReleaseNotes_data();
    void longReleaseNotes();
    void richTextVerdict_data();
    void richTextVerdict();
    void serverTextIsElided_data();
    void serverTextIsElided();
    void releaseNotesLoadNothing_data();
    void releaseNotesLoadNothing();
    void releaseNotesLinksStayOutside_data();
    void releaseNotesLinksStayOutside();
    void serverWordsInBoxesLoadNothing();
    void releaseNotesBehindRedirects_data();
    void releaseNotesBehindRedirects();
    void checkBehindRedirect_data();
    void checkBehindRedirect();
    void brokenAnswers_data();
    void brokenAnswers();
    void cutReleaseNotes_data();
    void cutReleaseNotes();
    void serviceBehindADroppingIpv6Address();
    void brokenReleaseNotes_data();
    void brokenReleaseNotes();
    void offeredAddressesPassTheGate_data();
    void offeredAddressesPassTheGate();

private:
    // Made anew for each row, so skipped versions and the beta setting do not carry over.
    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
};

// 2.1.0 is the installed version that feeds are compared with. The display name appears in the
// dialog and box texts.
void TestUpdateFeed::initTestCase()
{
    QCoreApplication::setApplicationVersion("2.1.0");
    QGuiApplication::setApplicationDisplayName("Ostrel");
}

void TestUpdateFeed::init()
{
    m_settingsDir = new QTemporaryDir;
    GSettingsBase::setSettingsFile(m_settingsDir->filePath("settings.ini"));
    m_server = new LocalHttpServer;
    SystemInquiry::setInstance(new FakeSystemInquiry);
    GApplicationHooks::reset();
    // Comes back as lang=de in the request that checkRequest() compares.
    GApplicationHooks::instance().languageCode = []() { return QStringLiteral("de"); };
    // The address is copied into the hook, because the program calls the hook later, when this
    // function has returned.
    const QString base = m_server->baseUrl();
    GApplicationHooks::instance().urlProvider = [base]() {
        return QSharedPointer<GUrlProvider>::create("Ostrel", base + "/web", base + "/update");
    };
}

void TestUpdateFeed::cleanup()
{
    // Dialogs go before the server and the settings they may still use. They are picked by class,
    // so that other top-level widgets are left alone.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<UpdaterDialog *>(widget) || qobject_cast<DownloadDialog *>(widget))
            delete widget;
    }
    GApplicationHooks::reset();
    SystemInquiry::setInstance(nullptr);
    delete m_server;
    GSettingsBase::setSettingsFile(QString());
    delete m_settingsDir;
}

// Versions are compared by their runs of digits, as numbers; text between them is skipped.
// "release 2.10 beta 3" reads as 2, 10, 3 and is newer than 2, 10, 2. With equal parts the longer
// version is newer, so a version without digits is older than "0". A part too large for an int
// reads as 0, which makes 2.99999999999 older than 2.1.
void TestUpdateFeed::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("longer is newer") << "2.1.0.0" << "2.1.0" << 1;
    QTest::newRow("numeric parts") << "2.10" << "2.9" << 1;
    QTest::newRow("leading zero") << "2.01" << "2.1" << 0;
    QTest::newRow("older") << "2.0.9" << "2.1" << -1;
    QTest::newRow("text between digits") << "release 2.10 beta 3" << "2.10.2" << 1;
    QTest::newRow("no digits older") << "beta" << "0" << -1;
    QTest::newRow("no digits equal") << "beta" << "alpha" << 0;
    QTest::newRow("huge part reads 0") << "2.99999999999" << "2.1" << -1;
    QTest::newRow("equal") << "2.3.0" << "2.3.0" << 0;
}

void TestUpdateFeed::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(compareVersions(a, b), result);
    // Swapping the sides must flip the sign; an order that fails this would depend on which
    // version is asked about.
    QCOMPARE(compareVersions(b, a), -result);
}

// The version column tells how far a parse came. A readable feed without an update leaves the
// installed 2.1.0 and no address, while a feed that fails leaves both empty. The last column lists
// the boxes of the interactive run; the silent run expects none.
void TestUpdateFeed::parsing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("interactiveBoxes");

    const QStringList none;
    const QStringList noUpdate{"No new updates available"};
    const QStringList failed{"Update check failed"};
    QTest::newRow("newest of several") << feed(item("2.2.0") + item("2.3.0") + item("2.2.5")) << true
                                       << "2.3.0" << "http://127.0.0.1:1/ostrel-2.3.0.run" << none;
    // An item replaces the best one so far only if it is strictly newer, so the first of two equal
    // versions stays.
    QTest::newRow("first of equal wins") << feed(item("2.3.0", "a") + item("2.3.0", "b")) << true
                                         << "2.3.0" << "http://127.0.0.1:1/ostrel-2.3.0a.run" << none;
    QTest::newRow("same version") << feed(item("2.1.0")) << false << "2.1.0" << "" << noUpdate;
    QTest::newRow("older only") << feed(item("2.0.0")) << false << "2.1.0" << "" << noUpdate;
    QTest::newRow("no enclosure") << feed("<item><title>x</title></item>") << false << "2.1.0" << "" << noUpdate;
    // A comment between items ends the walk, so 2.9.0 behind it is not seen. The next row shows
    // that an unknown element does not.
    QTest::newRow("comment ends walk") << feed(item("2.2.0") + "<!-- later -->" + item("2.9.0")) << true
                                       << "2.2.0" << "http://127.0.0.1:1/ostrel-2.2.0.run" << none;
    QTest::newRow("other element continues walk") << feed(item("2.2.0") + "<note/>" + item("2.9.0")) << true
                                                  << "2.9.0" << "http://127.0.0.1:1/ostrel-2.9.0.run" << none;
    // Renames the prefix but keeps the namespace address. The feed stays valid XML, yet its
    // version is not found, since the attribute is looked up with the literal prefix "sparkle:".
    // The second replace is needed because the declaration has no colon after "sparkle".
    QByteArray otherPrefix = feed(item("2.5.0"));
    otherPrefix.replace("sparkle:", "sp:").replace("xmlns:sparkle", "xmlns:sp");
    QTest::newRow("other prefix") << otherPrefix << false << "2.1.0" << "" << noUpdate;
    QTest::newRow("empty body") << QByteArray() << false << "" << "" << failed;
    QTest::newRow("not xml") << QByteArray("<html><body>502 Bad Gateway") << false << "" << "" << failed;
    QTest::newRow("not rss") << QByteArray("<feed><channel/></feed>") << false << "" << "" << failed;
    QTest::newRow("no channel") << QByteArray("<rss><item/></rss>") << false << "" << "" << failed;
    // rss, channel and item are three levels.
    QTest::newRow("as deep as allowed") << feed(item("2.3.0").replace("<title>", nested("d", 29) + "<title>")) << true
                                        << "2.3.0" << "http://127.0.0.1:1/ostrel-2.3.0.run" << none;
    // Three levels plus 30 make 33, one more than the 32 of the row before.
    QTest::newRow("one level deeper") << feed(item("2.3.0").replace("<title>", nested("d", 30) + "<title>")) << false
                                      << "" << "" << failed;
    // At 7 bytes a level this stays below the size limit, so it is the depth that makes it fail.
    QTest::newRow("deep") << feed(item("2.3.0") + nested("x", 100000)) << false << "" << "" << failed;
    const QByteArray filler = "<item><title>padding</title></item>";
    const QByteArray full = feed(item("2.3.0"));
    // The padding fills the gap between the plain feed and the limit, so the result is exactly
    // maxFeedBytes long.
    QByteArray atLimit = feed(item("2.3.0") + QByteArray(UpdateFeed::maxFeedBytes - full.size(), ' '));
    QTest::newRow("as large as allowed") << atLimit << true << "2.3.0" << "http://127.0.0.1:1/ostrel-2.3.0.run" << none;
    // insert() changes atLimit itself, which the row above no longer minds, as its data is a copy.
    // One blank before the closing tag keeps the XML valid, so that size alone decides.
    QTest::newRow("one byte larger") << atLimit.insert(atLimit.indexOf("</channel>"), ' ') << false << "" << ""
                                     << failed;
    QTest::newRow("oversized") << feed(item("2.3.0") + filler.repeated(2 * UpdateFeed::maxFeedBytes / filler.size()))
                               << false << "" << "" << failed;
}

// Each row runs silently and interactively with a new UpdateFeed. Results and signal must be the
// same in both; the signal's argument and the boxes differ.
void TestUpdateFeed::parsing()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, signalled);
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(QStringList, interactiveBoxes);

    for (const bool interactive : {false, true}) {
        MessageBoxRecorder boxes;
        UpdateFeed updateFeed;
        QSignalSpy available(&updateFeed, &UpdateFeed::updateAvailable);
        updateFeed.parseXML(data, interactive);
        QCOMPARE(available.size(), signalled ? 1 : 0);
        // The signal passes on whether the user asked, and the receiver needs that to choose how
        // to react.
        if (signalled)
            QCOMPARE(available.first().first().toBool(), interactive);
        QCOMPARE(updateFeed.version(), version);
        QCOMPARE(updateFeed.downloadUrl(), url);
        QCOMPARE(boxes.texts(), interactive ? interactiveBoxes : QStringList());
    }
}

// A failed parse must not wipe what an earlier one found, so version, signature and notes link
// still belong together afterwards.
void TestUpdateFeed::failedParseKeepsEarlierResults()
{
    MessageBoxRecorder boxes;
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")), false);
    // Interactive, because a silent failure would show no box to check.
    updateFeed.parseXML(QByteArray(), true);
    QCOMPARE(updateFeed.version(), QString("2.3.0"));
    QCOMPARE(updateFeed.downloadSignature(), QString("sig-2.3.0"));
    QCOMPARE(updateFeed.releaseNotesLink(), QString("http://127.0.0.1:1/notes-2.3.0"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].details, QString("Can't read app cast feed. (No XML)"));
    QVERIFY(boxes.boxes[0].title.isEmpty());
    QVERIFY(boxes.boxes[0].hasIconPixmap);
}

// The spy counts on through all three parses. A skipped version is passed over silently (0),
// offered when the user asks (1), and skipping 2.3.0 does not cover 2.3.1 (2).
void TestUpdateFeed::skippedVersions()
{
    GSettings().addSkippedVersion("2.3.0");
    UpdateFeed updateFeed;
    QSignalSpy available(&updateFeed, &UpdateFeed::updateAvailable);
    updateFeed.parseXML(feed(item("2.3.0")), false);
    QCOMPARE(available.size(), 0);
    updateFeed.parseXML(feed(item("2.3.0")), true);
    QCOMPARE(available.size(), 1);
    updateFeed.parseXML(feed(item("2.3.1")), false);
    QCOMPARE(available.size(), 2);
}

void TestUpdateFeed::checkRequest()
{
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {200, feed(item("2.1.0"))});
    // Shows up as b=yes in the query.
    GSettings().setBetaUpdatesEnabled(true);
    UpdateFeed updateFeed;
    updateFeed.check(true);
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    // The whole message is in the query: v is the application version, ov the version from the
    // fake system inquiry, lang the language hook. The POST itself has an empty body.
    QCOMPARE(request.target, QByteArray("/update/releases/ostrel/updatecheck.php?v=2.1.0&b=yes&o=linux&ov=11&lang=de"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("text/xml"));
    QVERIFY(request.body.isEmpty());
}

void TestUpdateFeed::silentCheckWithoutUpdate()
{
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {200, feed(item("2.1.0"))});
    MessageBoxRecorder boxes;
    AutoUpdater updater("");
    updater.checkForUpdatesSilently();
    QVERIFY(m_server->waitForRequests(1));
    // The server has the request at this point, but the answer still has to be read. A box or
    // dialog that must not appear gets 100 ms to do so.
    QTest::qWait(100);
    QVERIFY(boxes.boxes.isEmpty());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<UpdaterDialog *>(widget));
}

// The user asked, so the answer "nothing new" has to be said aloud. An older version in the feed
// counts the same as no update.
void TestUpdateFeed::interactiveCheckWithoutUpdate()
{
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {200, feed(item("2.0.0"))});
    MessageBoxRecorder boxes;
    AutoUpdater updater("");
    updater.checkForUpdates();
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes[0].text, QString("No new updates available"));
    QCOMPARE(boxes.boxes[0].details, QString("There are no new updates available for Ostrel"));
}

void TestUpdateFeed::newerVersionOpensDialog()
{
    // The feed from item() names notes at port 1, so the link is pointed to the local server
    // instead.
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    m_server->setResponse("/update/releases/ostrel/updatecheck.php",
                          {200, feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink)});
    m_server->setResponse("/notes", {200, "<h1>What's new</h1><p>Faster tracing.</p>"});
    AutoUpdater updater("");
    updater.checkForUpdatesSilently();
    UpdaterDialog *dialog = nullptr;
    QVERIFY(waitUntil([&]() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<UpdaterDialog *>(widget); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    // The dialog came from a silent check, so it must neither block the program nor hang on one of
    // its windows.
    QVERIFY(!dialog->isModal());
    QVERIFY(!dialog->parentWidget());
    QCOMPARE(dialog->version(), QString("2.3.0"));
    auto *header = dialog->findChild<QLabel *>("headerLabel");
    auto *detail = dialog->findChild<QLabel *>("detailLabel");
    QCOMPARE(header->text(), QString("A newer version of Ostrel is available!"));
    QCOMPARE(detail->text(),
             QString("Ostrel 2.3.0 is now available - you have 2.1.0. Would you like to download it now?"));
    auto *browser = dialog->findChild<QTextBrowser *>("textBrowser");
    // The notes arrive after the dialog is shown, so their text is waited for. The missing tag
    // then shows that the HTML was rendered and not printed.
    QVERIFY(waitUntil([&]() { return browser->toPlainText().contains("Faster tracing."); }));
    QVERIFY(!browser->toPlainText().contains("<h1>"));
    QCOMPARE(m_server->requests().last().method, QByteArray("POST"));
    QCOMPARE(m_server->requests().last().target, QByteArray("/notes"));

    // Remind later stores nothing; skip stores the version once.
    dialog->findChild<QPushButton *>("remindMeLaterButton")->click();
    QVERIFY(GSettings().skippedVersions().isEmpty());
    updater.checkForUpdatesSilently();
    // Forgets the dialog that was just closed, so the wait below can end only with one that is
    // visible now.
    dialog = nullptr;
    QVERIFY(waitUntil([&]() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<UpdaterDialog *>(widget); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    dialog->findChild<QPushButton *>("skipVersionButton")->click();
    QCOMPARE(GSettings().skippedVersions(), QStringList{"2.3.0"});
    // 0 is QDialog::Rejected: skipping a version does not count as accepting the update.
    QCOMPARE(dialog->result(), 0);
}

// Runs the same failure silently and then on request, with one updater. The silent run must not
// spoil the later one.
void TestUpdateFeed::brokenFeedFromServer()
{
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {500, "Internal error"});
    MessageBoxRecorder boxes;
    AutoUpdater updater("");
    updater.checkForUpdatesSilently();
    QVERIFY(m_server->waitForRequests(1));
    QTest::qWait(100);
    QVERIFY(boxes.boxes.isEmpty());
    updater.checkForUpdates();
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes[0].text, QString("Update check failed"));
    // The server's error, not a complaint about its error page.
    QVERIFY2(boxes.boxes[0].details.startsWith("Can't read app cast feed: Error transferring"),
             qPrintable(boxes.boxes[0].details));

    // An error page that answers with success is still no feed.
    boxes.boxes.clear();
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {200, "<html><body>Maintenance"});
    updater.checkForUpdates();
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes[0].details, QString("Can't read app cast feed. (No XML)"));
}

void TestUpdateFeed::oversizedFeedFromServer()
{
    // The feed itself is valid and offers 2.3.0, so nothing but its size of more than four times
    // the limit can make it fail.
    PreparedResponse response(200, feed(item("2.3.0") + QByteArray(4 * UpdateFeed::maxFeedBytes, ' ')));
    // With no length announced, the client has to notice the size while it reads.
    response.unannounced = true;
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", response);
    MessageBoxRecorder boxes;
    AutoUpdater updater("");
    updater.checkForUpdates();
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes[0].text, QString("Update check failed"));
    QCOMPARE(boxes.boxes[0].details, QString("Can't read app cast feed: The answer is larger than 1.00 MiB."));
    // Empty, not 2.1.0: the part that had arrived was never parsed.
    QCOMPARE(updater.feed().version(), QString());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<UpdaterDialog *>(widget));
}

// Markup is shown as rich text up to a nesting limit, and as plain text beyond it. The rows sit on
// both sides: 8 and 9 tables, 64 and 65 lists. Tables next to each other do not add up. The cut
// column marks notes longer than 64 KiB, of which only the beginning is shown.
void TestUpdateFeed::longReleaseNotes_data()
{
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<bool>("rich");
    QTest::addColumn<bool>("cut");
    const QByteArray table = "<table><tr><td>";
    QTest::newRow("short html") << QByteArray("<h1>What's new</h1><p>Faster tracing.</p>") << true << false;
    // The three opening tags have 15 bytes, so 150 KiB hold 10240 nested tables.
    QTest::newRow("long nested tables") << table.repeated(150 * 1024 / table.size()) << false << true;
    QTest::newRow("long nested divs") << nested("div", 250 * 1024 / 11) << false << true;
    QTest::newRow("tables 8 deep") << table.repeated(8) + "cell" << true << false;
    QTest::newRow("tables 9 deep") << table.repeated(9) + "cell" << false << false;
    QTest::newRow("short nested tables") << table.repeated(1024 / table.size()) << false << false;
    QTest::newRow("tables one after another") << QByteArray("<table><tr><td>a</td></tr></table>").repeated(20) << true
                                              << false;
    QTest::newRow("lists 64 deep") << QByteArray("<ul><li>").repeated(64) + "item" << true << false;
    // Tags in capitals have to count as well, or the limit could be passed by spelling.
    QTest::newRow("lists 65 deep") << QByteArray("<UL><li>").repeated(65) + "item" << false << false;
}

void TestUpdateFeed::longReleaseNotes()
{
    QFETCH(QByteArray, notes);
    QFETCH(bool, rich);
    QFETCH(bool, cut);
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    m_server->setResponse("/notes", {200, notes});
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    UpdaterDialog dialog(updateFeed);
    auto *browser = dialog.findChild<QTextBrowser *>("textBrowser");
    // The notes are fetched once the dialog exists, so the document stays empty for a while.
    QVERIFY(waitUntil([&]() { return !browser->document()->isEmpty(); }));
    // Plain text may carry break points in long runs without a space.
    const QString shown = browser->toPlainText().remove(QChar(0x200B));
    // Plain text shows the tags themselves.
    QCOMPARE(shown.startsWith(QString::fromUtf8(notes.left(20))), !rich);
    if (notes.startsWith("<h1>"))
        QCOMPARE(shown, QString("What's new\nFaster tracing."));
    // Cut notes must equal the first 64 KiB exactly. Bytes and characters can be counted alike
    // here, as the notes are ASCII.
    if (cut)
        QCOMPARE(shown, QString::fromUtf8(notes.left(64 * 1024)));
    else if (!rich)
        QCOMPARE(shown, QString::fromUtf8(notes));
}

// The answer column is a keyword that failedChecksSayWhy() turns into a server response; for
// "loop" and "nowhere" the status code follows after a blank. The details are compared as a
// beginning, because some texts end in a port that changes from run to run.
void TestUpdateFeed::failedChecksSayWhy_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("details"); // the start of what the box says
    const QString prefix("Can't read app cast feed: ");
    QTest::newRow("refused") << "refused" << prefix + "Connection refused";
    QTest::newRow("no answer") << "never" << prefix + "The server did not answer in time.";
    QTest::newRow("one byte at a time") << "trickle" << prefix + "The server did not answer in time.";
    QTest::newRow("endless") << "endless" << prefix + "The answer is larger than 1.00 MiB.";
    QTest::newRow("redirect loop 301") << "loop 301" << prefix + "Too many redirects";
    QTest::newRow("redirect loop 302") << "loop 302" << prefix + "Too many redirects";
    QTest::newRow("redirect loop 303") << "loop 303" << prefix + "Too many redirects";
    QTest::newRow("redirect loop 307") << "loop 307" << prefix + "Too many redirects";
    QTest::newRow("redirect loop 308") << "loop 308" << prefix + "Too many redirects";
    QTest::newRow("redirect elsewhere") << "elsewhere"
                                        << prefix + "The request was redirected to an address that is not allowed: "
                                                    "http://localhost:";
    // The counterpart to the row above: a redirect that stays on the same server is followed, and
    // the check ends normally.
    QTest::newRow("redirect within the service") << "within" << "There are no new updates available for Ostrel";
    QTest::newRow("redirect without Location") << "nowhere 302"
                                              << prefix + "The server answered with a redirect without an address (status 302).";
    QTest::newRow("redirect status 300") << "nowhere 300"
                                        << prefix + "The server answered with a redirect that cannot be followed (status 300).";
}

void TestUpdateFeed::failedChecksSayWhy()
{
    QFETCH(QString, answer);
    QFETCH(QString, details);
    const QByteArray path = "/update/releases/ostrel/updatecheck.php";
    // A second server that must receive nothing. It would answer with a valid feed, so a redirect
    // that was followed would also change the box text.
    LocalHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, feed(item("2.0.0"))});
    if (answer == "refused") {
        // Listening claims a free port, and the end of this block gives it back. The address built
        // from it then has nobody behind it, and the connection is refused.
        QTcpServer unused;
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        const QString base = QString("http://127.0.0.1:%1").arg(unused.serverPort());
        GApplicationHooks::instance().urlProvider = [base]() {
            return QSharedPointer<GUrlProvider>::create("Ostrel", base + "/web", base + "/update");
        };
    } else if (answer == "never") {
        m_server->setResponse(path, PreparedResponse::never());
    } else if (answer == "trickle") {
        m_server->setResponse(path, PreparedResponse::trickle(20));
    } else if (answer == "endless") {
        m_server->setResponse(path, PreparedResponse::endless());
    } else if (answer.startsWith("loop")) {
        // mid(5) skips "loop " and leaves the status, 301 for "loop 301". The response points to
        // its own path, so the loop ends only when the client stops counting redirects.
        m_server->setResponse(path, {answer.mid(5).toInt(), "", {{"Location", path}}});
    } else if (answer.startsWith("nowhere")) {
        // mid(8) skips "nowhere ". The body is a valid feed, so the row would notice a client that
        // parsed the body of a redirect.
        m_server->setResponse(path, {answer.mid(8).toInt(), feed(item("2.0.0"))});
    } else if (answer == "elsewhere") {
        m_server->setResponse(path, {302, "", {{"Location", QString("http://localhost:%1/feed").arg(elsewhere.port()).toUtf8()}}});
    } else {
        m_server->setResponse(path, {302, "", {{"Location", "/update/feed"}}});
        m_server->setResponse("/update/feed", {200, feed(item("2.0.0"))});
    }
    MessageBoxRecorder boxes;
    // The user reads the box for a while: the transfer has ended by then.
    bool closedWhileShown = false;
    // Runs while the box is up. A box can stay open for long, so the transfer has to be over by
    // then and not just after it closes.
    boxes.whileShown = [&]() { closedWhileShown = waitUntil([&]() { return m_server->endlessBodiesClosed(); }, 3000); };
    UpdateFeed updateFeed;
    // Only the rows about the deadline meet a short one; the others keep the build's, which no
    // load of the machine reaches while eleven redirects or an endless feed run their course.
    if (answer == "never" || answer == "trickle")
        updateFeed.setTransferTimeout(150);
    // Measured before the request, so that memory taken in during an endless answer shows up as
    // growth.
    const qint64 resident = residentBytes();
    updateFeed.check(false);
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].details.startsWith(details), qPrintable(boxes.boxes[0].details));
    // Empty in every row: even the redirect to this server ends before a request is made.
    QVERIFY(elsewhere.requests().isEmpty());
    // A redirect that leads nowhere is the answer to the one request.
    if (answer.startsWith("nowhere"))
        QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(closedWhileShown);
    // Loopback fills fast before the abort closes the connection; a client that read on
    // would keep the connection open and the count climbing.
    QVERIFY(m_server->endlessBytesSent() < 256 * 1024 * 1024);
    // Nor did the network layer take in the rest of it.
    QVERIFY2(residentBytes() - resident < boundedGrowthBytes, qPrintable(QString::number(residentBytes() - resident)));

    // The silent check meets the same and says nothing.
    boxes.boxes.clear();
    updateFeed.check(true);
    // Longer than the 150 ms deadline of the rows without a full answer, so their failure falls
    // into this wait.
    QTest::qWait(250);
    QVERIFY(boxes.boxes.isEmpty());
}

// The verdict counts what the HTML parser would really nest. Closing tags inside comments or
// attribute values close nothing, and opening tags inside comments open nothing. Besides depth,
// the number of tags, the text inside deep tables and the length of unbroken runs can turn the
// verdict to plain.
void TestUpdateFeed::richTextVerdict_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("rich");
    const QString closed("<table border=1><tr><td>x</td></tr></table>");
    QTest::newRow("closing tags hidden in comments") << QString("<table border=1><tr><td>x<!-- </table> -->").repeated(20)
                                                     << false;
    QTest::newRow("closing tags hidden in attributes")
            << QString("<table><tr><td title=\"</table>\" class='</table>'>x").repeated(20) << false;
    QTest::newRow("closing tags that close") << closed.repeated(20) << true;
    QTest::newRow("comment holding opening tags") << "<p>News</p><!-- " + QString("<table><tr><td>").repeated(20) + " -->"
                                                  << true;
    QTest::newRow("deep lists") << QString("<ul><li>").repeated(3000) + "item" << false;
    // 1100 pairs make 2200 tags, which is too many, while the 1602 tags of the next row still
    // pass.
    QTest::newRow("too many tags") << QString("<b>x</b> ").repeated(1100) << false;
    QTest::newRow("long notes of few levels")
            << "<h1>2.3.0</h1>" + QString("<p>Tracing is faster, <b>publishing</b> keeps the order.</p>").repeated(400)
            << true;
    // Eight tables with one word are rich in longReleaseNotes_data(). Here the same depth holds
    // 10000 characters, and the verdict changes.
    QTest::newRow("deep tables around much text") << QString("<table><tr><td>").repeated(8) + QString("word ").repeated(2000)
                                                  << false;
    QTest::newRow("one run without a break") << "<b>x</b>" + QString(5000, 'x') << false;
    QTest::newRow("plain text") << QString("Faster tracing.\nFewer clicks.") << false;
}

void TestUpdateFeed::richTextVerdict()
{
    QFETCH(QString, notes);
    QFETCH(bool, rich);
    QCOMPARE(UpdaterDialog::showsAsRichText(notes), rich);
}

// Two limits are tried: 80 characters for a run without a blank, and 1200 for the whole text. The
// many short words break the second without touching the first.
void TestUpdateFeed::serverTextIsElided_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    const QString url = "http://127.0.0.1:1/" + QString(300000, 'a') + "/ostrel.run";
    QTest::newRow("short") << QString("Connection refused") << false;
    QTest::newRow("long address") << "Failed to write update to " + url << true;
    QTest::newRow("many words") << QString("word ").repeated(1000) << true;
    QTest::newRow("run as long as allowed") << QString(80, 'x') << false;
    QTest::newRow("run one longer") << QString(81, 'x') << true;
    QString pairs;
    // Each character takes two UTF-16 units, so the run is 200 units long and a cut at a fixed
    // place could fall inside a pair.
    for (int i = 0; i < 100; ++i)
        pairs += QString::fromUcs4(U"\U0001F600");
    QTest::newRow("characters of two units") << pairs << true;
}

void TestUpdateFeed::serverTextIsElided()
{
    QFETCH(QString, text);
    QFETCH(bool, changed);
    // The text is shortened in the middle, so its start and its end, often the name of the file,
    // stay to be read.
    const QString elided = elidedBoxText(text);
    QCOMPARE(elided != text, changed);
    QVERIFY(elided.size() <= 1200);
    for (const QString &run : elided.split(' '))
        QVERIFY(run.size() <= 80);
    // Both ends stay readable, and no character is cut in two.
    QCOMPARE(elided.left(10), text.left(10));
    QCOMPARE(elided.right(10), text.right(10));
    // Checks both halves of a pair: a high surrogate needs its low one behind it, a low one its
    // high one in front.
    for (int i = 0; i < elided.size(); ++i) {
        if (elided[i].isHighSurrogate())
            QVERIFY(i + 1 < elided.size() && elided[i + 1].isLowSurrogate());
        if (elided[i].isLowSurrogate())
            QVERIFY(i > 0 && elided[i - 1].isHighSurrogate());
    }

    // A box shows what the server sent only elided.
    MessageBoxRecorder boxes;
    showCriticalMessage("Update check failed", text);
    // The expected text is elided with a line break at its end, which is then dropped. Near a
    // limit the extra character can move the cut, so eliding the bare text might not give the same
    // result.
    QCOMPARE(boxes.boxes[0].details, elidedBoxText(text + '\n').chopped(1));
}

// Several ways in which HTML can name a file to load. Each must leave the pipe untouched, since
// the notes come from a server and must not make the program open local files.
void TestUpdateFeed::releaseNotesLoadNothing_data()
{
    QTest::addColumn<QString>("markup"); // %1 is a named pipe that tells whether it was opened
    QTest::newRow("image") << "<img src=\"%1\">";
    QTest::newRow("image as file address") << "<img src=\"file://%1\">";
    QTest::newRow("image with its size") << "<img src=\"%1\" width=\"40\" height=\"30\">";
    QTest::newRow("style sheet") << "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">";
    QTest::newRow("style attribute") << "<p style=\"background-image: url(%1)\">x</p>";
    QTest::newRow("body background") << "<body background=\"%1\"><p>x</p></body>";
    QTest::newRow("table background") << "<table background=\"%1\"><tr><td>x</td></tr></table>";
}

// Passes the pipe's path to the notes, shows them and counts how often the pipe was opened.
void TestUpdateFeed::releaseNotesLoadNothing()
{
    QFETCH(QString, markup);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    m_server->setResponse("/notes", {200, ("<h1>What's new</h1>" + markup.arg(probe.path())).toUtf8()});
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    QElapsedTimer clock;
    clock.start();
    UpdaterDialog dialog(updateFeed);
    dialog.show();
    auto *browser = dialog.findChild<QTextBrowser *>("textBrowser");
    // The heading stands before the markup in question, so its text shows that the notes have
    // arrived and been set.
    QVERIFY(waitUntil([&]() { return browser->toPlainText().startsWith("What's new"); }));
    // Laid out and painted, as the user sees it.
    dialog.grab();
    QCOMPARE(probe.opens(), 0);
    // Opening a pipe can block until its other end is there, so the time is checked besides the
    // count.
    QVERIFY(clock.elapsed() < 2000);
}

// Links are not followed inside the dialog. Https goes to the desktop, http does so only for the
// server the notes came from, and the rest does nothing, anchors within the notes included.
void TestUpdateFeed::releaseNotesLinksStayOutside_data()
{
    QTest::addColumn<QString>("link"); // %1 is a named pipe that tells whether it was opened
    QTest::addColumn<bool>("desktop"); // handed to the desktop's browser
    QTest::newRow("local path") << "%1" << false;
    QTest::newRow("file address") << "file://%1" << false;
    QTest::newRow("https") << "https://web.ostrel.invalid/news" << true;
    // Plain http only where the notes came from.
    QTest::newRow("http, the notes' server") << "{server}/news" << true;
    QTest::newRow("http elsewhere") << "http://web.ostrel.invalid/news" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("ftp") << "ftp://ostrel.invalid/setup.run" << false;
    QTest::newRow("mail") << "mailto:someone@ostrel.invalid" << false;
    QTest::newRow("share") << "smb://ostrel.invalid/share/setup.run" << false;
    QTest::newRow("anchor") << "#later" << false;
}

void TestUpdateFeed::releaseNotesLinksStayOutside()
{
    QFETCH(QString, link);
    QFETCH(bool, desktop);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    // %1 and {server} are filled in separately, since arg() expects its marker to be there and
    // most rows have none.
    const QString href = link.contains("%1") ? link.arg(probe.path()) : QString(link).replace("{server}", m_server->baseUrl());
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    const QString notes("<h1>What's new</h1><p><a href=\"%1\">Read more</a></p><p><a name=\"later\">End</a></p>");
    m_server->setResponse("/notes", {200, notes.arg(href).toUtf8()});
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    // Stands before the dialog, so that a link opened by the click is caught and no program starts
    // on the desktop.
    DesktopLinks links;
    UpdaterDialog dialog(updateFeed);
    dialog.show();
    // The click below goes to a position on screen, which is settled once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *browser = dialog.findChild<QTextBrowser *>("textBrowser");
    QVERIFY(waitUntil([&]() { return browser->toPlainText().contains("Read more"); }));
    const QString shown = browser->toPlainText();

    // The user clicks the link.
    QTextCursor cursor = browser->document()->find("Read more");
    QVERIFY(!cursor.isNull());
    // Two characters into the link text, so that the centre of the cursor's rectangle lies on the
    // link and not at its edge.
    cursor.setPosition(cursor.selectionStart() + 2);
    const QPoint point = browser->cursorRect(cursor).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(50);

    QCOMPARE(probe.opens(), 0);
    // The notes stay where they are.
    QCOMPARE(browser->toPlainText(), shown);
    // An empty source shows that the browser did not navigate, not even to an address it could not
    // load.
    QVERIFY(browser->source().isEmpty());
    QCOMPARE(links.opened, desktop ? QList<QUrl>{QUrl(href)} : QList<QUrl>());
}

void TestUpdateFeed::serverWordsInBoxesLoadNothing()
{
    // The reason of an error status reaches the box through the network layer's error text.
    FifoProbe probe;
    QVERIFY(probe.isValid());
    PreparedResponse broken(500, "");
    // The reason phrase of the status line is free text from the server. If the box took it for
    // HTML, the image would open the pipe.
    broken.reason = QString("<img src=\"%1\"> Broken").arg(probe.path()).toUtf8();
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", broken);
    // Real boxes are shown here, because a recorded one would not render its text. The closer
    // dismisses them, so that the test does not wait for a user.
    MessageBoxCloser closer(50);
    AutoUpdater updater("");
    updater.checkForUpdates();
    // Waits for the text and for the box to be gone again, so the pipe is checked after the box
    // was fully shown.
    QVERIFY(waitUntil([&]() { return !closer.texts.isEmpty() && !QApplication::activeModalWidget(); }));
    QCOMPARE(closer.texts, QStringList{"Update check failed"});
    QCOMPARE(probe.opens(), 0);
}

// Ten redirects are followed, the eleventh is not.
void TestUpdateFeed::releaseNotesBehindRedirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("shown");
    QTest::newRow("one") << 1 << true;
    QTest::newRow("as many as allowed") << 10 << true;
    QTest::newRow("one too many") << 11 << false;
}

void TestUpdateFeed::releaseNotesBehindRedirects()
{
    QFETCH(int, hops);
    QFETCH(bool, shown);
    // Builds the chain /notes0, /notes1 and so on; the page itself waits at the number given by
    // hops.
    for (int hop = 0; hop < hops; ++hop)
        m_server->setResponse("/notes" + QByteArray::number(hop), {302, "", {{"Location", "/notes" + QByteArray::number(hop + 1)}}});
    m_server->setResponse("/notes" + QByteArray::number(hops), {200, "<h1>What's new</h1>"});
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes0";
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    UpdaterDialog dialog(updateFeed);
    auto *browser = dialog.findChild<QTextBrowser *>("textBrowser");
    // One request for the start and one per followed hop: 2 for one hop, 11 for ten, and 11 again
    // for eleven, since the last redirect is received but not followed.
    QVERIFY(m_server->waitForRequests(qMin(hops, 10) + 1));
    if (shown)
        QVERIFY(waitUntil([&]() { return !browser->toPlainText().isEmpty(); }));
    else
        QTest::qWait(50);
    QCOMPARE(browser->toPlainText(), shown ? QString("What's new") : QString());
    QCOMPARE(m_server->requests().size(), qMin(hops, 10) + 1);
    // The notes are asked for by POST; a 302 goes on as a GET, without the body's type.
    QCOMPARE(m_server->requests()[0].method, QByteArray("POST"));
    QCOMPARE(m_server->requests()[0].headers.value("content-type"), QByteArray("text/xml"));
    for (const RecordedRequest &request : m_server->requests().mid(1)) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(!request.headers.contains("content-type"));
    }
}

// The same method rule as for any POST: 301, 302 and 303 go on as a GET, 307 and 308 as a POST.
void TestUpdateFeed::checkBehindRedirect_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method"); // of the request that reaches the feed
    QTest::newRow("301") << 301 << QByteArray("GET");
    QTest::newRow("302") << 302 << QByteArray("GET");
    QTest::newRow("303") << 303 << QByteArray("GET");
    QTest::newRow("307") << 307 << QByteArray("POST");
    QTest::newRow("308") << 308 << QByteArray("POST");
}

void TestUpdateFeed::checkBehindRedirect()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    const QByteArray path = "/update/releases/ostrel/updatecheck.php";
    // The Location has no host, so it is resolved against the address of the request before it is
    // judged.
    m_server->setResponse(path, {status, "", {{"Location", "/update/static/appcast.xml"}}});
    m_server->setResponse("/update/static/appcast.xml", {200, feed(item("2.3.0"))});
    UpdateFeed updateFeed;
    QSignalSpy offered(&updateFeed, &UpdateFeed::updateAvailable);
    updateFeed.check(true);
    QVERIFY(waitUntil([&]() { return !offered.isEmpty(); }));
    QCOMPARE(updateFeed.version(), QString("2.3.0"));

    const QList<RecordedRequest> &requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].headers.value("content-type"), QByteArray("text/xml"));
    QCOMPARE(requests[1].target, QByteArray("/update/static/appcast.xml"));
    QCOMPARE(requests[1].method, method);
    QCOMPARE(requests[1].body, QByteArray());
    // A GET carries no body, so nothing says what type it has.
    QCOMPARE(requests[1].headers.value("content-type"), method == "POST" ? QByteArray("text/xml") : QByteArray());
    // An empty POST still announces its length of 0; a GET says nothing about a body.
    QCOMPARE(requests[1].headers.contains("content-length"), method == "POST");
}

void TestUpdateFeed::brokenAnswers_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<int>("answer"); // of brokenAnswers()
    const QList<BrokenAnswer> answers = ::brokenAnswers();
    // Crosses the two kinds of check with the list of broken answers, which gives each pair a row
    // of its own, named after both.
    for (const bool interactive : {false, true}) {
        for (int answer = 0; answer < answers.size(); ++answer)
            QTest::addRow("%s, %s", interactive ? "interactive" : "silent", answers[answer].name) << interactive << answer;
    }
}

// An answer that breaks the protocol ends the check with its own error text when the user asked,
// and quietly otherwise. In neither case is the request repeated, the dialog opened or the event
// loop held up.
void TestUpdateFeed::brokenAnswers()
{
    QFETCH(bool, interactive);
    QFETCH(int, answer);
    const BrokenAnswer broken = ::brokenAnswers().at(answer);
    m_server->setResponse(checkPath, broken.response);
    MessageBoxRecorder boxes;
    // The build's deadline.
    AutoUpdater updater("");
    if (interactive)
        updater.checkForUpdates();
    else
        updater.checkForUpdatesSilently();
    const EventLoopGaps gaps;
    QVERIFY(m_server->waitForRequests(1));
    if (interactive) {
        QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
        QCOMPARE(boxes.texts(), QStringList{"Update check failed"});
        // The helper's list supplies the expected error with each answer, so box text and answer
        // stay together.
        QCOMPARE(boxes.boxes[0].details, "Can't read app cast feed: " + broken.text);
    }
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    // Time for a second try that must not come.
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    if (!interactive)
        QVERIFY(boxes.boxes.isEmpty());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<UpdaterDialog *>(widget));
}

void TestUpdateFeed::brokenReleaseNotes_data()
{
    addBrokenAnswerRows();
}

void TestUpdateFeed::brokenReleaseNotes()
{
    QFETCH(int, answer);
    m_server->setResponse("/notes", ::brokenAnswers().at(answer).response);
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    UpdaterDialog dialog(updateFeed);
    dialog.show();
    const EventLoopGaps gaps;
    // The dialog started the transfer when it was built. The spy is attached before the first
    // wait, so it sees the transfer end.
    QSignalSpy fetched(dialog.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    QVERIFY(waitUntil([&]() { return !fetched.isEmpty(); }));
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    QTest::qWait(100);
    // One request, because the network layer must not try again by itself after a broken answer.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    // Notes that cannot be fetched leave the browser empty; the dialog works as usual.
    QCOMPARE(dialog.findChild<QTextBrowser *>("textBrowser")->toPlainText(), QString());
    QVERIFY(dialog.findChild<QPushButton *>("installUpdateButton")->isEnabled());
}

void TestUpdateFeed::cutReleaseNotes_data()
{
    QTest::addColumn<bool>("reset"); // else the connection closes after the notes
    QTest::addColumn<bool>("whole");  // else half of the notes come
    QTest::newRow("half, then a reset") << true << false;
    QTest::newRow("all, then a reset") << true << true;
    QTest::newRow("all, then closed") << false << true;
}

// Notes without a length end with their connection (RFC 9112 §8): a close ends them whole, a
// reset cuts them, and cut notes are no notes.
void TestUpdateFeed::cutReleaseNotes()
{
    QFETCH(bool, reset);
    QFETCH(bool, whole);
    // Half of these notes is still readable HTML, so a dialog that showed partial notes would be
    // noticed.
    const QByteArray notes = "<h1>What's new</h1><p>" + QByteArray("Faster tracing. ").repeated(200) + "</p>";
    // Written by hand without a Content-Length, so the end of the connection is the only sign of
    // the end of the notes.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + (whole ? notes : notes.left(notes.size() / 2));
    m_server->setResponse("/notes", reset ? PreparedResponse::rawThenReset(answer) : PreparedResponse::raw(answer));
    const QByteArray notesLink = m_server->baseUrl().toUtf8() + "/notes";
    UpdateFeed updateFeed;
    updateFeed.parseXML(feed(item("2.3.0")).replace("http://127.0.0.1:1/notes-2.3.0", notesLink), false);
    UpdaterDialog dialog(updateFeed);
    dialog.show();
    QSignalSpy fetched(dialog.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    QVERIFY(waitUntil([&]() { return !fetched.isEmpty(); }));
    QTest::qWait(50);
    const QString shown = dialog.findChild<QTextBrowser *>("textBrowser")->toPlainText();
    // Holds even when all bytes came before the reset: without a length the client cannot know
    // that nothing was missing.
    if (reset)
        QCOMPARE(shown, QString());
    else
        QVERIFY2(shown.startsWith("What's new\nFaster tracing."), qPrintable(shown.left(100)));
    QCOMPARE(m_server->requests().size(), 1);
}

// The update service's name leads to an IPv6 address that drops every packet and to 127.0.0.1:
// the check is answered through the second address family well within its deadline.
void TestUpdateFeed::serviceBehindADroppingIpv6Address()
{
    const quint16 port = m_server->port();
    // Takes the server's own port on the IPv6 loopback, so that one address with one port leads to
    // both. Without IPv6 the case cannot be built, and the test is skipped.
    DroppingIpv6Port dropping(port);
    if (!dropping.isValid())
        QSKIP("No IPv6 loopback, or its port is taken");
    m_server->setResponse("/update/releases/ostrel/updatecheck.php", {200, feed(item("2.0.0"))});
    const QString base = QString("http://updates.ostrel.test:%1").arg(port);
    GApplicationHooks::instance().urlProvider = [base]() {
        return QSharedPointer<GUrlProvider>::create("Ostrel", base + "/web", base + "/update");
    };
    // Maps the invented name to both addresses, with the dropping one first, so no name server is
    // asked.
    HttpAccessManager::setResolvedAddressesForTesting({QString("updates.ostrel.test:%1:[::1],127.0.0.1").arg(port)});
    MessageBoxRecorder boxes;
    UpdateFeed updateFeed;
    QElapsedTimer clock;
    clock.start();
    updateFeed.check(false);
    // The result and the time are kept and the mapping is cleared before anything is checked. It
    // holds for the whole process, and a failing check would return and leave it in place.
    const bool answered = waitUntil([&]() { return !boxes.boxes.isEmpty(); });
    const qint64 took = clock.elapsed();
    HttpAccessManager::setResolvedAddressesForTesting({});
    QVERIFY(answered);
    QCOMPARE(boxes.boxes[0].text, QString("No new updates available"));
    // Under 3 seconds means the client did not sit out the silent address before it tried the
    // other.
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(m_server->requests().size(), 1);
}

// Each address is one that the gate refuses. Silent and interactive checks both get each of them,
// as both can open the dialog.
void TestUpdateFeed::offeredAddressesPassTheGate_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("address"); // {pipe}: a named pipe; {elsewhere}: a server on another host name
    const QList<QPair<const char *, QString>> addresses{
            {"file (a pipe)", "file://{pipe}"},
            {"data", "data:application/octet-stream;base64,IyEvYmluL3NoCg=="},
            {"ftp", "ftp://127.0.0.1:{elsewhere}/ostrel.run"},
            {"another host", "http://localhost:{elsewhere}/ostrel.run"}};
    for (const bool interactive : {false, true}) {
        for (const auto &address : addresses)
            QTest::addRow("%s, %s", interactive ? "interactive" : "silent", address.first) << interactive << address.second;
    }
}

void TestUpdateFeed::offeredAddressesPassTheGate()
{
    QFETCH(bool, interactive);
    QFETCH(QString, address);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    LocalHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, "#!/bin/sh\n"});
    // The pipe and the port exist only now, so the markers are filled in here and not in the
    // table.
    address.replace("{pipe}", probe.path()).replace("{elsewhere}", QString::number(elsewhere.port()));
    // The address as QUrl writes it, which is how the message names it.
    const QString offered = QUrl(address).toString();
    // The feed names the same kind of address for the notes and the installer.
    const QByteArray release = QString("<item><sparkle:releaseNotesLink>%1</sparkle:releaseNotesLink>"
                                       "<enclosure url=\"%1\" sparkle:version=\"2.3.0\" sparkle:edSignature=\"AAAA\"/></item>")
                                       .arg(address.toHtmlEscaped())
                                       .toUtf8();
    m_server->setResponse(checkPath, {200, feed(release)});
    MessageBoxRecorder boxes;
    DesktopLinks links;
    AutoUpdater updater("");
    int starts = 0;
    // Stands in for starting the installer: it counts the call and reports success, so a wrong
    // start would not hide behind an error.
    updater.setInstallerStarter([&](const QString &, const QStringList &) { return ++starts > 0; });
    if (interactive)
        updater.checkForUpdates();
    else
        updater.checkForUpdatesSilently();
    UpdaterDialog *dialog = shownUpdaterDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->version(), QString("2.3.0"));
    auto *browser = dialog->findChild<QTextBrowser *>("textBrowser");
    QTest::qWait(50);
    // The notes link is refused as well, but without a box. The version is still offered, and the
    // refusal of the installer follows when the user asks for it.
    QCOMPARE(browser->toPlainText(), QString());

    // The user installs the offered version.
    dialog->findChild<QPushButton *>("installUpdateButton")->click();
    QVERIFY(waitUntil([&]() { return !boxes.boxes.isEmpty(); }));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QString("Download failed"));
    QCOMPARE(boxes.boxes[0].text, "The update is offered at an address that is not allowed: " + offered);
    // QTRY_VERIFY calls the lambda again until no download dialog is visible, as the dialog may
    // close a little after the box.
    QTRY_VERIFY(![] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<DownloadDialog *>(widget) && widget->isVisible())
                return true;
        return false;
    }());
    // Nothing was opened, asked for or started.
    QCOMPARE(probe.opens(), 0);
    QVERIFY(elsewhere.requests().isEmpty());
    // The one request is the check itself.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(starts, 0);
    QVERIFY(links.opened.isEmpty());
}

// The dialogs are widgets, so the test needs a full application. The moc file is included because
// the classes with Q_OBJECT are defined in this source and not in a header.
QTEST_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
