#ifndef GCOLORSCHEMEWATCHER_H
#define GCOLORSCHEMEWATCHER_H

#include <QObject>

// Process-wide notifier of palette and colour-scheme changes for the theme and the icon engines;
// it watches the application object and is owned by it. Qt 6.5 and later report the scheme
// through the style hints; before that a change of the dark state derived from the palette counts.
class GColorSchemeWatcher : public QObject
{
    Q_OBJECT

public:
    // Created on first use as a child of the application; null without an application.
    static GColorSchemeWatcher *instance();

    // For an application object that sees palette changes itself; also fed by the watcher's own
    // event filter, and harmless when called twice for one change.
    void notifyPaletteChanged();

signals:
    // Every application palette change.
    void paletteChanged();
    // The platform switched between light and dark.
    void colorSchemeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GColorSchemeWatcher(QObject *application);
    void checkScheme();

    bool m_dark = false;
};

#endif
