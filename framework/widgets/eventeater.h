#ifndef EVENTEATER_H
#define EVENTEATER_H

#include <QObject>

// Event filter that swallows wheel and/or shortcut-override events of the object it watches,
// so a slider inside a panel lets the panel scroll; it is a child of the watched object.
class EventEater : public QObject
{
public:
    EventEater(QObject *parent, bool eatWheel, bool eatShortcutOverride);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_eatWheel;
    bool m_eatShortcutOverride;
};

#endif
