/*
 * Gathers application events, Qt's style hint signal and direct calls into two signals:
 * paletteChanged for each palette notice, colorSchemeChanged only when the dark state differs from
 * the remembered one.
 */
#include "gcolorschemewatcher.h"

#include "widgethelpers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

GColorSchemeWatcher *GColorSchemeWatcher::instance()
{
    // The guarded pointer turns null when the application deletes the watcher, so a later
    // application object gets a new one.
    static QPointer<GColorSchemeWatcher> watcher;
    if (!watcher && qGuiApp)
        watcher = new GColorSchemeWatcher(qGuiApp);
    return watcher;
}

GColorSchemeWatcher::GColorSchemeWatcher(QObject *application)
    : QObject(application), m_dark(isDarkMode())
{
    application->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this] { checkScheme(); });
#endif
}

void GColorSchemeWatcher::notifyPaletteChanged()
{
    emit paletteChanged();
    checkScheme();
}

void GColorSchemeWatcher::checkScheme()
{
    const bool dark = isDarkMode();
    if (dark == m_dark)
        return;
    // Stored before the signal, so a listener that causes another check does not set off a second
    // report.
    m_dark = dark;
    emit colorSchemeChanged();
}

bool GColorSchemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, so every object's events pass here: keep it cheap.
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        // Only the application's own copy counts; one delivered to another object would repeat the
        // signal.
        if (watched == parent())
            notifyPaletteChanged();
        break;
    case QEvent::ThemeChange:
        checkScheme();
        break;
    default:
        break;
    }
    return false;
}
