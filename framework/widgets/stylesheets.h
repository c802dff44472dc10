#ifndef STYLESHEETS_H
#define STYLESHEETS_H

#include <QString>
#include <QStringList>

// The framework's style-sheet providers. Each reads the theme state when called, so a sheet
// registered with setDynamicStyleSheet follows the colour scheme.

QString emptyStyleSheet();
QString textEditStyleSheet();
QString globalStyleSheet();
QString helpBoxStyleSheet(int index);
QString errorLineEditStyleSheet();
QString splitterStyleSheet();
QString borderlessScrollAreaStyleSheet();
QString framedScrollAreaStyleSheet();
QString comboPopupStyleSheet();
QString statusBarStyleSheet();
QString flatButtonStyleSheet();
QString flatHoverButtonStyleSheet();
QString toolBarButtonsStyleSheet();

// Backgrounds of help boxes, in the order information, warning, error.
QStringList helpBoxColors();
QString linkColor();

#endif
