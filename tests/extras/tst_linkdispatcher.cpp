/*
 * Checks which links GLinkDispatcher answers with a registered QAction and which it passes on to
 * the desktop. While the tests run, the recorder is the QDesktopServices handler for https and
 * action, so a passed-on link lands in a list and opens no outside program. The steps of the test
 * share that list and the two signal spies, so later counts include earlier steps.
 */
#include "glinkdispatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the desktop's place for the schemes it is registered for.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestLinkDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void routing();

private:
    UrlRecorder m_recorder;
};

void TestLinkDispatcher::initTestCase()
{
    for (const char *scheme : {"https", "action"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_recorder, "open");
}

void TestLinkDispatcher::cleanupTestCase()
{
    for (const char *scheme : {"https", "action"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestLinkDispatcher::routing()
{
    GLinkDispatcher dispatcher(nullptr);
    QAction first;
    QAction second;
    QSignalSpy firstSpy(&first, &QAction::triggered);
    QSignalSpy secondSpy(&second, &QAction::triggered);
    dispatcher.addLink(QStringLiteral("action:fix"), &first);

    dispatcher.linkActivated(QStringLiteral("action:fix"));
    QCOMPARE(firstSpy.size(), 1);
    QVERIFY(m_recorder.opened.isEmpty());

    // Links are matched with case: this one differs from the registered action:fix, so it goes to
    // the desktop.
    dispatcher.linkActivated(QStringLiteral("action:FIX"));
    QCOMPARE(firstSpy.size(), 1);
    QCOMPARE(m_recorder.opened, QList<QUrl>{QUrl(QStringLiteral("action:FIX"))});

    // Adding a link again replaces its action, so the first spy stays at 1.
    dispatcher.addLink(QStringLiteral("action:fix"), &second);
    dispatcher.linkActivated(QStringLiteral("action:fix"));
    QCOMPARE(firstSpy.size(), 1);
    QCOMPARE(secondSpy.size(), 1);

    dispatcher.linkActivated(QStringLiteral("https://example.org/a b"));
    // The earlier action:FIX is still the first entry; QUrl encodes the space of the new one as
    // %20.
    QCOMPARE(m_recorder.opened.size(), 2);
    QCOMPARE(m_recorder.opened.last(), QUrl(QStringLiteral("https://example.org/a%20b")));
}

QTEST_MAIN(TestLinkDispatcher)
#include "tst_linkdispatcher.moc"
