/*
 * Implements help notices as plain values, and the split tests that choose between variants of a
 * notice. A solution stores its effect as a callable that trigger() runs later. The split-test
 * functions share one in-memory table from test name to treatment: assignSplitTestTreatment fills
 * it, and splitTestTreatment reads it and can also write the choice to the settings, so the
 * assignment has to come first.
 */
#include "ghelpitem.h"

#include "extrasservices.h"
#include "gsettings.h"

#include <QDate>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator64>

namespace {

QHash<QString, QString> &assignedTreatments()
{
    static QHash<QString, QString> treatments;
    return treatments;
}

} // namespace

GHelpItem::Solution::Solution(const QString &label, const std::function<void()> &action)
    : m_label(label), m_action(action)
{
}

GHelpItem::Solution::Solution(const QString &label, QObject *receiver, const QString &propertyName,
                              const QVariant &value)
    : m_label(label)
{
    // Owned bytes are captured because setProperty takes a C string and the action runs after this
    // constructor has returned.
    const QByteArray name = propertyName.toUtf8();
    m_action = [receiver, name, value] { receiver->setProperty(name.constData(), value); };
}

void GHelpItem::Solution::trigger() const
{
    // Calling an empty std::function throws std::bad_function_call.
    if (m_action)
        m_action();
}

GHelpItem::GHelpItem(Type type, const QString &id, const QString &text, const QList<Solution> &solutions,
                     IgnoreAction ignoreAction)
    : m_type(type), m_id(id), m_text(text), m_solutions(solutions), m_ignoreAction(ignoreAction)
{
}

QString GHelpItem::toString() const
{
    QString result;
    switch (m_type) {
    case Info: result = QStringLiteral("Info: "); break;
    case Warning: result = QStringLiteral("Warning: "); break;
    case Error: result = QStringLiteral("Error: "); break;
    }
    result += m_text;
    result.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
    for (const Solution &solution : m_solutions)
        result += QStringLiteral("\n - Solution: ") + solution.label();
    return result;
}

GFilteredHelpItem::GFilteredHelpItem(Type type, const QString &id, const QString &text, IgnoreAction ignoreAction,
                                     qint32 minDaysSinceFirstStart, qint32 maxDaysSinceFirstStart, bool splitTest)
    : GHelpItem(type, id, text, {}, ignoreAction),
      m_minDaysSinceFirstStart(minDaysSinceFirstStart),
      m_maxDaysSinceFirstStart(maxDaysSinceFirstStart),
      m_splitTest(splitTest)
{
}

bool GFilteredHelpItem::isEligible() const
{
    const QDate firstStart = GSettings().firstStartDate();
    // Both bounds are inclusive: with 3 and 7, a first start 7 days ago passes and one 8 days ago
    // fails. A first start later than today gives a negative count, which the default minimum of 0
    // shuts out.
    const qint64 days = firstStart.isValid() ? firstStart.daysTo(QDate::currentDate()) : 0;
    return m_minDaysSinceFirstStart <= days && days <= m_maxDaysSinceFirstStart;
}

void assignSplitTestTreatment(const QString &testName, const QStringList &treatments)
{
    QHash<QString, QString> &assigned = assignedTreatments();
    // Without an offered treatment there is nothing to assign.
    if (assigned.contains(testName) || treatments.isEmpty())
        return;
    const QString stored = GSettings().testValue(testName);
    // A stored choice that is no longer offered is passed over for this run, yet its record stays,
    // as splitTestTreatment writes only when none exists.
    if (!stored.isEmpty() && treatments.contains(stored)) {
        assigned.insert(testName, stored);
        return;
    }
    // bounded() excludes its limit, so three treatments give an index from 0 to 2.
    const auto index = QRandomGenerator64::global()->bounded(static_cast<quint64>(treatments.size()));
    assigned.insert(testName, treatments.at(static_cast<qsizetype>(index)));
}

QString splitTestTreatment(const QString &testName, bool dontRecord)
{
    const QString treatment = assignedTreatments().value(testName);
    if (!dontRecord) {
        GSettings settings;
        if (!settings.hasTestValue(testName)) {
            settings.setTestValue(testName, treatment);
            ExtrasServices::setUserProperty(QStringLiteral("split test ") + testName, QJsonValue(treatment).toVariant());
        }
    }
    return treatment;
}

bool hasSplitTestTreatment(const QString &testName)
{
    return assignedTreatments().contains(testName);
}
