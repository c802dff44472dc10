#ifndef THEME_H
#define THEME_H

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

class QApplication;
class QWidget;

// Light and dark look of the application: palettes, theme colours derived from the window
// colour, and style sheets made by providers so they can be rebuilt when the scheme changes.
// The theme state is process-wide and lives until the program ends.

// Returns the text of a style sheet, reading the theme state at the moment it is called.
using StyleSheetProvider = std::function<QString()>;

// One-time styling of the application; a second call does nothing.
void setupApplicationStyle(QApplication *application, const StyleSheetProvider &provider);

QPalette darkPalette();
void updateThemeColors();

bool themeIsDark();
QColor themeWindowColor();
QString themeHoverColor();
QString themePanelColor();
QString themeSeparatorColor();
QString themeBorderColor();

// Applies the provider's sheet and remembers the widget for rebuilding when the sheet holds a
// literal lower-case hex colour or when force is set.
void setDynamicStyleSheet(QWidget *widget, const StyleSheetProvider &provider, bool force = false);
bool clearDynamicStyleSheet(QWidget *widget);

// Rebuilds the theme colours and every remembered sheet, but only when the dark state changed
// since the last computation. Runs on every application palette change once set up.
void reapplyStyleSheets();

#endif
