#include "gaction.h"

namespace {

GAction::TriggerCallback &triggerCallback()
{
    static GAction::TriggerCallback callback;
    return callback;
}

} // namespace

GAction::GAction(const QIcon &icon, const QString &text, QObject *parent, const char *slot)
    : QAction(icon, text, parent)
{
    setUp(parent, slot);
}

GAction::GAction(const QString &text, QObject *parent, const char *slot)
    : QAction(text, parent)
{
    setUp(parent, slot);
}

GAction::GAction(QObject *parent)
    : QAction(parent)
{
    setUp(parent, nullptr);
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

void GAction::setUp(QObject *parent, const char *slot)
{
    connect(this, &QAction::triggered, this, [this]() {
        if (const TriggerCallback &callback = triggerCallback())
            callback(this);
    });
    if (slot && parent)
        connect(this, SIGNAL(triggered(bool)), parent, slot);
    setMenuRole(QAction::NoRole);
}

QList<QKeySequence> GAction::keysWith(QKeySequence::StandardKey standard, const QKeySequence &usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(usual))
        keys.append(usual);
    return keys;
}
