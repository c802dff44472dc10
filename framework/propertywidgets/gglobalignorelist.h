#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// The process-wide list of message ids the user chose not to see: a permanent part in the
// setting "ignoredWarnings" and a temporary part in memory, forgotten together a day after the
// last new temporary id. Created on first use, lives until process exit; GUI thread.
class GGlobalIgnoreList : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultResetInterval = 86400000;

    static GGlobalIgnoreList *instance();

    void ignoreGlobally(const QString &id);
    void ignoreTemporarily(const QString &id);
    bool contains(const QString &id) const;
    QStringList storedIgnoredWarnings() const;
    QStringList temporaryIgnoredWarnings() const { return m_temporary; }
    void remove(const QString &id);
    void clear();

    // The reset timer, for callers that need to know when the temporary part goes; the interval
    // can be shortened for tests.
    const QTimer &resetTimer() const { return m_resetTimer; }
    void setResetInterval(int milliseconds);

signals:
    void ignoredWarningsChanged();

public slots:
    void onResetTimerTimeout();

private:
    GGlobalIgnoreList();

    void store(const QStringList &ids);

    QStringList m_temporary;
    QTimer m_resetTimer;
};
