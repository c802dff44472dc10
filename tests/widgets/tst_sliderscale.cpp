/*
 * Checks how slider positions map to values and back, for an integer scale and its floating-point
 * counterpart. A scale is read as a table: valueAt() takes a position, positionOf() gives the
 * first position whose value is not below the one asked for, and clamp() limits a value to the
 * bounds. The table-driven tests at the end name a construction as text, build() turns the name
 * into a scale, and the test queries it. Each test builds its own scales, so nothing carries over
 * between them.
 */
#include "gsliderscale.h"
#include "gsliderscalef.h"

#include <QTest>

#include <cmath>
#include <limits>

// Qt Test runs the private slots as tests; a slot whose name ends in _data runs first and supplies
// the rows for the slot it is named after.
class TestSliderScale : public QObject
{
    Q_OBJECT

private slots:
    void defaultScale();
    void twoHalves_data();
    void twoHalves();
    void threeSegments();
    void powersOfTwo();
    void clamp();
    void wideRangeDoesNotOverflow();
    void doubleScale();
    void valueAtPosition_data();
    void valueAtPosition();
    void positionOfValue_data();
    void positionOfValue();
    void setupKeepsEntries();
    void emptyTable();
};

namespace {
// The constructions by name, so the tables below can list them side by side.
GSliderScale build(const QString &name)
{
    if (name == QLatin1String("default"))
        return GSliderScale();
    if (name == QLatin1String("linear"))
        return GSliderScale(-50, 50);
    if (name == QLatin1String("halves"))
        return GSliderScale(10, 100, 1000);
    if (name == QLatin1String("segments"))
        return GSliderScale(10, 5000, 4, 20, 25, 50, 100);
    // Any name not matched above lands here, "powers" included, so a data row must spell its scale
    // exactly.
    return GSliderScale::powersOfTwo(1, 1000);
}
}

void TestSliderScale::defaultScale()
{
    const GSliderScale scale;
    QCOMPARE(scale.count(), 10000);
    QCOMPARE(scale.minimum(), 1);
    QCOMPARE(scale.maximum(), 100);
    QCOMPARE(scale.valueAt(0), 1);
    QCOMPARE(scale.valueAt(9999), 100);
    // Values are cut, not rounded: 1 + 4948 * 99 / 9999 is 49.99 and gives 49. One position on,
    // the sum is exactly 50, hence positionOf(50) is 4949 below.
    QCOMPARE(scale.valueAt(4948), 49);
    QCOMPARE(scale.positionOf(1), 0);
    QCOMPARE(scale.positionOf(100), 9999);
    QCOMPARE(scale.positionOf(50), 4949);
    QCOMPARE(scale.positionOf(-5), 0);
}

void TestSliderScale::twoHalves_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::newRow("mid") << 100 << 4999;
    // The second half starts at 5000 with 100: 278 * 900 / 4999 is 50.05, so position 5278 is the
    // first to reach 150.
    QTest::newRow("150") << 150 << 5278;
    QTest::newRow("below") << 5 << 0;
    QTest::newRow("above") << 2000 << 9999;
    QTest::newRow("min") << 10 << 0;
}

void TestSliderScale::twoHalves()
{
    QFETCH(int, value);
    QFETCH(int, position);
    const GSliderScale scale(10, 100, 1000);
    QCOMPARE(scale.valueAt(4999), 100);
    QCOMPARE(scale.valueAt(5000), 100);
    QCOMPARE(scale.valueAt(5277), 149);
    QCOMPARE(scale.valueAt(9999), 1000);
    QCOMPARE(scale.positionOf(value), position);
}

void TestSliderScale::threeSegments()
{
    const GSliderScale scale(10, 5000, 4, 20, 25, 50, 100);
    QCOMPARE(scale.count(), 10000);
    QCOMPARE(scale.valueAt(0), 10);
    // The first 25 percent rises by 4 per 100 positions: 10 + 2499 * 4 / 100 is 109.96, cut to
    // 109. The next entry is 20 higher, so 110 to 128 occur nowhere in the table.
    QCOMPARE(scale.valueAt(2499), 109);
    QCOMPARE(scale.valueAt(2500), 129);
    QCOMPARE(scale.valueAt(7499), 1128);
    QCOMPARE(scale.valueAt(7500), 1129);
    QCOMPARE(scale.valueAt(9999), 5000);
    for (int i = 1; i < scale.count(); ++i)
        QVERIFY(scale.valueAt(i - 1) <= scale.valueAt(i));
}

