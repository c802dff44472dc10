/*
 * Compares two texts in one pass with an index into each, because digit runs of unequal length
 * make the indexes drift apart. The first difference in number or letter decides at once, while a
 * difference in case is only remembered and used when both texts end together.
 */
#include "naturalcompare.h"

// Accumulated unsigned: a run too long for 64 bits wraps instead of overflowing a signed value.
qint64 parseDigitRun(const QString &text, int &position)
{
    // Without a digit at position the result is 0 and position stays put, so only a moved position
    // tells a real zero from no number.
    quint64 value = 0;
    while (position < text.size() && text.at(position).isDigit()) {
        value = value * 10u + quint64(text.at(position).digitValue());
        ++position;
    }
    return qint64(value);
}

// Unsigned and wrapping, so an absurdly long run never overflows into undefined behaviour.
static quint64 readDigitRun(const QString &text, int &position)
{
    quint64 value = 0;
    while (position < text.size() && text.at(position).isDigit()) {
        value = value * 10u + quint64(text.at(position).digitValue());
        ++position;
    }
    return value;
}

static int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int naturalCompare(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    int caseTieBreak = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
        if (ca.isDigit() && cb.isDigit()) {
            // For file2 against file10 this reads 2 and 10 and returns -1. Reading moves i and j
            // past the runs, so equal values such as 07 and 7 continue without a further step.
            const quint64 va = readDigitRun(a, i);
            const quint64 vb = readDigitRun(b, j);
            if (va != vb)
                return va < vb ? -1 : 1;
            continue;
        }
        const QChar la = ca.toLower();
        const QChar lb = cb.toLower();
        if (la == lb) {
            // Only the first case difference counts: aB against Ab gives -1, as the lower-case a
            // meets the capital first.
            if (caseTieBreak == 0) {
                if (ca != la && cb == lb)
                    caseTieBreak = 1;
                else if (ca == la && cb != lb)
                    caseTieBreak = -1;
            }
            ++i;
            ++j;
            continue;
        }
        // An accented letter is placed by the first character of its decomposition, so é goes with
        // e. On a tie the bare letter comes first, hence > in one branch and >= in its mirror. The
        // result is final: éa sorts after eb.
        const QString da = la.decomposition();
        const QString db = lb.decomposition();
        if (da.isEmpty() && db.isEmpty())
            return la < lb ? -1 : 1;
        if (da.isEmpty())
            return la > db.at(0) ? 1 : -1;
        if (db.isEmpty())
            return da.at(0) >= lb ? 1 : -1;
        const int order = sign(QString::compare(da, db, Qt::CaseSensitive));
        if (order != 0)
            return order;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    if (caseTieBreak != 0)
        return caseTieBreak;
    // Reached by texts such as a01 and a1, whose numbers are equal; comparing them as plain text
    // gives -1 and leaves 0 for identical texts.
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}
