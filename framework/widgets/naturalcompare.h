#ifndef NATURALCOMPARE_H
#define NATURALCOMPARE_H

#include <QString>
#include <QtGlobal>

// Orders texts as a reader expects: digit runs by value, letters without case, accented letters
// after their base letter, lower case first only as the last resort. Returns -1, 0 or +1.
int naturalCompare(const QString &a, const QString &b);

// Reads the decimal digit run starting at position and leaves position after it.
qint64 parseDigitRun(const QString &text, int &position);

#endif