void TestSliderScale::powersOfTwo()
{
    const GSliderScale scale = GSliderScale::powersOfTwo(1, 1000);
    QCOMPARE(scale.count(), 10);
    QCOMPARE(scale.valueAt(0), 1);
    QCOMPARE(scale.valueAt(9), 512);
    QCOMPARE(scale.positionOf(300), 9);
    QCOMPARE(scale.positionOf(2000), 9);
    QCOMPARE(scale.positionOf(3), 2);
    // A lower bound above the upper one leaves no power to list.
    QCOMPARE(GSliderScale::powersOfTwo(5, 4).count(), 0);
    const GSliderScale top = GSliderScale::powersOfTwo(1, (1 << 30) - 1);
    QCOMPARE(top.count(), 30);
    QCOMPARE(top.valueAt(29), 1 << 29);
}

void TestSliderScale::clamp()
{
    const GSliderScale scale(10, 1000);
    QCOMPARE(scale.clamp(0), 10);
    QCOMPARE(scale.clamp(2000), 1000);
    QCOMPARE(scale.clamp(500), 500);
    const GSliderScale reversed(1000, 10);
    // With the bounds the wrong way round the minimum wins: 500 is below 1000 and comes back as
    // 1000.
    QCOMPARE(reversed.clamp(500), 1000);
}

void TestSliderScale::wideRangeDoesNotOverflow()
{
    const GSliderScale scale(0, 2000000000);
    QCOMPARE(scale.valueAt(0), 0);
    QCOMPARE(scale.valueAt(9999), 2000000000);
    // 5000 * 2000000000 is 10^13, far beyond a 32-bit int; a product kept in int could wrap to a
    // negative value, which the sign check would show.
    QVERIFY(scale.valueAt(5000) > 0);
}

void TestSliderScale::doubleScale()
{
    const GSliderScaleF linear(0.0, 1.0);
    QCOMPARE(linear.count(), 10000);
    QCOMPARE(linear.valueAt(9999), 1.0);
    // Position 4999 holds 4999 / 9999, just under 0.5, so 5000 is the first that is not below.
    QCOMPARE(linear.positionOf(0.5), 5000);
    // Ordered comparisons with NaN are false, so a plain bounds check could let it through; it has
    // to end up at the minimum.
    QCOMPARE(linear.clamp(std::numeric_limits<double>::quiet_NaN()), 0.0);
    QCOMPARE(linear.clamp(3.0), 1.0);
    const GSliderScaleF halves(10.0, 100.0, 1000.0);
    QCOMPARE(halves.valueAt(4999), 100.0);
    QCOMPARE(halves.valueAt(5000), 100.0);
    const GSliderScaleF segments(10.0, 5000.0, 4.0, 20.0, 25, 50, 100);
    // An absolute limit, tighter here than QCOMPARE, whose tolerance for doubles is relative and
    // comes to about 5e-9 at 5000.
    QVERIFY(std::abs(segments.valueAt(9999) - 5000.0) < 1e-9);
    const GSliderScaleF byDefault;
    QCOMPARE(byDefault.valueAt(0), 1.0);
}

void TestSliderScale::valueAtPosition_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");

    QTest::newRow("default first") << "default" << 0 << 1;
    QTest::newRow("default last") << "default" << 9999 << 100;
    QTest::newRow("linear first") << "linear" << 0 << -50;
    QTest::newRow("linear middle") << "linear" << 5000 << 0;
    // The offset 49.995 is cut to 49 before -50 is added, giving -1; cutting the sum, -0.005,
    // towards zero would give 0.
    QTest::newRow("linear below middle") << "linear" << 4999 << -1;
    QTest::newRow("linear last") << "linear" << 9999 << 50;
    QTest::newRow("halves first") << "halves" << 0 << 10;
    QTest::newRow("halves end of first half") << "halves" << 4999 << 100;
    QTest::newRow("halves start of second half") << "halves" << 5000 << 100;
    QTest::newRow("halves last") << "halves" << 9999 << 1000;
    QTest::newRow("segments first") << "segments" << 0 << 10;
    QTest::newRow("segments end of first") << "segments" << 2499 << 109;
    QTest::newRow("segments start of second") << "segments" << 2500 << 129;
    QTest::newRow("segments end of second") << "segments" << 7499 << 1128;
    QTest::newRow("segments start of third") << "segments" << 7500 << 1129;
    QTest::newRow("segments last") << "segments" << 9999 << 5000;
    QTest::newRow("powers first") << "powers" << 0 << 1;
    QTest::newRow("powers fifth") << "powers" << 5 << 32;
    QTest::newRow("powers last") << "powers" << 9 << 512;
}

