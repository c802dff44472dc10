#ifndef TOOLBARSTYLESHEET_H
#define TOOLBARSTYLESHEET_H

#include <QString>

// Sheet of the tool-bar strips above the editor and the window's panels: a bottom border in the
// theme's border colour. Read anew on every call, so a scheme change rebuilds it.
QString toolbarStyleSheet();

#endif
