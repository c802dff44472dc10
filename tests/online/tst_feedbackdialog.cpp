/*
 * Drives FeedbackDialog through its widgets against a local HTTP server and checks what is posted,
 * how answers are shown and that the user's text survives a failure. For each data row init sets
 * up new settings, a server, a recorder for message boxes and hooks that point the dialog at that
 * server; cleanup takes them down again. A test typically fills a tab, sends with the button or
 * accept(), and then waits until the server has the request, the dialog has finished or a box was
 * recorded. Sending runs in the event loop, so nothing about an answer can be checked before such
 * a wait.
 */
#include "crashdumpfolder.h"
#include "feedbackdialog.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "gurlprovider.h"
#include "testsupporthttpserver.h"
#include "testsupportmessageboxes.h"
#include "testsupportsysteminquiry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// The text of the first element of that name in a posted message.
QString elementText(const QByteArray &document, const QString &name)
{
    QDomDocument dom;
    dom.setContent(document);
    // Searches all levels below the root. A missing element gives the same empty text as an empty
    // one, so a test that must tell them apart has to look at the raw body.
    return dom.documentElement().elementsByTagName(name).item(0).toElement().text();
}

} // namespace

// The helpers are plain pointers created in init and deleted in cleanup, because both run around
// every data row and no row may see the requests, boxes or settings of another.
class TestFeedbackDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendButtonFollowsInput_data();
    void sendButtonFollowsInput();
    void mailRow();
    void crashMode();
    void consentNotice_data();
    void consentNotice();
    void exactMessages_data();
    void exactMessages();
    void answers_data();
    void answers();
    void timeout_data();
    void timeout();
    void redirects_data();
    void redirects();
    void oneClickOneMessage();
    void brokenAnswers_data();
    void brokenAnswers();
    void mailQuestion();
    void crashReportTravelsEncoded();
    void noCrashNoDialog();

private:
    QPushButton *sendButton(FeedbackDialog &dialog) const;
    FeedbackDialog *makeDialog(const QVariantMap &additional = {}, const QStringList &extra = {});

    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
    // Deleted by cleanup. A test that deletes it earlier has to store a new dialog here before it
    // ends.
    FeedbackDialog *m_dialog = nullptr;
};

// These values turn up in the expected messages, the request address and the crash window title,
// so changing one means changing those texts too.
void TestFeedbackDialog::initTestCase()
{
    QCoreApplication::setApplicationName("Ostrel");
    QCoreApplication::setApplicationVersion("2.1.0");
    QGuiApplication::setApplicationDisplayName("Ostrel");
}

void TestFeedbackDialog::init()
{
    m_settingsDir = new QTemporaryDir;
    // Comes before anything reads settings, so that the tests work on a temporary file and leave
    // the user's own settings alone.
    GSettingsBase::setSettingsFile(m_settingsDir->filePath("settings.ini"));
    m_server = new LocalHttpServer;
    // Every address answers with success unless a test sets something else.
    m_server->setDefaultResponse({200, "OK"});
    m_boxes = new MessageBoxRecorder;
    // The expected messages name a fixed operating system, which the real machine could not
    // supply.
    SystemInquiry::setInstance(new FakeSystemInquiry);
    GApplicationHooks::reset();
    // The tests look for English texts, beginning with the Send button, and expect lang=en in the
    // request address.
    GApplicationHooks::instance().languageCode = []() { return QStringLiteral("en"); };
    const QString base = m_server->baseUrl();
    // The address is captured by value because the hook is called long after init has returned.
    GApplicationHooks::instance().urlProvider = [base]() {
        return QSharedPointer<GUrlProvider>::create("Ostrel", base + "/web", base + "/update");
    };
}

// Runs after a failed check too, so tests need no teardown of their own. The dialog goes first
// because it may still have a transfer open to the server, as in oneClickOneMessage. The runner
// and the hooks must go because they can hold lambdas that refer to locals of a finished test. The
// settings path is reset before its folder is removed.
void TestFeedbackDialog::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
    FeedbackDialog::setDialogRunner({});
    GApplicationHooks::reset();
    SystemInquiry::setInstance(nullptr);
    delete m_boxes;
    delete m_server;
    GSettingsBase::setSettingsFile(QString());
    delete m_settingsDir;
}

// The multi-line field of a tab, the first one from the top.
static QTextEdit *firstText(FeedbackDialog *dialog, int tab = 0)
{
    return dialog->findChild<QTabWidget *>()->widget(tab)->findChild<QTextEdit *>();
}

