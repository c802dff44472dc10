#ifndef TOOLTIPONENTER_H
#define TOOLTIPONENTER_H

#include <QObject>

// Event filter that shows the watched widget's tool tip as soon as the mouse enters it, without
// the usual delay; a child of the watched widget.
class ToolTipOnEnter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
