/*
 * Builds the style sheet texts of the panels; the list title asks the theme for its colour at each
 * call.
 */
#include "panelstylesheets.h"

#include "stylesheets.h"
#include "theme.h"

void setupStyle(QApplication *application)
{
    setupApplicationStyle(application, globalStyleSheet);
}

QString listTitleStyleSheet()
{
    return QStringLiteral("background: %1; padding:4px").arg(themePanelColor());
}

QString filterEditStyleSheet()
{
    return QStringLiteral("border-top: 1px solid palette(shadow); border-bottom: 1px solid palette(shadow)");
}

