#ifndef GACTION_H
#define GACTION_H

#include <QAction>

#include <functional>

// The action class of every menu and tool-bar command: starts without a menu role so no platform
// moves it by guessing from its text, can be wired to a slot at construction, and reports each
// trigger to an optional process-wide callback. Owned by its Qt parent.
class GAction : public QAction
{
    Q_OBJECT

public:
    using TriggerCallback = std::function<void(GAction *)>;

    GAction(const QIcon &icon, const QString &text, QObject *parent);
    GAction(const QString &text, QObject *parent);
    explicit GAction(QObject *parent);

    // slot, a member function of Parent or any callable, runs on every trigger after the
    // process-wide callback, with the parent as its context.
    template <typename Parent, typename Slot>
    GAction(const QIcon &icon, const QString &text, Parent *parent, Slot slot)
        : GAction(icon, text, static_cast<QObject *>(parent))
    {
        connectToParent(parent, slot);
    }
    template <typename Parent, typename Slot>
    GAction(const QString &text, Parent *parent, Slot slot)
        : GAction(text, static_cast<QObject *>(parent))
    {
        connectToParent(parent, slot);
    }

    // A new parentless separator; the caller owns it.
    static GAction *separator();

    // The platform's keys for a standard command, and the given key beside them: platform themes
    // map some commands differently (Close to Ctrl+F4), so the usual key works everywhere.
    static QList<QKeySequence> keysWith(QKeySequence::StandardKey standard, const QKeySequence &usual);

    // An empty function removes the callback.
    static void setTriggerCallback(const TriggerCallback &callback);

private:
    void setUp();

    template <typename Parent, typename Slot>
    void connectToParent(Parent *parent, Slot slot)
    {
        if (parent)
            connect(this, &QAction::triggered, parent, slot);
    }
};

#endif
