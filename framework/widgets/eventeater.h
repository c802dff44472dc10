#ifndef EVENTEATER_H
#define EVENTEATER_H

#include <QKeySequence>
#include <QList>
#include <QObject>

// Event filter that swallows wheel and/or shortcut-override events of the object it watches,
// so a slider inside a panel lets the panel scroll; it is a child of the watched object.
class EventEater : public QObject
{
public:
    EventEater(QObject *parent, bool eatWheel, bool eatShortcutOverride);
    // Swallows the shortcut overrides of these keys only, so the window takes just them.
    EventEater(QObject *parent, const QList<QKeySequence::StandardKey> &shortcutKeys);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool eats(QEvent *event) const;

    bool m_eatWheel;
    bool m_eatShortcutOverride;
    // Empty: every shortcut override is eaten.
    QList<QKeySequence::StandardKey> m_shortcutKeys;
};

#endif
