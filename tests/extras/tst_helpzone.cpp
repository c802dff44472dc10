/*
 * Drives a GHelpZone with notices and checks the boxes it builds, the signals it emits and where a
 * dismissal is remembered. Notices arrive from an added GHelpItemProvider or by calling
 * onHelpItemsUpdated directly, each time as the full list for one named category. ProjectList
 * plays the project's own ignore list, and UrlRecorder receives the addresses that would otherwise
 * go to the desktop. Ignored and displayed ids are kept in settings that outlive a zone, so both
 * lists are cleared before each test.
 */
#include "extrasservices.h"
#include "ghelpbox.h"
#include "ghelpitemprovider.h"
#include "ghelpzone.h"
#include "gsettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class ProjectList : public IProjectIgnoreList
{
public:
    // Public so that a test can fill the list beforehand and read afterwards what the zone added.
    QStringList ids;
    bool contains(const QString &id) const override { return ids.contains(id); }
    void add(const QString &id) override { ids.append(id); }
};

// QDesktopServices calls its handler by slot name, so the recorder has to be a QObject with open
// declared as a slot.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The text is built from the id, so giving an id is enough for a valid item; the defaults make it
// an Info notice without solutions.
GHelpItem notice(const QString &id, GHelpItem::Type type = GHelpItem::Info,
                 GHelpItem::IgnoreAction action = GHelpItem::IgnoreGlobally,
                 const QList<GHelpItem::Solution> &solutions = {})
{
    return GHelpItem(type, id, QStringLiteral("Text of %1").arg(id), solutions, action);
}

// Keeps the order of the boxes and any repeated id, so a comparison checks both.
QStringList ids(const GHelpZone &zone)
{
    QStringList result;
    for (GHelpBox *box : zone.boxes())
        result.append(box->item().id());
    return result;
}

} // namespace

class TestHelpZone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void rebuildsByCategory();
    void ignoredNoticesGetNoBox();
    void boxParts();
    void solutionsRunQueued();
    void dismissOptions_data();
    void dismissOptions();
    void displayedOnce();
    void linksFromNotices();

private:
    // A member rather than a local object, because the handlers registered in initTestCase keep
    // pointing at it through the later tests.
    UrlRecorder m_recorder;
};

void TestHelpZone::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("HelpZone"));
    // With a handler set, openUrl calls the recorder for these schemes instead of starting a
    // program.
    for (const char *scheme : {"https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_recorder, "open");
}

void TestHelpZone::init()
{
    GSettings settings;
    settings.remove(QStringLiteral("ignoredWarnings"));
    settings.remove(QStringLiteral("displayedHelpItems"));
}

void TestHelpZone::rebuildsByCategory()
{
    GHelpZone zone(nullptr, nullptr);
    auto *feed = new GHelpItemProvider;
    zone.addProvider(feed);
    QSignalSpy shown(&zone, &GHelpZone::helpItemShown);
    QSignalSpy hidden(&zone, &GHelpZone::helpItemHidden);
    QVERIFY(zone.boxes().isEmpty());

    // The category "zeta" is delivered first, so finding the "alpha" boxes in front proves that
    // the zone orders them by category name.
    emit feed->updateHelpItems(QStringLiteral("zeta"), {notice("z1"), notice("shared", GHelpItem::Warning)});
    emit feed->updateHelpItems(QStringLiteral("alpha"), {notice("a1"), notice("shared", GHelpItem::Warning)});
    QCOMPARE(ids(zone), (QStringList{"a1", "shared", "z1", "shared"}));
    // Four boxes but three signals: "shared" was already on show when the second category brought
    // it again.
    QCOMPARE(shown.size(), 3);
    QStringList shownIds;
    for (const QVariantList &arguments : std::as_const(shown))
        shownIds.append(arguments.first().toString());
    // Sorted because the test does not depend on the order in which the signals come.
    shownIds.sort();
    QCOMPARE(shownIds, (QStringList{"a1", "shared", "z1"}));

    emit feed->updateHelpItems(QStringLiteral("zeta"), {});
    QCOMPARE(ids(zone), (QStringList{"a1", "shared"}));
    // The "shared" notice of "zeta" loses its box too, but "alpha" still shows that id, so "z1"
    // alone is reported as hidden.
    QCOMPARE(hidden.size(), 1);
    QCOMPARE(hidden.first().first().toString(), QStringLiteral("z1"));
}

void TestHelpZone::ignoredNoticesGetNoBox()
{
    ProjectList project;
    project.ids = {"inProject"};
    // One id for each place an ignore can come from: the global list, the temporary one and the
    // project's list.
    ExtrasServices::ignoreGlobally(QStringLiteral("global"));
    ExtrasServices::ignoreTemporarily(QStringLiteral("later"));
    GHelpZone zone(nullptr, &project);
    QSignalSpy shown(&zone, &GHelpZone::helpItemShown);
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice("global"), notice("later"), notice("inProject"), notice("ok")});
    QCOMPARE(ids(zone), QStringList{"ok"});
    QCOMPARE(shown.size(), 1);
}

