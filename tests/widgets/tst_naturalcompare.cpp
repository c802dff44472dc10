/*
 * Pins down the ordering of naturalCompare() and the number reading of parseDigitRun(). The order
 * rows are run in both directions, so a row also checks that swapping the arguments flips the
 * sign. The digit run test follows the position argument, which is read as the start and moved
 * past the digits.
 */
#include "naturalcompare.h"

#include <QtTest>

#include <limits>

class TestNaturalCompare : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void parseDigitRun();
};

void TestNaturalCompare::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    // The number decides before the case does: by case alone the lower-case name would come first.
    QTest::newRow("mixed case, run") << "Sprite1" << "sprite2" << -1;
    QTest::newRow("run by value") << "sprite2" << "sprite10" << -1;
    QTest::newRow("run by value, case") << "Sprite1" << "sprite10" << -1;
    QTest::newRow("frame") << "frame9" << "frame10" << -1;
    QTest::newRow("second run") << "a2b9" << "a2b10" << -1;
    QTest::newRow("second run, reversed") << "a2b10" << "a2b9" << 1;
    // Both runs are worth 7, so the tie is broken afterwards, with the longer run of zeros first.
    QTest::newRow("leading zeros") << "a007" << "a7" << -1;
    QTest::newRow("leading zeros, reversed") << "a7" << "a007" << 1;
    QTest::newRow("lower first") << "abc" << "ABC" << -1;
    QTest::newRow("first case difference") << "Abc" << "aBC" << 1;
    // The difference between c and d outweighs the earlier difference in case between A and a.
    QTest::newRow("letters before case") << "Abc" << "abd" << -1;
    QTest::newRow("shorter first") << "File" << "file1" << -1;
    QTest::newRow("e before e acute") << "e" << QString(QChar(0x00e9)) << -1;
    QTest::newRow("e acute before f") << QString(QChar(0x00e9)) << "f" << -1;
    QTest::newRow("grave before acute") << QString(QChar(0x00e8)) << QString(QChar(0x00e9)) << -1;
    QTest::newRow("E acute against e") << QString(QChar(0x00c9)) << "e" << 1;
    QTest::newRow("en against em space")
        << (QLatin1String("a") + QChar(0x2002) + QLatin1String("b"))
        << (QLatin1String("a") + QChar(0x2003) + QLatin1String("b")) << -1;
    QTest::newRow("identical") << "body7" << "body7" << 0;
    QTest::newRow("both empty") << "" << "" << 0;
    QTest::newRow("empty first") << "" << "a" << -1;
    QTest::newRow("empty second") << "a" << "" << 1;
    QTest::newRow("digit before letter") << "1" << "a" << -1;
    // The first number is 2^64 + 1, which wraps to 1 and so sorts before 2.
    QTest::newRow("huge runs wrap") << "x18446744073709551617" << "x2" << -1;
    QTest::newRow("huge equal runs") << "x99999999999999999999999" << "x99999999999999999999999" << 0;
}

void TestNaturalCompare::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(naturalCompare(a, b), expected);
    // Results are compared as exact values, so the function must return -1, 0 or 1 and not just a
    // sign.
    QCOMPARE(naturalCompare(b, a), -expected);
}

void TestNaturalCompare::parseDigitRun()
{
    int position = 3;
    // The leading :: is needed because the test method has the same name and would hide the free
    // function. The digits fill indexes 3 to 6, so the position ends at 7.
    QCOMPARE(::parseDigitRun(QStringLiteral("abc0042x"), position), qint64(42));
    QCOMPARE(position, 7);
    // Index 7 holds the x: without a digit the result is 0 and the position stays put.
    QCOMPARE(::parseDigitRun(QStringLiteral("abc0042x"), position), qint64(0));
    QCOMPARE(position, 7);
    // 8 is the length of the string, so a start at the end must also give 0 without moving.
    position = 8;
    QCOMPARE(::parseDigitRun(QStringLiteral("abc0042x"), position), qint64(0));
    QCOMPARE(position, 8);

    // A run past the 64-bit range wraps like naturalCompare's runs, without signed overflow.
    const QString longRun = QStringLiteral("18446744073709551617");
    position = 0;
    QCOMPARE(::parseDigitRun(longRun, position), qint64(1));
    QCOMPARE(position, int(longRun.size()));
    // 2^63 is one above the largest qint64 and wraps to the smallest one.
    const QString aboveSignedRange = QStringLiteral("9223372036854775808");
    position = 0;
    QCOMPARE(::parseDigitRun(aboveSignedRange, position), std::numeric_limits<qint64>::min());
}

QTEST_GUILESS_MAIN(TestNaturalCompare)
#include "tst_naturalcompare.moc"
