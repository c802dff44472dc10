#ifndef GRECENTFILEWIDGET_H
#define GRECENTFILEWIDGET_H

#include <QColor>
#include <QFrame>

// Start-page block listing the recent files as links; a click opens the file the link names. It
// follows the recent list (a file saved in another window shows up at once); empty when the list
// shows nothing.
class GRecentFileWidget : public QFrame
{
    Q_OBJECT

public:
    // An invalid colour leaves the links in the palette's colour.
    GRecentFileWidget(QWidget *parent, const QColor &linkColor);

private:
    void rebuild();

    QColor m_linkColor;
};

#endif