void TestHelpZone::boxParts()
{
    GHelpZone zone(nullptr, nullptr);
    const auto nothing = [] {};
    zone.onHelpItemsUpdated(QStringLiteral("c"),
                            {notice("error", GHelpItem::Error),
                             notice("three", GHelpItem::Warning, GHelpItem::IgnoreGlobally,
                                    {{"one", nothing}, {"two", nothing}, {"three", nothing}}),
                             notice("plain")});
    const QList<GHelpBox *> boxes = zone.boxes();
    // An error cannot be dismissed, so its box has no close button.
    QVERIFY(!boxes.at(0)->closeButton());
    QVERIFY(boxes.at(1)->closeButton());
    QCOMPARE(boxes.at(1)->closeButton()->size(), QSize(22, 22));
    // Each button's id is the position of its solution in the list, which is how a click finds the
    // right one.
    QCOMPARE(boxes.at(1)->solutionButtons()->buttons().size(), 3);
    for (int id = 0; id < 3; ++id)
        QCOMPARE(boxes.at(1)->solutionButtons()->button(id)->text(),
                 QStringList({"one", "two", "three"}).at(id));
    QVERIFY(boxes.at(2)->solutionButtons()->buttons().isEmpty());
    QVERIFY(boxes.at(1)->styleSheet().startsWith(QStringLiteral("GHelpBox { background: ")));
}

void TestHelpZone::solutionsRunQueued()
{
    int runs = 0;
    GHelpZone zone(nullptr, nullptr);
    // A box reports itself visible only once the window around it is shown, so the checks of
    // isVisible() need this.
    zone.show();
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice("fix", GHelpItem::Warning, GHelpItem::IgnoreGlobally,
                                                         {{"first", [] {}}, {"second", [&runs] { ++runs; }}})});
    QSignalSpy triggered(&zone, &GHelpZone::helpItemSolutionTriggered);
    GHelpBox *box = zone.boxes().first();
    QVERIFY(box->isVisible());
    box->solutionButtons()->button(1)->click();
    QVERIFY(!box->isVisible());
    // The box is already hidden while the solution still waits for the event loop, which the next
    // line lets run.
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(triggered.first(), (QVariantList{QStringLiteral("fix"), 1}));
}

void TestHelpZone::dismissOptions_data()
{
    // The number of the ignore action decides what the close button does: 0 dismisses at once,
    // while 1 and 2 offer a menu of two entries.
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<int>("menuEntry"); // -1: no menu
    QTest::addColumn<QString>("how");
    QTest::newRow("globally") << 0 << true << -1 << "global";
    // Without a project list there is nothing to choose between, so action 1 dismisses globally
    // with no menu.
    QTest::newRow("no project list") << 1 << false << -1 << "global";
    QTest::newRow("in project") << 1 << true << 0 << "project";
    QTest::newRow("always") << 1 << true << 1 << "global";
    QTest::newRow("remind me later") << 2 << false << 0 << "later";
    QTest::newRow("don't show again") << 2 << false << 1 << "global";
}

