#ifndef GHELPITEM_H
#define GHELPITEM_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

class QObject;

// One short notice for a help box: an information, warning or error with an id by which the user
// dismisses it, a rich text with links, optional labelled solutions and the dismiss options the
// box offers. A plain value; sources publish lists of them (GHelpItemProvider).
class GHelpItem
{
public:
    enum Type : qint32 { Info = 0, Warning = 1, Error = 2 };
    enum IgnoreAction : qint32 {
        IgnoreGlobally = 0,
        IgnoreGloballyOrInProject = 1,
        IgnoreGloballyOrRemindMeLater = 2
    };

    // One button under the notice; its action runs when the user chooses it.
    class Solution
    {
    public:
        Solution(const QString &label, const std::function<void()> &action);
        // Sets the receiver's property; the receiver is not owned and must outlive the notice.
        Solution(const QString &label, QObject *receiver, const QString &propertyName, const QVariant &value);

        QString label() const { return m_label; }
        void trigger() const;

    private:
        QString m_label;
        std::function<void()> m_action;
    };

    GHelpItem() = default;
    GHelpItem(Type type, const QString &id, const QString &text, const QList<Solution> &solutions,
              IgnoreAction ignoreAction);

    Type type() const { return m_type; }
    QString id() const { return m_id; }
    QString text() const { return m_text; }
    QList<Solution> solutions() const { return m_solutions; }
    IgnoreAction ignoreAction() const { return m_ignoreAction; }
    // The address of the server answer that named the notice, which its links are judged
    // against; empty for the program's own notices.
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source) { m_source = source; }

    bool isValid() const { return !m_id.isEmpty() && !m_text.isEmpty(); }
    // The plain-text form: type prefix, text with "<br/>" as line breaks, one line per solution.
    QString toString() const;

private:
    Type m_type = Info;
    QString m_id;
    QString m_text;
    QList<Solution> m_solutions;
    IgnoreAction m_ignoreAction = IgnoreGloballyOrInProject;
    QUrl m_source;
};

// A notice of the web feed, with the days after the first start on which it may be shown and
// whether it is a split test's treatment (its id is then the test's name). Never has solutions.
class GFilteredHelpItem : public GHelpItem
{
public:
    GFilteredHelpItem() = default;
    GFilteredHelpItem(Type type, const QString &id, const QString &text, IgnoreAction ignoreAction,
                      qint32 minDaysSinceFirstStart, qint32 maxDaysSinceFirstStart, bool splitTest);

    qint32 minDaysSinceFirstStart() const { return m_minDaysSinceFirstStart; }
    qint32 maxDaysSinceFirstStart() const { return m_maxDaysSinceFirstStart; }
    bool isSplitTest() const { return m_splitTest; }
    // Whether today lies within the day bounds, counted from the stored first start (0 without one).
    bool isEligible() const;

private:
    qint32 m_minDaysSinceFirstStart = 0;
    qint32 m_maxDaysSinceFirstStart = 2147483647;
    bool m_splitTest = false;
};

// Split tests: a treatment is assigned once per run (the stored one while it is still offered,
// else a random offered one) and recorded in the settings group "test" the first time only.
void assignSplitTestTreatment(const QString &testName, const QStringList &treatments);
QString splitTestTreatment(const QString &testName, bool dontRecord);
bool hasSplitTestTreatment(const QString &testName);

Q_DECLARE_METATYPE(GHelpItem)

#endif