// Finds the button by its visible text, so it works in normal and crash mode but depends on the
// English language hook. Returns null if there is no such button.
QPushButton *TestFeedbackDialog::sendButton(FeedbackDialog &dialog) const
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == "Send")
            return button;
    return nullptr;
}

// Shows the dialog without blocking, so the test goes on and can check its visibility. A dialog
// already held in m_dialog is not deleted here; the caller does that first. Crash mode needs a
// fourth constructor argument, so those tests build the dialog themselves.
FeedbackDialog *TestFeedbackDialog::makeDialog(const QVariantMap &additional, const QStringList &extra)
{
    m_dialog = new FeedbackDialog(nullptr, additional, extra);
    m_dialog->show();
    return m_dialog;
}

void TestFeedbackDialog::sendButtonFollowsInput_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("field"); // index among the tab's text fields, top to bottom
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // Each row fills a single field, which shows that one field with something other than blanks
    // is enough to enable Send, whichever it is.
    QTest::newRow("feedback, one letter") << 0 << 0 << "x" << true;
    QTest::newRow("feedback, blanks") << 0 << 0 << "   \n " << false;
    QTest::newRow("support, topic alone") << 1 << 0 << "Export" << true;
    QTest::newRow("support, question alone") << 1 << 1 << "How?" << true;
    QTest::newRow("feature, topic") << 2 << 0 << "Grid" << true;
    QTest::newRow("feature, request") << 2 << 1 << "Snap" << true;
    QTest::newRow("bug, topic") << 3 << 0 << "Crash" << true;
    QTest::newRow("bug, expectation") << 3 << 1 << "It works" << true;
    QTest::newRow("bug, steps") << 3 << 2 << "1. open" << true;
    QTest::newRow("bug, blank steps") << 3 << 2 << "\t" << false;
}

void TestFeedbackDialog::sendButtonFollowsInput()
{
    QFETCH(int, tab);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    FeedbackDialog *dialog = makeDialog();
    auto *tabs = dialog->findChild<QTabWidget *>();
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!sendButton(*dialog)->isEnabled());
    tabs->setCurrentIndex(tab);
    QVERIFY(!sendButton(*dialog)->isEnabled());
    QWidget *page = tabs->widget(tab);
    // findChildren follows the order of the object tree, not of the screen, so the fields are
    // sorted by their vertical position to match the index in the row.
    QList<QWidget *> fields;
    for (QWidget *widget : page->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget))
            fields << widget;
    std::sort(fields.begin(), fields.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    // value() gives null for an index past the end, which the next check reports instead of
    // reading outside the list.
    QWidget *target = fields.value(field);
    QVERIFY(target);
    target->setFocus();
    // Single lines are typed key by key. The rows with a line break or a tab belong to multi-line
    // fields, where setPlainText enters those characters as they are.
    if (auto *line = qobject_cast<QLineEdit *>(target))
        QTest::keyClicks(line, text);
    else
        static_cast<QTextEdit *>(target)->setPlainText(text);
    QCOMPARE(sendButton(*dialog)->isEnabled(), enabled);
    // Another, empty tab is judged at once.
    tabs->setCurrentIndex((tab + 1) % 4);
    // The modulo leads from the last tab back to the first: (3 + 1) % 4 is 0. The text entered
    // before is still in its own tab but must not count for this one.
    QVERIFY(!sendButton(*dialog)->isEnabled());
}

void TestFeedbackDialog::mailRow()
{
    // Stored before the dialog is made, because the address field is recognised below by this
    // text.
    GSettings().setFeedbackMail("me@example.invalid");
    FeedbackDialog *dialog = makeDialog();
    auto *box = dialog->findChild<QCheckBox *>();
    // The bug tab has a check box of its own, so the text confirms that the right one was found.
    QCOMPARE(box->text(), QString("Include email address:"));
    QLineEdit *address = nullptr;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        if (edit->text() == "me@example.invalid")
            address = edit;
    QVERIFY(address);
    QVERIFY(!box->isChecked());
    QVERIFY(!address->isEnabled());
    box->setChecked(true);
    QVERIFY(address->isEnabled());
    // Focus can be given only in an active window, which not every test platform grants, so an
    // inactive dialog passes as well.
    QVERIFY(address->hasFocus() || QApplication::focusWidget() == address || !dialog->isActiveWindow());
    box->setChecked(false);
    QVERIFY(!address->isEnabled());
}

