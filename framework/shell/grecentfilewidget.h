#ifndef GRECENTFILEWIDGET_H
#define GRECENTFILEWIDGET_H

#include <QColor>
#include <QFrame>

// Start-page block listing the recent files as links; a click runs the provider's action at the
// same position. Takes the entries shown when it is built; empty when there are none.
class GRecentFileWidget : public QFrame
{
    Q_OBJECT

public:
    // An invalid colour leaves the links in the palette's colour.
    GRecentFileWidget(QWidget *parent, const QColor &linkColor);
};

#endif