void TestSliderScale::valueAtPosition()
{
    QFETCH(QString, scale);
    QFETCH(int, position);
    QFETCH(int, value);
    QCOMPARE(build(scale).valueAt(position), value);
}

void TestSliderScale::positionOfValue_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");

    QTest::newRow("default 50") << "default" << 50 << 4949;
    QTest::newRow("default above") << "default" << 1000 << 9999;
    QTest::newRow("linear below") << "linear" << -51 << 0;
    QTest::newRow("linear zero") << "linear" << 0 << 5000;
    QTest::newRow("halves mid") << "halves" << 100 << 4999;
    QTest::newRow("halves 101") << "halves" << 101 << 5006;
    // No entry lies between 109 and 129, so 120 goes up to the start of the second segment.
    QTest::newRow("segments in the jump") << "segments" << 120 << 2500;
    QTest::newRow("segments 109") << "segments" << 109 << 2475;
    QTest::newRow("segments 1129") << "segments" << 1129 << 7500;
    QTest::newRow("segments above") << "segments" << 6000 << 9999;
    QTest::newRow("powers 3") << "powers" << 3 << 2;
    QTest::newRow("powers 512") << "powers" << 512 << 9;
    QTest::newRow("powers 0") << "powers" << 0 << 0;
}

void TestSliderScale::positionOfValue()
{
    QFETCH(QString, scale);
    QFETCH(int, value);
    QFETCH(int, position);
    const GSliderScale table = build(scale);
    QCOMPARE(table.positionOf(value), position);
    // The position found stands for a value not below the one asked for, unless the value
    // lies above the whole table.
    if (value <= table.valueAt(table.count() - 1))
        QVERIFY(table.valueAt(position) >= value);
    // The entry before must be smaller, which makes the position the first match; position 0 has
    // none before it.
    if (position > 0 && value <= table.valueAt(table.count() - 1))
        QVERIFY(table.valueAt(position - 1) < value);
}

void TestSliderScale::setupKeepsEntries()
{
    GSliderScale scale = GSliderScale::powersOfTwo(1, 8);
    QCOMPARE(scale.count(), 4);
    // New bounds and a new count leave the entries 1, 2, 4, 8 alone; only the two added places are
    // filled with 0.
    scale.setup(0, 100, 6);
    QCOMPARE(scale.minimum(), 0);
    QCOMPARE(scale.maximum(), 100);
    QCOMPARE(scale.count(), 6);
    QCOMPARE(scale.valueAt(3), 8);
    QCOMPARE(scale.valueAt(4), 0);
    QCOMPARE(scale.valueAt(5), 0);
    // A copy keeps its own table once the other side changes.
    GSliderScale copy = scale;
    scale.setup(0, 100, 2);
    QCOMPARE(copy.count(), 6);
    QCOMPARE(copy.valueAt(3), 8);
}

void TestSliderScale::emptyTable()
{
    const GSliderScale empty = GSliderScale::powersOfTwo(8, 4);
    QCOMPARE(empty.count(), 0);
    // The bounds are kept as given although they produced no entries.
    QCOMPARE(empty.minimum(), 8);
    QCOMPARE(empty.maximum(), 4);
    // Nothing to look up, and no crash for asking.
    QCOMPARE(empty.positionOf(5), 0);
    GSliderScaleF emptyF;
    emptyF.setup(0.0, 1.0, 0);
    QCOMPARE(emptyF.positionOf(0.5), 0);
}

// The Q_OBJECT class is declared in this source file, so its moc output has to be included after
// it, or the meta-object would be missing at link time.
QTEST_MAIN(TestSliderScale)
#include "tst_sliderscale.moc"