void TestFeedbackDialog::crashMode()
{
    // The crash log as fourth argument is what switches the dialog to crash mode. Its 5000
    // characters are shown as 4 kB: 5000 / 1024 is 4.88, and the fraction is dropped.
    m_dialog = new FeedbackDialog(nullptr, {}, {}, QString(5000, 'A'));
    m_dialog->show();
    QVERIFY(m_dialog->isCrashMode());
    QVERIFY(!m_dialog->findChild<QTabWidget *>());
    // Nothing has been typed: in crash mode the log alone is enough to send.
    QVERIFY(sendButton(*m_dialog)->isEnabled());
    QCOMPARE(m_dialog->windowTitle(), QString("Ostrel crash reporter"));
    bool found = false;
    for (QTextEdit *edit : m_dialog->findChildren<QTextEdit *>()) {
        // The notice is told apart from the field for the user's own words by being read-only.
        if (edit->isReadOnly()) {
            // What the crash handler really writes: no other thread, no library list.
            const QString text = edit->toPlainText();
            QVERIFY(text.startsWith("Compressed crash record (size 4 kB)\n"));
            QVERIFY(text.contains("call stack of the crashing thread"));
            QVERIFY(text.contains("load address and version"));
            QVERIFY(!text.contains("Microsoft"));
            QVERIFY(!text.contains("each thread"));
            QVERIFY(!text.contains("libraries"));
            found = true;
        }
    }
    // Without this, a dialog with no notice at all would pass, since the checks in the loop would
    // not run.
    QVERIFY(found);

    // A small log is measured in bytes, not as nothing.
    delete m_dialog;
    // Stored in m_dialog again, so that cleanup deletes this second dialog.
    m_dialog = new FeedbackDialog(nullptr, {}, {}, QString(165, 'A'));
    QStringList information;
    for (QTextEdit *edit : m_dialog->findChildren<QTextEdit *>())
        if (edit->isReadOnly())
            information << edit->toPlainText();
    // Must hold before the next line takes the first entry.
    QCOMPARE(information.size(), 1);
    QVERIFY2(information[0].startsWith("Compressed crash record (size 165 bytes)\n"), qPrintable(information[0]));
}

void TestFeedbackDialog::consentNotice_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    // The expected pieces include the closing bracket, so they also show that nothing follows the
    // last name in the list.
    QTest::newRow("none") << QStringList() << "operating system) is sent";
    QTest::newRow("exporter") << QStringList{"exporter"} << "operating system, exporter) is sent";
}

void TestFeedbackDialog::consentNotice()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    FeedbackDialog *dialog = makeDialog({}, names);
    bool found = false;
    // One label with the text is enough; once found is true it stays true.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        found = found || label->text().contains(expected);
    QVERIFY(found);
}

void TestFeedbackDialog::exactMessages_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("section");
    // The start shared by all four messages. The two additional values come out in key order,
    // count before lastExporter, although the test passes them the other way round, because
    // QVariantMap sorts its keys. Markup characters in a value must arrive escaped.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feedback version=\"1.0\">\n"
                            "\t<os>TestOS 11</os>\n\t<mail>me@example.invalid</mail>\n\t<appName>Ostrel</appName>\n"
                            "\t<appVersion>2.1.0</appVersion>\n\t<additional>\n\t\t<key>count</key>\n"
                            "\t\t<value>3</value>\n\t\t<key>lastExporter</key>\n\t\t<value>box2d &lt;json&gt;</value>\n"
                            "\t</additional>\n";
    QTest::newRow("feedback") << 0 << head + "\t<type>feedback</type>\n\t<feedback>\n\t\t<message>Great &amp; fast\nthanks</message>\n\t</feedback>\n</feedback>\n";
    // The topic keeps the blanks typed around it, unlike the mail address, which is posted
    // trimmed.
    QTest::newRow("question") << 1 << head + "\t<type>question</type>\n\t<support>\n\t\t<question>How do I &lt;b&gt;?</question>\n\t\t<topic> Export </topic>\n\t</support>\n</feedback>\n";
    QTest::newRow("feature") << 2 << head + "\t<type>feature</type>\n\t<feature>\n\t\t<request>Snap to grid</request>\n\t\t<urgency>Very important</urgency>\n\t\t<topic>Grid</topic>\n\t</feature>\n</feedback>\n";
    QTest::newRow("bug") << 3 << head + "\t<type>bug</type>\n\t<bug>\n\t\t<expected>A polygon</expected>\n\t\t<reproduce>1. trace</reproduce>\n\t\t<critical>yes</critical>\n\t\t<topic>Tracer</topic>\n\t</bug>\n</feedback>\n";
}

