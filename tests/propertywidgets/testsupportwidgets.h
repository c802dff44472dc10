#pragma once

#include "gsettingsbase.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// A panel that counts the wheel turns that reach it, as a scroll area would take them.
class WheelCatcher : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// Turns the wheel over the middle of the widget the way the platform does, so that an event
// the widget leaves alone travels on to its parents.
inline void turnWheel(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint centre = widget->rect().center();
    QWindowSystemInterface::handleWheelEvent(window->windowHandle(),
                                             QPointF(widget->mapTo(window, centre)),
                                             QPointF(widget->mapToGlobal(centre)), QPoint(),
                                             QPoint(0, 120));
    QCoreApplication::processEvents();
}

inline bool showWithFocus(QWidget *window, QWidget *target)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    target->setFocus();
    return QTest::qWaitFor([target]() { return target->hasFocus(); });
}

// Every test gets a settings file of its own, so ignore lists never leak between tests.
inline void useFreshSettings(const QString &folder)
{
    static int run = 0;
    GSettingsBase::setSettingsFile(folder + QStringLiteral("/settings%1.ini").arg(++run));
}
