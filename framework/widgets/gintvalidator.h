#pragma once

#include <QRegularExpression>
#include <QValidator>

// Validator for integer text in a range, optionally followed by a percent sign or rounded to
// the nearest power of two before the range test. Owned by whoever installs it.
class GIntValidator : public QValidator
{
public:
    GIntValidator(bool percent, bool powerOfTwo);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    int valueFromText(const QString &text) const;
    State validate(QString &text, int &position) const override;

private:
    void buildPatterns();

    int m_minimum = 0;
    int m_maximum = 1000;
    QRegularExpression m_intermediatePattern;
    QRegularExpression m_acceptablePattern;
    bool m_percent;
    bool m_powerOfTwo;
};

// Power-of-two rounding of ints. Results saturate at 2^30, the largest power of two an int holds.
int nextPowerOfTwo(int value);
int previousPowerOfTwo(int value);
int nearestPowerOfTwo(int value);