void TestFeedbackDialog::exactMessages()
{
    QFETCH(int, tab);
    QFETCH(QByteArray, section);
    FeedbackDialog *dialog = makeDialog({{"lastExporter", "box2d <json>"}, {"count", 3}}, {"exporter"});
    auto *tabs = dialog->findChild<QTabWidget *>();
    tabs->setCurrentIndex(tab);
    QWidget *page = tabs->currentWidget();
    QList<QLineEdit *> lines = page->findChildren<QLineEdit *>();
    QList<QTextEdit *> texts = page->findChildren<QTextEdit *>();
    // The bug tab has two multi-line fields; sorting them by height on the page makes texts[0] the
    // expectation and texts[1] the steps.
    std::sort(texts.begin(), texts.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    switch (tab) {
    case 0:
        texts[0]->setPlainText("Great & fast\nthanks");
        break;
    case 1:
        lines[0]->setText(" Export ");
        texts[0]->setPlainText("How do I <b>?");
        break;
    case 2:
        lines[0]->setText("Grid");
        texts[0]->setPlainText("Snap to grid");
        // Index 1 is the entry that the expected message calls "Very important".
        page->findChild<QComboBox *>()->setCurrentIndex(1);
        break;
    case 3:
        lines[0]->setText("Tracer");
        texts[0]->setPlainText("A polygon");
        texts[1]->setPlainText("1. trace");
        page->findChild<QCheckBox *>()->setChecked(true);
        break;
    }
    // Looking at direct children only leaves out the bug tab's check box, which sits deeper. The
    // same goes for the line edits below: the address field belongs to the dialog itself, the
    // topic fields to their tabs.
    dialog->findChild<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly)->setChecked(true);
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
        edit->setText("  me@example.invalid ");
    sendButton(*dialog)->click();
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/web/api/feedback?p=Ostrel&utm_source=Ostrel&lang=en"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("text/xml"));
    // The whole body is compared, so the order of the elements, the tabs and the line breaks all
    // count.
    QCOMPARE(QString::fromUtf8(request.body), QString::fromUtf8(section));
    // The server having the request is not the end: the dialog closes only once the answer is in,
    // so a second wait is needed.
    QVERIFY(waitUntil([&]() { return !dialog->isVisible(); }));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_boxes->boxes.isEmpty());
    // The address was entered with blanks around it and must be stored without them.
    QCOMPARE(GSettings().feedbackMail(), QString("me@example.invalid"));
}

void TestFeedbackDialog::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("shown");
    // An answer counts as success if it is empty or reads OK once the line break is gone; the
    // comparison minds the case, so "ok" is shown as an error.
    QTest::newRow("OK and line break") << 200 << QByteArray("OK\r\n") << true << "";
    QTest::newRow("empty") << 200 << QByteArray() << true << "";
    QTest::newRow("lower case ok") << 200 << QByteArray("ok") << false << "ok";
    QTest::newRow("markup stays text") << 200 << QByteArray("<b>Spam</b> detected") << false << "<b>Spam</b> detected";
    // The status decides before the body does. "*" stands for a box whose wording is not pinned
    // down, only that it has some.
    QTest::newRow("server error") << 500 << QByteArray("OK") << false << "*";
    QTest::newRow("answer too long") << 200 << QByteArray(200000, 'x') << false << "The server's answer is too long.";
}

void TestFeedbackDialog::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, closes);
    QFETCH(QString, shown);
    m_server->setDefaultResponse({status, body});
    FeedbackDialog *dialog = makeDialog();
    QTextEdit *text = firstText(dialog);
    text->setPlainText("Nice tool");
    dialog->accept();
    // An answer of either kind ends the sending state, so one wait serves all rows.
    QVERIFY(waitUntil([&]() { return !dialog->isSending(); }));
    QCOMPARE(dialog->isVisible(), !closes);
    if (closes) {
        QVERIFY(m_boxes->boxes.isEmpty());
        return;
    }
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Sending message failed"));
    // Together with the markup row this makes sure that a server's answer is not rendered as rich
    // text.
    QCOMPARE(m_boxes->boxes[0].textFormat, Qt::PlainText);
    if (shown != "*")
        QCOMPARE(m_boxes->boxes[0].text, shown);
    else
        QVERIFY(!m_boxes->boxes[0].text.isEmpty());
    // After a failure the user must be able to send the same text again without retyping it.
    QCOMPARE(text->toPlainText(), QString("Nice tool"));
    QVERIFY(sendButton(*dialog)->isEnabled());
}

