/*
 * Exercises GHelpItem and GFilteredHelpItem as plain values, and the functions that assign and
 * look up split test treatments, without needing a GUI application. Several tests come in pairs: a
 * slot ending in _data fills a table, and its partner runs once for each row. The eligibility and
 * split test cases also depend on stored settings, so the organization and application names are
 * set first and each of these tests puts the keys it relies on into a known state.
 */
#include "ghelpitem.h"
#include "gsettings.h"

#include <QTest>

class TestHelpItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validity_data();
    void validity();
    void plainText_data();
    void plainText();
    void solutions();
    void eligibility_data();
    void eligibility();
    void splitTests();
};

void TestHelpItem::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("HelpItem"));
}

void TestHelpItem::validity_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("both") << "id" << "text" << true;
    QTest::newRow("no id") << "" << "text" << false;
    QTest::newRow("no text") << "id" << "" << false;
}

void TestHelpItem::validity()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(GHelpItem(GHelpItem::Info, id, text, {}, GHelpItem::IgnoreGlobally).isValid(), valid);
    // A default-constructed item has neither id nor text, so it is invalid, yet its ignore action
    // is already defined.
    const GHelpItem empty;
    QVERIFY(!empty.isValid());
    QCOMPARE(empty.ignoreAction(), GHelpItem::IgnoreGloballyOrInProject);
    QVERIFY(!GFilteredHelpItem().isValid());
}

void TestHelpItem::plainText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("solution");
    QTest::addColumn<QString>("expected");
    // Just the exact spelling <br/> in the text becomes a line break. The solution's label is
    // appended as it stands, so "fix<br/>it" keeps its tag.
    QTest::newRow("warning") << 1 << "one<br/>two" << "fix<br/>it" << "Warning: one\ntwo\n - Solution: fix<br/>it";
    QTest::newRow("other breaks stay") << 0 << "a<br>b<BR/>c" << "" << "Info: a<br>b<BR/>c";
    QTest::newRow("error") << 2 << "bad" << "" << "Error: bad";
    // The number 7 has no prefix of its own, so the text comes out alone, without even a colon.
    QTest::newRow("unknown type") << 7 << "plain" << "" << "plain";
}

void TestHelpItem::plainText()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, solution);
    QFETCH(QString, expected);
    QList<GHelpItem::Solution> solutions;
    if (!solution.isEmpty())
        solutions.append(GHelpItem::Solution(solution, [] {}));
    QCOMPARE(GHelpItem(GHelpItem::Type(type), "id", text, solutions, GHelpItem::IgnoreGlobally).toString(), expected);
}

void TestHelpItem::solutions()
{
    int runs = 0;
    QObject receiver;
    // The two solutions cover both ways to build one: from a callable, and from a receiver with a
    // property name and the value to set.
    const GHelpItem item(GHelpItem::Warning, "id", "text",
                         {GHelpItem::Solution("count", [&runs] { ++runs; }),
                          GHelpItem::Solution("name it", &receiver, "objectName", QStringLiteral("named"))},
                         GHelpItem::IgnoreGlobally);
    // Triggering through the copy shows that copying an item keeps its solutions working.
    const GHelpItem copy = item;
    copy.solutions().at(0).trigger();
    copy.solutions().at(1).trigger();
    QCOMPARE(runs, 1);
    QCOMPARE(receiver.objectName(), QStringLiteral("named"));
    QCOMPARE(item.solutions().at(1).label(), QStringLiteral("name it"));
}

void TestHelpItem::eligibility_data()
{
    QTest::addColumn<int>("daysAgo"); // -1: no first start stored
    QTest::addColumn<int>("minDays");
    QTest::addColumn<int>("maxDays");
    QTest::addColumn<bool>("eligible");
    // 2147483647 is the largest int, so this maximum excludes nothing.
    QTest::newRow("no date, defaults") << -1 << 0 << 2147483647 << true;
    // Without a stored date the item passes a minimum of 0 but not of 1, just as it would on the
    // day of the first start.
    QTest::newRow("no date, minimum 1") << -1 << 1 << 2147483647 << false;
    // Both bounds are inclusive: with 3..3, day 3 passes while days 2 and 4 fail.
    QTest::newRow("exactly day 3") << 3 << 3 << 3 << true;
    QTest::newRow("day 2 of 3..3") << 2 << 3 << 3 << false;
    QTest::newRow("day 4 of 3..3") << 4 << 3 << 3 << false;
}

void TestHelpItem::eligibility()
{
    QFETCH(int, daysAgo);
    QFETCH(int, minDays);
    QFETCH(int, maxDays);
    QFETCH(bool, eligible);
    GSettings settings;
    // For the row with 3 days, addDays(-3) stores a first start three days before today; -1 takes
    // the key away instead.
    if (daysAgo < 0)
        settings.remove(QStringLiteral("firstStartDate"));
    else
        settings.setValue(QStringLiteral("firstStartDate"), QDate::currentDate().addDays(-daysAgo));
    const GFilteredHelpItem item(GHelpItem::Info, "id", "text", GHelpItem::IgnoreGlobally, minDays, maxDays, false);
    QCOMPARE(item.isEligible(), eligible);
}

void TestHelpItem::splitTests()
{
    // Each step uses a test name of its own, because an assignment lasts for the run and removing
    // the settings does not undo it.
    GSettings settings;
    settings.remove(QStringLiteral("test"));
    QVERIFY(splitTestTreatment(QStringLiteral("never"), false).isEmpty());
    settings.remove(QStringLiteral("test/never"));

    // A stored treatment that is still offered stays; the first assignment stands for the run.
    settings.setTestValue(QStringLiteral("kept"), QStringLiteral("b"));
    assignSplitTestTreatment(QStringLiteral("kept"), {"a", "b"});
    // Had this second call taken effect, the lookup below would give "c" instead of "b".
    assignSplitTestTreatment(QStringLiteral("kept"), {"c"});
    QVERIFY(hasSplitTestTreatment(QStringLiteral("kept")));
    QCOMPARE(splitTestTreatment(QStringLiteral("kept"), true), QStringLiteral("b"));

    // One no longer offered gives a random offered one, and the old value stays stored.
    settings.setTestValue(QStringLiteral("moved"), QStringLiteral("old"));
    assignSplitTestTreatment(QStringLiteral("moved"), {"x", "y"});
    // Looked up with recording allowed, and still the stored "old" is not overwritten by the new
    // choice.
    const QString moved = splitTestTreatment(QStringLiteral("moved"), false);
    QVERIFY(moved == QLatin1String("x") || moved == QLatin1String("y"));
    QCOMPARE(settings.testValue(QStringLiteral("moved")), QStringLiteral("old"));

    // Recorded the first time only, and never with dontRecord.
    assignSplitTestTreatment(QStringLiteral("fresh"), {"only"});
    QCOMPARE(splitTestTreatment(QStringLiteral("fresh"), true), QStringLiteral("only"));
    QVERIFY(!settings.hasTestValue(QStringLiteral("fresh")));
    QCOMPARE(splitTestTreatment(QStringLiteral("fresh"), false), QStringLiteral("only"));
    QCOMPARE(settings.testValue(QStringLiteral("fresh")), QStringLiteral("only"));
    QVERIFY(!hasSplitTestTreatment(QStringLiteral("unassigned")));
    // With no treatments to choose from, nothing is assigned.
    assignSplitTestTreatment(QStringLiteral("empty"), {});
    QVERIFY(!hasSplitTestTreatment(QStringLiteral("empty")));
}

QTEST_GUILESS_MAIN(TestHelpItem)
#include "tst_helpitem.moc"
