/*
 * Keeps one process-wide record of the theme: the dark flag, colours derived from the palette's
 * window colour, and the providers of sheets to rebuild. Setup installs the palette first, then
 * computes the colours, and only then calls the application provider, since a provider may read
 * those colours. Afterwards the watcher's signals lead to reapplyStyleSheets, which compares the
 * dark state with the stored one and, on a change, recomputes the colours before it calls the
 * providers again.
 */
#include "theme.h"

#include "gcolorschemewatcher.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace {

struct DynamicSheet
{
    // Turns null when the widget is destroyed, which is how reapplyStyleSheets finds the entries
    // to drop.
    QPointer<QWidget> widget;
    StyleSheetProvider provider;
};

struct ThemeState
{
    bool isDark = false;
    QColor windowColor;
    QString hoverColor;
    QString panelColor;
    QString separatorColor;
    QString borderColor;
    StyleSheetProvider applicationProvider;
    bool setUp = false;
    // The key is a bare address that may outlast its widget, so it serves for lookup only and is
    // not dereferenced.
    QHash<QWidget *, DynamicSheet> registry;
};

ThemeState &state()
{
    static ThemeState theState;
    return theState;
}

} // namespace

void setupApplicationStyle(QApplication *application, const StyleSheetProvider &provider)
{
    ThemeState &s = state();
    if (s.setUp)
        return;
    s.setUp = true;

    if (isDarkMode()) {
        QApplication::setPalette(darkPalette());
    } else {
        // Tool tips are drawn on the base colour in light mode too.
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::ToolTipBase, palette.color(QPalette::Base));
        QApplication::setPalette(palette);
    }
    updateThemeColors();

    s.applicationProvider = provider;
    application->setStyleSheet(provider ? provider() : QString());

    if (GColorSchemeWatcher *watcher = GColorSchemeWatcher::instance()) {
        // Both signals may report the same change; the second call then finds the new dark state
        // already stored and returns.
        QObject::connect(watcher, &GColorSchemeWatcher::paletteChanged, application,
                         &reapplyStyleSheets, Qt::DirectConnection);
        QObject::connect(watcher, &GColorSchemeWatcher::colorSchemeChanged, application,
                         &reapplyStyleSheets, Qt::DirectConnection);
    }
}

QPalette darkPalette()
{
    // A default-constructed palette resolves nothing: once installed, every role left unset
    // falls back to the platform palette, which may be light. So every role the widgets read is
    // set here, those that keep the starting palette's colour included.
    const QPalette start;
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(50, 50, 50));
    palette.setColor(QPalette::WindowText, Qt::white);
    // setColor without a group writes all groups, so the grey for disabled text has to come after
    // the white.
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    palette.setColor(QPalette::Base, QColor(20, 20, 20));
    palette.setColor(QPalette::AlternateBase, QColor(60, 60, 60));
    palette.setColor(QPalette::ToolTipBase, palette.color(QPalette::Base));
    palette.setColor(QPalette::ToolTipText, QColor(200, 200, 200));
    palette.setColor(QPalette::Light, QColor(34, 34, 34));
    palette.setColor(QPalette::Midlight, QColor(49, 49, 49));
    palette.setColor(QPalette::Button, QColor(64, 64, 64));
    palette.setColor(QPalette::Mid, QColor(89, 89, 89));
    palette.setColor(QPalette::Dark, QColor(114, 114, 114));
    palette.setColor(QPalette::Shadow, QColor(200, 200, 200));

    palette.setColor(QPalette::Text, Qt::white);
    palette.setBrush(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    palette.setColor(QPalette::LinkVisited, QColor(165, 122, 255));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Highlight, start.brush(group, QPalette::Highlight));

    const QColor highlight = palette.color(QPalette::Highlight);
    // Weighs the channels by perceived brightness to pick readable text: a highlight of (42, 130,
    // 218) gives 0.035 + 0.365 + 0.062 = 0.46, which is not above 0.5, so its text is white.
    const double luminance =
        0.2126 * highlight.redF() + 0.7152 * highlight.greenF() + 0.0722 * highlight.blueF();
    palette.setColor(QPalette::HighlightedText,
                     float(luminance) > 0.5f ? QColor(Qt::black) : QColor(Qt::white));
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    return palette;
}

void updateThemeColors()
{
    ThemeState &s = state();
    s.isDark = isDarkMode();
    s.windowColor = QApplication::palette().color(QPalette::Window);
    const QColor &w = s.windowColor;
    // A darker() factor below 100 lightens: a dark window grey of 50 becomes about 62 with 80 and
    // 125 with 40, while the light mode factors above 100 darken. name() returns lower-case hex,
    // which setDynamicStyleSheet looks for.
    s.hoverColor = w.darker(s.isDark ? 80 : 102).name();
    s.panelColor = w.darker(s.isDark ? 70 : 105).name();
    s.separatorColor = w.darker(s.isDark ? 50 : 115).name();
    s.borderColor = w.darker(s.isDark ? 40 : 150).name();
}

// The getters return what updateThemeColors last stored; before its first run that is false, an
// invalid colour or an empty string.
bool themeIsDark()
{
    return state().isDark;
}

QColor themeWindowColor()
{
    return state().windowColor;
}

QString themeHoverColor()
{
    return state().hoverColor;
}

QString themePanelColor()
{
    return state().panelColor;
}

QString themeSeparatorColor()
{
    return state().separatorColor;
}

QString themeBorderColor()
{
    return state().borderColor;
}

// The provider is called at once, so it must not be empty. A registered one runs again at each
// rebuild while the widget lives, so whatever it captures must stay valid that long.
void setDynamicStyleSheet(QWidget *widget, const StyleSheetProvider &provider, bool force)
{
    const QString sheet = provider();
    widget->setStyleSheet(sheet);

    // Sheets that only use palette() references or rgba values follow a palette change by
    // themselves; only literal colours need a rebuild. Upper-case hex is deliberately not seen.
    static const QRegularExpression hexColor(QStringLiteral("#[0-9a-f]"));
    if (force || sheet.contains(hexColor))
        state().registry.insert(widget, DynamicSheet{widget, provider});
}

bool clearDynamicStyleSheet(QWidget *widget)
{
    widget->setStyleSheet(QString());
    return state().registry.remove(widget) > 0;
}

void reapplyStyleSheets()
{
    ThemeState &s = state();
    // The stored flag is the only sign of a change: if updateThemeColors alone ran after a scheme
    // switch, this test would return and leave the sheets as they were.
    if (isDarkMode() == s.isDark)
        return;
    updateThemeColors();

    if (s.applicationProvider) {
        // The new text may equal the old, as with a sheet of palette() references only; going
        // through an empty sheet has it applied anew.
        qApp->setStyleSheet(QString());
        qApp->setStyleSheet(s.applicationProvider());
    }

    // Iterates over a copy of the keys, because a provider may change the registry while it runs.
    // Each key is therefore looked up again and skipped when it has gone.
    const QList<QWidget *> keys = s.registry.keys();
    for (QWidget *key : keys) {
        auto it = s.registry.find(key);
        if (it == s.registry.end())
            continue;
        if (it->widget) {
            // A provider may register further widgets; work on a copy of the entry.
            const DynamicSheet entry = *it;
            entry.widget->setStyleSheet(entry.provider());
        } else {
            s.registry.erase(it);
        }
    }
}