void TestFeedbackDialog::timeout_data()
{
    QTest::addColumn<int>("answer"); // 0 none, 1 one byte at a time, 2 endless
    QTest::addColumn<QString>("shown");
    QTest::newRow("no answer") << 0 << "The server did not answer in time.";
    // Bytes that keep trickling in must not postpone the deadline again and again.
    QTest::newRow("one byte at a time") << 1 << "The server did not answer in time.";
    QTest::newRow("endless answer") << 2 << "The server's answer is too long.";
}

void TestFeedbackDialog::timeout()
{
    QFETCH(int, answer);
    QFETCH(QString, shown);
    // The order has to match the numbers in the answer column, which index this array.
    const PreparedResponse responses[] = {PreparedResponse::never(), PreparedResponse::trickle(20),
                                          PreparedResponse::endless()};
    m_server->setDefaultResponse(responses[answer]);
    FeedbackDialog *dialog = makeDialog();
    // An endless answer must end at its size: it keeps the build's deadline, which no load of the
    // machine reaches first.
    if (answer != 2)
        dialog->setTransferTimeout(150);
    firstText(dialog)->setPlainText("Hello");
    // The user reads the box for a while: the transfer has ended by then.
    bool closedWhileShown = false;
    // Called by the recorder while the box is up, so it must be set before sending. It refers to
    // locals of this test, which is fine because cleanup deletes the recorder before the next row.
    m_boxes->whileShown = [&]() {
        closedWhileShown = waitUntil([&]() { return m_server->endlessBodiesClosed(); }, 3000);
    };
    // Taken just before sending, so that only the growth caused by this transfer is compared
    // below.
    const qint64 resident = residentBytes();
    dialog->accept();
    QVERIFY(waitUntil([&]() { return !m_boxes->boxes.isEmpty(); }));
    QCOMPARE(m_boxes->boxes[0].title, QString("Sending message failed"));
    QCOMPARE(m_boxes->boxes[0].text, shown);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isSending());
    QCOMPARE(firstText(dialog)->toPlainText(), QString("Hello"));
    // Checked in every row; the wait while the box was up allows the connection three seconds to
    // close.
    QVERIFY(closedWhileShown);
    // Loopback fills fast before the abort closes the connection; a client that read on
    // would keep the connection open and the count climbing.
    QVERIFY(m_server->endlessBytesSent() < 256 * 1024 * 1024);
    // Nor did the network layer take in the rest of it.
    QVERIFY2(residentBytes() - resident < boundedGrowthBytes, qPrintable(QString::number(residentBytes() - resident)));
}

void TestFeedbackDialog::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location"); // "-": no Location header at all
    QTest::addColumn<QString>("shown");       // empty: followed, and the target's OK closes the dialog
    // All five statuses must be treated alike, including 303, which HTTP clients usually follow
    // with a GET.
    for (int status : {301, 302, 303, 307, 308})
        QTest::addRow("same host %d", status) << status << QByteArray("/web/api/feedback2") << "";
    QTest::newRow("two hops") << 302 << QByteArray("/web/api/hop") << "";
    QTest::newRow("other host over http") << 307 << QByteArray("http://localhost:1/steal")
                                          << "The message was redirected to an address that is not allowed: http://localhost:1/steal";
    // The target is the address that sent the redirect, so only the limit on redirects can end
    // this.
    QTest::newRow("loop") << 307 << QByteArray("/web/api/feedback") << "Too many redirects";
    QTest::newRow("loop 303") << 303 << QByteArray("/web/api/feedback") << "Too many redirects";
    // Answers that look like a redirect and lead nowhere: a failure, never an empty "OK".
    QTest::newRow("no Location") << 302 << QByteArray("-")
                                 << "The server answered with a redirect without an address (status 302).";
    QTest::newRow("empty Location") << 302 << QByteArray("")
                                    << "The server answered with a redirect without an address (status 302).";
    // %1 takes the status and %2 the address exactly as the server sent it, so the user sees what
    // could not be read.
    const QString unreadable("The server answered with a redirect to an address that cannot be read (status %1): %2");
    QTest::newRow("open bracket") << 302 << QByteArray("http://[::1") << unreadable.arg(302).arg("http://[::1");
    // 65536 is one more than the highest port number.
    QTest::newRow("port too large") << 301 << QByteArray("http://127.0.0.1:65536/web/api/feedback2")
                                    << unreadable.arg(301).arg("http://127.0.0.1:65536/web/api/feedback2");
    QTest::newRow("blank in scheme") << 307 << QByteArray("ht tp://x") << unreadable.arg(307).arg("ht tp://x");
    // 300 and 304 carry a usable address, yet must fail and not be followed.
    QTest::newRow("status 300") << 300 << QByteArray("/web/api/feedback2")
                                << "The server answered with a redirect that cannot be followed (status 300).";
    QTest::newRow("status 304") << 304 << QByteArray("/web/api/feedback2")
                                << "The server answered with a redirect that cannot be followed (status 304).";
    QTest::newRow("1 MB Location") << 302 << "/" + QByteArray(1024 * 1024, 'a') << "*";
}

