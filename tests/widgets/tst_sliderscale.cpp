#include "gsliderscale.h"
#include "gsliderscalef.h"

#include <QTest>

#include <cmath>
#include <limits>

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
};

void TestSliderScale::defaultScale()
{
    const GSliderScale scale;
    QCOMPARE(scale.count(), 10000);
    QCOMPARE(scale.minimum(), 1);
    QCOMPARE(scale.maximum(), 100);
    QCOMPARE(scale.valueAt(0), 1);
    QCOMPARE(scale.valueAt(9999), 100);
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
    QCOMPARE(reversed.clamp(500), 1000);
}

void TestSliderScale::wideRangeDoesNotOverflow()
{
    const GSliderScale scale(0, 2000000000);
    QCOMPARE(scale.valueAt(0), 0);
    QCOMPARE(scale.valueAt(9999), 2000000000);
    QVERIFY(scale.valueAt(5000) > 0);
}

void TestSliderScale::doubleScale()
{
    const GSliderScaleF linear(0.0, 1.0);
    QCOMPARE(linear.count(), 10000);
    QCOMPARE(linear.valueAt(9999), 1.0);
    QCOMPARE(linear.positionOf(0.5), 5000);
    QCOMPARE(linear.clamp(std::numeric_limits<double>::quiet_NaN()), 0.0);
    QCOMPARE(linear.clamp(3.0), 1.0);
    const GSliderScaleF halves(10.0, 100.0, 1000.0);
    QCOMPARE(halves.valueAt(4999), 100.0);
    QCOMPARE(halves.valueAt(5000), 100.0);
    const GSliderScaleF segments(10.0, 5000.0, 4.0, 20.0, 25, 50, 100);
    QVERIFY(std::abs(segments.valueAt(9999) - 5000.0) < 1e-9);
    const GSliderScaleF byDefault;
    QCOMPARE(byDefault.valueAt(0), 1.0);
}

QTEST_MAIN(TestSliderScale)
#include "tst_sliderscale.moc"