void TestHelpZone::dismissOptions()
{
    QFETCH(int, action);
    QFETCH(bool, withProject);
    QFETCH(int, menuEntry);
    QFETCH(QString, how);
    // Settings are cleared between rows, but a temporary ignore need not be stored there; an id
    // per row keeps one row's dismissal from suppressing the next row's box.
    const QString id = QStringLiteral("dismiss-%1").arg(QTest::currentDataTag());
    ProjectList project;
    GHelpZone zone(nullptr, withProject ? &project : nullptr);
    zone.show();
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice(id, GHelpItem::Info, GHelpItem::IgnoreAction(action))});
    QSignalSpy dismissed(&zone, &GHelpZone::helpItemDismissed);
    QSignalSpy hidden(&zone, &GHelpZone::helpItemHidden);
    GHelpBox *box = zone.boxes().first();
    box->closeButton()->click();
    if (menuEntry >= 0) {
        QVERIFY(box->dismissMenu());
        QCOMPARE(box->dismissMenu()->actions().size(), 2);
        box->dismissMenu()->actions().at(menuEntry)->trigger();
        QVERIFY(!box->isVisible());
        // The choice hides the box at once, but the signal comes only when the event loop runs.
        QVERIFY(dismissed.isEmpty());
    }
    QTRY_COMPARE(dismissed.size(), 1);
    QVERIFY(!box->isVisible());
    QCOMPARE(dismissed.first(), (QVariantList{id, how}));
    // Ignoring in the project goes into the project's list alone; "later" and "global" are both
    // known to ExtrasServices instead.
    QCOMPARE(project.ids.contains(id), how == QLatin1String("project"));
    QCOMPARE(ExtrasServices::isIgnored(id), how != QLatin1String("project"));
    QVERIFY(hidden.isEmpty());
    // Only the next rebuild takes the notice out.
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice(id)});
    QCOMPARE(hidden.size(), 1);
    QVERIFY(zone.boxes().isEmpty());
}

void TestHelpZone::displayedOnce()
{
    QVERIFY(GSettings().isNewHelpItem(QStringLiteral("seen")));
    GHelpZone zone(nullptr, nullptr);
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice("seen")});
    QVERIFY(!GSettings().isNewHelpItem(QStringLiteral("seen")));
    // The stored value is compared before and after a second update, so showing a known notice
    // again must leave it unchanged.
    const QVariant stored = GSettings().value(QStringLiteral("displayedHelpItems"));
    zone.onHelpItemsUpdated(QStringLiteral("c"), {notice("seen")});
    QCOMPARE(GSettings().value(QStringLiteral("displayedHelpItems")), stored);
}

void TestHelpZone::linksFromNotices()
{
    GHelpZone zone(nullptr, nullptr);
    zone.onHelpItemsUpdated(QStringLiteral("c"), {GHelpItem(GHelpItem::Info, "links", "<a href='https://example.org'>x</a>",
                                                            {}, GHelpItem::IgnoreGlobally)});
    QSignalSpy clicked(&zone, &GHelpZone::helpItemUrlClicked);
    GHelpBox *box = zone.boxes().first();
    m_recorder.opened.clear();
    box->linkActivated(QStringLiteral("https://example.org/news"));
    box->linkActivated(QStringLiteral("mailto:someone@example.org"));
    box->linkActivated(QStringLiteral("file:///etc/passwd"));
    box->linkActivated(QStringLiteral("javascript:alert(1)"));
    // The zone reports each of the four activated links, including the two that it does not open.
    QCOMPARE(clicked.size(), 4);
    // A mail link is opened here, where the notice was built in the program; the feed's tests
    // expect a notice from a server to have it refused.
    QCOMPARE(m_recorder.opened, (QList<QUrl>{QUrl("https://example.org/news"), QUrl("mailto:someone@example.org")}));
    QVERIFY(!ExtrasServices::isWebContentLink(QUrl("file:///etc/passwd")));
    // QUrl turns the scheme into lower case while parsing, so "HTTP" counts as "http".
    QVERIFY(ExtrasServices::isWebContentLink(QUrl("HTTP://example.org")));
}

// QTEST_MAIN sets up a QApplication here, which the widgets need; the tests without widgets use
// the guiless form.
QTEST_MAIN(TestHelpZone)
#include "tst_helpzone.moc"