void TestFeedbackDialog::redirects()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, shown);
    QList<QPair<QByteArray, QByteArray>> headers;
    if (location != "-")
        headers.append({"Location", location});
    // Three stations: the first address answers as the row says, hop leads on with a 303 of its
    // own, and feedback2 accepts the message.
    m_server->setResponse("/web/api/feedback", {status, "", headers});
    m_server->setResponse("/web/api/hop", {303, "", {{"Location", "/web/api/feedback2"}}});
    m_server->setResponse("/web/api/feedback2", {200, "OK"});
    FeedbackDialog *dialog = makeDialog();
    // No row is about a deadline: each keeps one that no load of the machine reaches.
    const int patience = 10 * 60 * 1000;
    dialog->setTransferTimeout(patience);
    firstText(dialog)->setPlainText("first");
    dialog->accept();
    // Waits as long as the transfer may take, so that this wait does not give up before the dialog
    // does.
    QVERIFY(waitUntil([&]() { return !dialog->isSending(); }, patience));
    if (shown.isEmpty()) {
        QVERIFY(m_boxes->boxes.isEmpty());
        const QList<RecordedRequest> &requests = m_server->requests();
        // One request for the first address and one for feedback2; the detour over hop adds a
        // third.
        QCOMPARE(requests.size(), location == "/web/api/hop" ? 3 : 2);
        // The redirect's address is used as given: the query of the first request is not carried
        // over.
        QCOMPARE(requests.last().target, QByteArray("/web/api/feedback2"));
        // Every hop posts the message again, whatever the status.
        for (const RecordedRequest &request : requests) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.headers.value("content-type"), QByteArray("text/xml"));
            QCOMPARE(elementText(request.body, "message"), QString("first"));
            // The bytes must be the same at every station, not merely the same text inside.
            QCOMPARE(request.body, requests.first().body);
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Sending message failed"));
    // A header that large is past the bound of the header section: the redirect fails.
    if (shown == "*")
        QVERIFY2(m_boxes->boxes[0].text.startsWith("The server answered with a redirect"),
                 qPrintable(m_boxes->boxes[0].text.left(300)));
    else
        QCOMPARE(m_boxes->boxes[0].text, shown);
    QVERIFY(dialog->isVisible());
    QCOMPARE(firstText(dialog)->toPlainText(), QString("first"));
    QVERIFY(sendButton(*dialog)->isEnabled());
    const qsizetype sent = m_server->requests().size();
    // A redirect that leads nowhere or cannot be read must end after the first post.
    if (shown.startsWith("The server answered with a redirect") || shown == "*")
        QCOMPARE(sent, 1);
    // The first post plus one for each redirect that was followed.
    QVERIFY(sent <= FeedbackDialog::maxRedirects + 1);
    // The user may send again: a second try meets the same and ends the same.
    const QString first = m_boxes->boxes[0].text;
    // Emptied so that the wait below sees the box of the second try and not the old one.
    m_boxes->boxes.clear();
    dialog->accept();
    QVERIFY(waitUntil([&]() { return !m_boxes->boxes.isEmpty(); }, patience));
    QCOMPARE(m_boxes->texts(), QStringList{first});
    // The server counts on across both tries, so an equal second run doubles the number. This also
    // shows that the count of redirects starts again with each try.
    QCOMPARE(m_server->requests().size(), 2 * sent);
    QVERIFY(dialog->isVisible());
}

