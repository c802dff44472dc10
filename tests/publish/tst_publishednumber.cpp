/*
 * Checks that PublishedNumber::text gives the same characters as QVariant's own conversion of a
 * double to a string. The data function packs thousands of doubles into one list per row, and the
 * test walks each list and stops at the first value whose two texts differ. Texts are compared,
 * not numbers, so NaN and negative zero are checked too.
 */
#include "publishednumber.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <QVariant>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>

// Published numbers must read exactly as templates have always printed doubles.
class TestPublishedNumber : public QObject
{
    Q_OBJECT

private slots:
    void sameTextAsQt_data();
    void sameTextAsQt();
};

namespace {

using Values = QList<double>;

QString qtText(double value)
{
    return QVariant(value).toString();
}

} // namespace

void TestPublishedNumber::sameTextAsQt_data()
{
    QTest::addColumn<Values>("values");

    Values integers;
    // The products need 64 bits: 3000 * 1000003 is 3000009000, past the range of a 32-bit int.
    for (qint64 i = -3000; i <= 3000; ++i)
        integers << double(i) << double(i * 1000003) << double(i) * 1e15;
    QTest::newRow("integers") << integers;

    // Where plain integer digits give way to the exponent form.
    Values wholePixels;
    // Starts where the row above ends; steps by 1 up to 101000, then by 997 to keep the list
    // short.
    for (qint64 i = 3001; i <= 1000001; i += (i < 101000 ? 1 : 997))
        wholePixels << double(i) << -double(i);
    QTest::newRow("whole pixels") << wholePixels;

    // Every digit count at every decimal position, where fixed and exponent forms trade places.
    Values positions;
    for (int digits = 1; digits <= 17; ++digits) {
        double mantissa = 0;
        // Digits run 1 to 9 and start over: 11 digits give 12345678912.
        for (int i = 0; i < digits; ++i)
            mantissa = mantissa * 10 + (i % 9 + 1);
        for (int exponent = -330; exponent <= 310; ++exponent) {
            // Parsing text such as "123e-5" rounds once, where scaling by powers of ten could add
            // errors. The ends of the range reach zero and infinity.
            const std::string text = QByteArray::number(mantissa, 'f', 0).toStdString() + "e" + std::to_string(exponent);
            const double value = std::strtod(text.c_str(), nullptr);
            positions << value << -value;
        }
    }
    QTest::newRow("digit positions") << positions;

    Values special = {0.0, -0.0, 0.1, 0.2, 1.0 / 3, 1e-5, 1e-4, 0.0001234, 100000, 1e16, 1.2e7,
                      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                      std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                      double(0.1f), double(37.7f), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    QTest::newRow("special") << special;

    // Coordinates as published: pixels, single-precision pieces, fractions of a size.
    QRandomGenerator random(7);
    Values coordinates;
    for (int i = 0; i < 100000; ++i) {
        const double value = random.bounded(20000.0) - 10000.0;
        // The last form rounds to eighths: 3.3 becomes 26 / 8 = 3.25.
        coordinates << value << double(float(value)) << value / 4096 << std::round(value * 8) / 8;
    }
    QTest::newRow("coordinates") << coordinates;

    Values anyBits;
    for (int i = 0; i < 200000; ++i) {
        // Continues the seeded sequence of the coordinates, so changing their count changes these
        // values as well.
        const quint64 bits = random.generate64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        anyBits << value;
    }
    QTest::newRow("any bit pattern") << anyBits;
}

void TestPublishedNumber::sameTextAsQt()
{
    QFETCH(Values, values);
    for (const double value : std::as_const(values)) {
        const QString expected = qtText(value);
        if (PublishedNumber::text(value) != expected)
            QFAIL(qPrintable(QString("%1 printed as %2").arg(expected, PublishedNumber::text(value))));
    }
}

QTEST_GUILESS_MAIN(TestPublishedNumber)
#include "tst_publishednumber.moc"
