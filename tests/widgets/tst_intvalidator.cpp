/*
 * Checks a validator for whole numbers that can also accept a percent sign or round to powers of
 * two, along with the rounding functions themselves. The tables pair an input with the expected
 * state or value, and the tests build a validator in the matching mode for each row.
 */
#include "gintvalidator.h"

#include <QTest>

#include <climits>

class TestIntValidator : public QObject
{
    Q_OBJECT

private slots:
    void validate_data();
    void validate();
    void valueFromText_data();
    void valueFromText();
    void powerOfTwoFunctions_data();
    void powerOfTwoFunctions();
    void hugeValuesSaturate_data();
    void hugeValuesSaturate();
};

// Stored as int in the tables, so the enum needs no registration with Qt's type system. Percent
// sets the first constructor flag, PowerOfTwo the second, and Plain neither.
enum Mode { Plain, Percent, PowerOfTwo };

void TestIntValidator::validate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    const int ok = QValidator::Acceptable;
    const int mid = QValidator::Intermediate;
    const int bad = QValidator::Invalid;

    QTest::newRow("plain 0") << int(Plain) << 0 << 1000 << "0" << ok;
    QTest::newRow("plain 1000") << int(Plain) << 0 << 1000 << "1000" << ok;
    // A number above the maximum is Intermediate and not Invalid, so the user can still delete a
    // digit to correct it.
    QTest::newRow("plain 1001") << int(Plain) << 0 << 1000 << "1001" << mid;
    QTest::newRow("plain empty") << int(Plain) << 0 << 1000 << "" << mid;
    QTest::newRow("plain 12a") << int(Plain) << 0 << 1000 << "12a" << bad;
    // With a minimum of 0 a minus sign can never lead to a valid number and is refused at once.
    // The rows with a minimum of -10 accept it, even alone, as a beginning.
    QTest::newRow("plain -1, no negatives") << int(Plain) << 0 << 1000 << "-1" << bad;
    QTest::newRow("plain blank") << int(Plain) << 0 << 1000 << " 5" << bad;
    QTest::newRow("plain percent") << int(Plain) << 0 << 1000 << "50%" << bad;
    // Digits that do not fit an int count as 0: this is inside 0 to 1000, but below the minimum in
    // the next row.
    QTest::newRow("plain too long") << int(Plain) << 0 << 1000 << "99999999999" << ok;
    QTest::newRow("plain too long, min 1") << int(Plain) << 1 << 1000 << "99999999999" << mid;
    QTest::newRow("plain below min") << int(Plain) << 10 << 1000 << "5" << mid;
    QTest::newRow("negative minus alone") << int(Plain) << -10 << 10 << "-" << mid;
    QTest::newRow("negative -5") << int(Plain) << -10 << 10 << "-5" << ok;
    QTest::newRow("negative -11") << int(Plain) << -10 << 10 << "-11" << mid;
    QTest::newRow("negative double minus") << int(Plain) << -10 << 10 << "--5" << bad;

    QTest::newRow("percent 50") << int(Percent) << 0 << 1000 << "50" << ok;
    QTest::newRow("percent 50%") << int(Percent) << 0 << 1000 << "50%" << ok;
    // At most one blank may stand before the sign; two are refused below.
    QTest::newRow("percent 50 %") << int(Percent) << 0 << 1000 << "50 %" << ok;
    QTest::newRow("percent sign alone") << int(Percent) << 0 << 1000 << "%" << mid;
    QTest::newRow("percent two signs") << int(Percent) << 0 << 1000 << "50%%" << bad;
    QTest::newRow("percent two blanks") << int(Percent) << 0 << 1000 << "50  %" << bad;
    QTest::newRow("percent above") << int(Percent) << 10 << 1000 << "2000 %" << mid;
    QTest::newRow("percent negative") << int(Percent) << -100 << 100 << "-50 %" << ok;

    // The rounded value is what gets compared with the range. 1000 is 24 away from 1024 and 488
    // from 512, so it becomes 1024 and exceeds the maximum, while 700 becomes 512 and fits.
    QTest::newRow("pow2 1000 rounds up") << int(PowerOfTwo) << 1 << 1000 << "1000" << mid;
    QTest::newRow("pow2 700 rounds down") << int(PowerOfTwo) << 1 << 1000 << "700" << ok;
    QTest::newRow("pow2 0 below min") << int(PowerOfTwo) << 1 << 1000 << "0" << mid;
    QTest::newRow("pow2 1") << int(PowerOfTwo) << 1 << 1000 << "1" << ok;
    QTest::newRow("pow2 percent sign") << int(PowerOfTwo) << 1 << 1000 << "8%" << bad;
}

