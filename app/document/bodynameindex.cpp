#include "bodynameindex.h"

#include <QRegularExpression>

namespace {

// Counters are kept as decimal digit strings without leading zeros, so a name with any number
// in it is counted past without overflow and the result stays unique.
QString decimalDigits(QStringView digits)
{
    QString result;
    result.reserve(digits.size());
    for (const QChar c : digits) {
        if (result.isEmpty() && c.digitValue() == 0)
            continue;
        result.append(QChar(u'0' + c.digitValue()));
    }
    return result.isEmpty() ? QStringLiteral("0") : result;
}

QString decimalIncremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) != u'9') {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QLatin1Char('1') + digits;
}

} // namespace

bool BodyNameIndex::CounterLess::operator()(const QString &a, const QString &b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void BodyNameIndex::split(const QString &name, QString &base, QString &counter) const
{
    ++m_split;
    static const QRegularExpression pattern(QStringLiteral("^(.*) \\((\\d+)\\)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (match.hasMatch()) {
        base = match.captured(1);
        counter = decimalDigits(match.capturedView(2));
    } else {
        base = name;
        counter = QStringLiteral("1");
    }
}

void BodyNameIndex::insert(const Element *row, const QString &name)
{
    const auto known = m_names.constFind(row);
    if (known != m_names.cend()) {
        if (known.value() == name)
            return;
        remove(row);
    }
    QString base;
    QString counter;
    split(name, base, counter);
    ++m_byBase[base][counter];
    m_names.insert(row, name);
}

void BodyNameIndex::remove(const Element *row)
{
    const auto known = m_names.constFind(row);
    if (known == m_names.cend())
        return;
    QString base;
    QString counter;
    split(known.value(), base, counter);
    m_names.erase(known);
    const auto counters = m_byBase.find(base);
    const auto count = counters->find(counter);
    if (--count->second == 0)
        counters->erase(count);
    if (counters->empty())
        m_byBase.erase(counters);
}

void BodyNameIndex::clear()
{
    m_names.clear();
    m_byBase.clear();
}

QString BodyNameIndex::uniqueName(const QString &candidate) const
{
    QString base;
    QString counter;
    split(candidate.trimmed(), base, counter);
    // A row's counter raises the result only when it is at or above the candidate's, and then to
    // one above it: the highest counter of the base decides.
    const auto counters = m_byBase.constFind(base);
    if (counters != m_byBase.cend()) {
        const QString &highest = counters->rbegin()->first;
        if (!CounterLess()(highest, counter))
            counter = decimalIncremented(highest);
    }
    if (CounterLess()(counter, QStringLiteral("2")))
        return base;
    return QStringLiteral("%1 (%2)").arg(base, counter);
}
