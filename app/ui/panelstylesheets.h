#ifndef PANELSTYLESHEETS_H
#define PANELSTYLESHEETS_H

#include "toolbarstylesheet.h"

#include <QString>

class QApplication;

// Style-sheet providers of the application's panels. Each reads the theme colours when called,
// so setDynamicStyleSheet can rebuild the sheets when the colour scheme changes.

// Installs the application-wide style once, before any window exists.
void setupStyle(QApplication *application);

QString listTitleStyleSheet();
QString filterEditStyleSheet();

#endif
