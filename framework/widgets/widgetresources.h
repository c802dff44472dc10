#ifndef WIDGETRESOURCES_H
#define WIDGETRESOURCES_H

// Registers the widget library's compiled resources (the ":tov_icons/" bundle). The library is
// static, so its bundle is only linked in and registered through this call; calling it again
// does nothing.
void initWidgetResources();

#endif
