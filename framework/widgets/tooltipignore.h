#ifndef TOOLTIPIGNORE_H
#define TOOLTIPIGNORE_H

#include <QObject>

// Event filter that keeps the watched widget from ever showing its tool tip; a child of the
// watched widget.
class ToolTipIgnore : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
