#ifndef TOVWINDOWS11STYLE_H
#define TOVWINDOWS11STYLE_H

#include <QProxyStyle>

// Proxy over the native style of Windows 11 that leaves all drawing to it and only keeps scroll
// area viewports from losing their background fill through a polish cycle. The application
// makes it its style, which then owns it.
class TovWindows11Style : public QProxyStyle
{
public:
    TovWindows11Style();
    ~TovWindows11Style() override;

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};

#endif
