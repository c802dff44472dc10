/*
 * Rounds ints to powers of two and judges typed integers. In validate() a pattern first checks the
 * shape of the text, then valueFromText() supplies the number for the range test. The patterns
 * depend on the percent flag and the minimum, so they are rebuilt whenever the range is set.
 */
#include "gintvalidator.h"

#include <algorithm>

namespace {
// The search runs in qint64 because 2^31 does not fit an int: for 2^30 + 1 powerNotBelow() returns
// 2^31, which is then capped to 2^30.
const qint64 largestPowerOfTwo = qint64(1) << 30;

qint64 powerNotBelow(qint64 value)
{
    qint64 p = 1;
    while (p < value)
        p *= 2;
    return p;
}

qint64 powerNotAbove(qint64 value)
{
    qint64 p = 1;
    while (p * 2 <= value)
        p *= 2;
    return p;
}
}

int nextPowerOfTwo(int value)
{
    if (value <= 1)
        return value;
    return int(std::min(powerNotBelow(value), largestPowerOfTwo));
}

int previousPowerOfTwo(int value)
{
    if (value == 0)
        return 0;
    if (value < 2)
        return 1;
    return int(powerNotAbove(value));
}

int nearestPowerOfTwo(int value)
{
    if (value == 0)
        return 0;
    if (value < 2)
        return 1;
    const qint64 lower = powerNotAbove(value);
    const qint64 upper = powerNotBelow(value);
    // A tie goes up: 3 is 1 away from both 2 and 4 and gives 4, while 5 gives 4.
    const qint64 nearest = (value - lower < upper - value) ? lower : upper;
    return int(std::min(nearest, largestPowerOfTwo));
}

GIntValidator::GIntValidator(bool percent, bool powerOfTwo)
    : QValidator(nullptr)
    , m_percent(percent)
    , m_powerOfTwo(powerOfTwo)
{
    buildPatterns();
}

void GIntValidator::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    buildPatterns();
}

void GIntValidator::buildPatterns()
{
    // A minus sign can be typed only when the minimum is negative.
    const QString prefix = m_minimum < 0 ? QStringLiteral("-?") : QString();
    const QString suffix = m_percent ? QStringLiteral(" ?%?") : QString();
    m_intermediatePattern.setPattern(QStringLiteral("^%1[0-9]*%2$").arg(prefix, suffix));
    m_acceptablePattern.setPattern(QStringLiteral("^%1[0-9]+%2$").arg(prefix, suffix));
}

int GIntValidator::valueFromText(const QString &text) const
{
    if (m_percent) {
        QString digits = text;
        digits.remove(QLatin1Char('%'));
        return digits.trimmed().toInt(nullptr, 10);
    }
    const int value = text.toInt(nullptr, 10);
    return m_powerOfTwo ? nearestPowerOfTwo(value) : value;
}

QValidator::State GIntValidator::validate(QString &text, int &) const
{
    if (m_acceptablePattern.match(text).hasMatch()) {
        const int value = valueFromText(text);
        // A number outside the range stays Intermediate so that typing can go on: with a minimum
        // of 10, "5" may still become "50".
        return (value < m_minimum || value > m_maximum) ? Intermediate : Acceptable;
    }
    return m_intermediatePattern.match(text).hasMatch() ? Intermediate : Invalid;
}
