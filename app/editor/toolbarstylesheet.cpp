#include "toolbarstylesheet.h"

#include "theme.h"

// The #toolbar selector limits the border to widgets with that object name.
QString toolbarStyleSheet()
{
    return QStringLiteral("QWidget#toolbar { border-bottom: 1px solid %1 }").arg(themeBorderColor());
}
