/*
 * Sets up command actions so that a trigger reaches one process-wide callback. The constructors go
 * through setUp(), which connects that callback before a slot given at construction is connected,
 * and Qt calls slots in the order of connection.
 */
#include "gaction.h"

namespace {

GAction::TriggerCallback &triggerCallback()
{
    static GAction::TriggerCallback callback;
    return callback;
}

} // namespace

GAction::GAction(const QIcon &icon, const QString &text, QObject *parent)
    : QAction(icon, text, parent)
{
    setUp();
}

GAction::GAction(const QString &text, QObject *parent)
    : QAction(text, parent)
{
    setUp();
}

GAction::GAction(QObject *parent)
    : QAction(parent)
{
    setUp();
}

GAction *GAction::separator()
{
    auto *action = new GAction(nullptr);
    action->setSeparator(true);
    return action;
}

void GAction::setTriggerCallback(const TriggerCallback &callback)
{
    triggerCallback() = callback;
}

void GAction::setUp()
{
    connect(this, &QAction::triggered, this, [this]() {
        if (const TriggerCallback &callback = triggerCallback())
            callback(this);
    });
    setMenuRole(QAction::NoRole);
}

QList<QKeySequence> GAction::keysWith(QKeySequence::StandardKey standard, const QKeySequence &usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    // With Ctrl+F4 from the platform and Ctrl+W as the usual key, both are returned, the
    // platform's first.
    if (!keys.contains(usual))
        keys.append(usual);
    return keys;
}