void TestFeedbackDialog::oneClickOneMessage()
{
    // The server accepts the message and stays silent, so the dialog is still sending during all
    // checks that follow.
    m_server->setDefaultResponse(PreparedResponse::never());
    FeedbackDialog *dialog = makeDialog();
    firstText(dialog)->setPlainText("Hello");
    QPushButton *send = sendButton(*dialog);
    send->click();
    QVERIFY(dialog->isSending());
    QVERIFY(!send->isEnabled());
    // Calls the slot directly, past the disabled button; the dialog itself has to ignore it while
    // sending.
    dialog->accept();
    // Typing normally enables Send, which must not happen during a transfer.
    firstText(dialog)->setPlainText("Hello again");
    QVERIFY(!send->isEnabled());
    QVERIFY(m_server->waitForRequests(1));
    // Gives a second message time to arrive; without the pause the count would be 1 either way.
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestFeedbackDialog::brokenAnswers_data()
{
    QTest::addColumn<int>("tab"); // -1: crash mode
    QTest::addColumn<int>("answer"); // of brokenAnswers()
    const char *const pages[] = {"crash report", "quick feedback", "support", "feature", "bug"};
    // The leading colons are needed: inside the class the plain name means the test slot, which
    // hides the function that supplies the list.
    const QList<BrokenAnswer> answers = ::brokenAnswers();
    // Crash mode is -1, so tab + 1 picks the name: -1 gives "crash report" and 3 gives "bug". Only
    // the index of the answer goes into the row; the test fetches the list again, which therefore
    // has to keep its order.
    for (int tab = -1; tab < 4; ++tab) {
        for (int answer = 0; answer < answers.size(); ++answer)
            QTest::addRow("%s, %s", pages[tab + 1], answers[answer].name) << tab << answer;
    }
}

void TestFeedbackDialog::brokenAnswers()
{
    QFETCH(int, tab);
    QFETCH(int, answer);
    const BrokenAnswer broken = ::brokenAnswers().at(answer);
    m_server->setDefaultResponse(broken.response);
    // Put in place before the dialog is made, so that ticking the box below has an address to
    // include.
    GSettings().setFeedbackMail("me@example.invalid");
    FeedbackDialog *dialog = nullptr;
    QTextEdit *text = nullptr;
    if (tab < 0) {
        // Assigned to m_dialog as well, so that cleanup deletes it; makeDialog has no way to pass
        // a crash log.
        dialog = m_dialog = new FeedbackDialog(nullptr, {}, {}, QString(5000, 'A'));
        dialog->show();
        text = dialog->findChildren<QTextEdit *>().first();
    } else {
        dialog = makeDialog();
        dialog->findChild<QTabWidget *>()->setCurrentIndex(tab);
        text = firstText(dialog, tab);
    }
    text->setPlainText("Hello");
    // With an address no tab asks for one.
    for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
        if (box->text() == "Include email address:")
            box->setChecked(true);
    }
    // Every row keeps the build's deadline. Send stores the address before anything goes out.
    sendButton(*dialog)->click();
    // Started after the click, so it covers the wait for the answer and not the click itself.
    const EventLoopGaps gaps;
    QVERIFY(waitUntil([&]() { return !m_boxes->boxes.isEmpty(); }));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Sending message failed"));
    QCOMPARE(m_boxes->boxes[0].text, broken.text);
    // A broken answer must not make the dialog post again by itself.
    QCOMPARE(m_server->requests().size(), 1);
    // However odd the answer, handling it must not hold up the event loop for long, or the window
    // would freeze.
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    QVERIFY(dialog->isVisible());
    QCOMPARE(text->toPlainText(), QString("Hello"));

    // The user sends again: one more message, no more.
    m_boxes->boxes.clear();
    sendButton(*dialog)->click();
    QVERIFY(waitUntil([&]() { return !m_boxes->boxes.isEmpty(); }));
    QCOMPARE(m_boxes->texts(), QStringList{broken.text});
    QCOMPARE(m_server->requests().size(), 2);
    // An endless answer must have been cut off on the second try too, leaving no connection open.
    QVERIFY(m_server->waitForRequests(2) && waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
}

void TestFeedbackDialog::mailQuestion()
{
    FeedbackDialog *dialog = makeDialog();
    auto *tabs = dialog->findChild<QTabWidget *>();
    tabs->setCurrentIndex(1);
    // A question without an address cannot be answered, so this tab leads to the request for one.
    tabs->currentWidget()->findChild<QTextEdit *>()->setPlainText("Where are the exporters?");

    m_boxes->answer = QMessageBox::Ok;
    dialog->accept();
    // Checked without waiting: the question comes up inside accept(), before anything is sent.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Please add your mail address"));
    QCOMPARE(m_boxes->boxes[0].text, QString("Please consider adding your mail address so I can answer your request."));
    QCOMPARE(m_boxes->boxes[0].buttons, int(QMessageBox::Ok | QMessageBox::No));
    // Ok means that the user wants to add the address: the dialog ticks the box and stays open
    // instead of sending.
    QVERIFY(dialog->findChild<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly)->isChecked());
    QVERIFY(!dialog->isSending());
    // Leaves time for a message sent by mistake to reach the server before the count is taken.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);

    // Undoes the tick set by the first answer, so that the dialog has reason to ask again; with No
    // the message then goes out without an address.
    dialog->findChild<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly)->setChecked(false);
    m_boxes->answer = QMessageBox::No;
    dialog->accept();
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(elementText(m_server->requests()[0].body, "mail"), QString());
    // elementText gives empty text for a missing element too, so the raw body has to show that
    // mail is there, in either spelling of an empty element.
    QVERIFY(m_server->requests()[0].body.contains("<mail></mail>") || m_server->requests()[0].body.contains("<mail/>"));

    // Quick feedback never asks.
    delete m_dialog;
    // Only the boxes are cleared. The server keeps its requests, which is why the next wait asks
    // for 2.
    m_boxes->boxes.clear();
    dialog = makeDialog();
    firstText(dialog)->setPlainText("Thanks");
    dialog->accept();
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestFeedbackDialog::crashReportTravelsEncoded()
{
    const QString folder = crashDumpFolder();
    QVERIFY(makePrivateCrashDumpFolder(folder));
    // The last check is set a minute back, so the dump written below is newer and counts as a
    // crash not yet seen.
    GSettings().setCrashLoggerLastCheck(QDateTime::currentDateTime().addSecs(-60));
    QByteArray dump("MDMP");
    // Repeats the values 0 to 250, so the dump holds zero bytes, line breaks and bytes that are no
    // text, which would not survive a message that carried them as they are.
    for (int i = 0; i < 20000; ++i)
        dump.append(char(i % 251));
    QFile file(folder + "/first.dmp");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(dump);
    file.close();
    QTest::qWait(5); // the look after this one starts later than the dump was written

    int runs = 0;
    bool offered = false;
    // Refers to a local of this test; cleanup resets the hooks before the next one.
    GApplicationHooks::instance().crashReportOffered = [&]() { offered = true; };
    // Takes the place of running the dialog modally. reportCrashes makes the dialog and calls
    // this, so the whole exchange with the server happens inside the runner, whose return value
    // stands for the dialog's result.
    FeedbackDialog::setDialogRunner([&](FeedbackDialog &dialog) {
        ++runs;
        dialog.show();
        // A failing QVERIFY leaves with a bare return, which a lambda that returns an int cannot
        // contain. The inner lambda returns nothing, so the checks can stand there.
        [&]() {
            QVERIFY(dialog.isCrashMode());
            QVERIFY(!dialog.findChild<QTabWidget *>());
            dialog.accept();
            QVERIFY(m_server->waitForRequests(1));
            QVERIFY(waitUntil([&]() { return !dialog.isVisible(); }));
        }();
        return dialog.result();
    });
    FeedbackDialog::reportCrashes();
    // reportCrashes returns only after the runner has, so the count can be read at once.
    QCOMPARE(runs, 1);
    QVERIFY(offered);
    QVERIFY(m_boxes->boxes.isEmpty()); // crash reports never ask for the address
    const QByteArray body = m_server->requests().first().body;
    QCOMPARE(elementText(body, "type"), QString("crash"));
    // Nothing was typed, so this is just what the dialog itself adds to the description.
    QCOMPARE(elementText(body, "description"), QString("\n\nOverlayIcons: "));
    const QByteArray log = elementText(body, "log").toLatin1();
    QVERIFY(!log.contains('\n'));
    // Undoes the steps in reverse order, Base64 first and then the compression; the result must
    // match the file byte for byte.
    QCOMPARE(qUncompress(QByteArray::fromBase64(log)), dump);

    // The next launch does not offer it again.
    FeedbackDialog::reportCrashes();
    // The file is still newer than the time set at the start, so a count of 1 shows that the first
    // call moved the time of the last check forward.
    QCOMPARE(runs, 1);
}

void TestFeedbackDialog::noCrashNoDialog()
{
    int runs = 0;
    // Would count a dialog if one were run; the count doubles as the result the runner has to
    // return.
    FeedbackDialog::setDialogRunner([&](FeedbackDialog &) { return ++runs; });
    FeedbackDialog::reportCrashes();
    QCOMPARE(runs, 0);
}

// Widgets need a QApplication, which this main creates, unlike the guiless one.
QTEST_MAIN(TestFeedbackDialog)
#include "tst_feedbackdialog.moc"