void TestIntValidator::validate()
{
    QFETCH(int, mode);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    QFETCH(int, state);

    GIntValidator validator(mode == Percent, mode == PowerOfTwo);
    // Rows with 0 to 1000 skip setRange(), so they also check that this is the range a new
    // validator starts with.
    if (minimum != 0 || maximum != 1000)
        validator.setRange(minimum, maximum);
    // validate() takes both arguments by reference and could change them. The checks after the
    // call make sure that it leaves the text and the cursor alone.
    QString input = text;
    int position = input.size();
    QCOMPARE(int(validator.validate(input, position)), state);
    QCOMPARE(input, text);
    QCOMPARE(position, int(text.size()));
}

void TestIntValidator::valueFromText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << int(Plain) << "42" << 42;
    // Text that is no number gives 0, not the digits before the first bad character.
    QTest::newRow("plain junk") << int(Plain) << "4x" << 0;
    QTest::newRow("percent sign") << int(Percent) << "50%" << 50;
    QTest::newRow("percent blank") << int(Percent) << "50 %" << 50;
    QTest::newRow("pow2 zero") << int(PowerOfTwo) << "0" << 0;
    // Negative numbers become 1, the smallest power of two, while 0 stays 0.
    QTest::newRow("pow2 negative") << int(PowerOfTwo) << "-7" << 1;
    // 3 is equally far from 2 and 4, and a tie goes up. 5 is nearer to 4, and 6 ties between 4 and
    // 8.
    QTest::newRow("pow2 3 tie up") << int(PowerOfTwo) << "3" << 4;
    QTest::newRow("pow2 5") << int(PowerOfTwo) << "5" << 4;
    QTest::newRow("pow2 6 tie up") << int(PowerOfTwo) << "6" << 8;
    QTest::newRow("pow2 exact") << int(PowerOfTwo) << "64" << 64;
}

void TestIntValidator::valueFromText()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, value);
    const GIntValidator validator(mode == Percent, mode == PowerOfTwo);
    QCOMPARE(validator.valueFromText(text), value);
}

void TestIntValidator::powerOfTwoFunctions_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("nearest");
    // Below zero the functions differ: the next power returns the number unchanged, while the
    // previous and the nearest give 1.
    QTest::newRow("-3") << -3 << -3 << 1 << 1;
    QTest::newRow("0") << 0 << 0 << 0 << 0;
    QTest::newRow("1") << 1 << 1 << 1 << 1;
    QTest::newRow("2") << 2 << 2 << 2 << 2;
    QTest::newRow("3") << 3 << 4 << 2 << 4;
    QTest::newRow("5") << 5 << 8 << 4 << 4;
    QTest::newRow("6") << 6 << 8 << 4 << 8;
    QTest::newRow("700") << 700 << 1024 << 512 << 512;
    // 2^30 is the largest power of two a 32-bit int can hold, and an exact power is returned
    // unchanged by all three functions.
    QTest::newRow("2^30") << (1 << 30) << (1 << 30) << (1 << 30) << (1 << 30);
}

void TestIntValidator::powerOfTwoFunctions()
{
    QFETCH(int, value);
    QFETCH(int, next);
    QFETCH(int, previous);
    QFETCH(int, nearest);
    QCOMPARE(nextPowerOfTwo(value), next);
    QCOMPARE(previousPowerOfTwo(value), previous);
    QCOMPARE(nearestPowerOfTwo(value), nearest);
}

// Doubling past 2^30 would overflow an int; such values end at 2^30 instead.
void TestIntValidator::hugeValuesSaturate_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("2^30 + 1") << (1 << 30) + 1;
    QTest::newRow("1.6e9") << 1600000000;
    // The largest possible input, where any further doubling or adding would overflow.
    QTest::newRow("INT_MAX") << INT_MAX;
}

void TestIntValidator::hugeValuesSaturate()
{
    QFETCH(int, value);
    QCOMPARE(nextPowerOfTwo(value), 1 << 30);
    QCOMPARE(previousPowerOfTwo(value), 1 << 30);
    QCOMPARE(nearestPowerOfTwo(value), 1 << 30);
    const GIntValidator validator(false, true);
    // Repeats the check by way of text, so the limit also holds for numbers the user types.
    QCOMPARE(validator.valueFromText(QString::number(value)), 1 << 30);
}

// Provides main() for the test class, whose moc code has to be included after its definition.
QTEST_MAIN(TestIntValidator)
#include "tst_intvalidator.moc"
