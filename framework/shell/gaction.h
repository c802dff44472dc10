#ifndef GACTION_H
#define GACTION_H

#include <QAction>

#include <functional>

// The action class of every menu and tool-bar command: starts without a menu role so no platform
// moves it by guessing from its text, can be wired to a slot of its parent by name, and reports
// each trigger to an optional process-wide callback. Owned by its Qt parent.
class GAction : public QAction
{
    Q_OBJECT

public:
    using TriggerCallback = std::function<void(GAction *)>;

    // slot is a slot signature in the text form SLOT() produces; null for none.
    GAction(const QIcon &icon, const QString &text, QObject *parent, const char *slot = nullptr);
    GAction(const QString &text, QObject *parent, const char *slot = nullptr);
    explicit GAction(QObject *parent);

    // A new parentless separator; the caller owns it.
    static GAction *separator();

    // The platform's keys for a standard command, and the given key beside them: platform themes
    // map some commands differently (Close to Ctrl+F4), so the usual key works everywhere.
    static QList<QKeySequence> keysWith(QKeySequence::StandardKey standard, const QKeySequence &usual);

    // An empty function removes the callback.
    static void setTriggerCallback(const TriggerCallback &callback);

private:
    void setUp(QObject *parent, const char *slot);
};

#endif
