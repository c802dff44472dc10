#include "widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerIconBundle()
{
    Q_INIT_RESOURCE(tov_icons);
}

void initWidgetResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerIconBundle();
}
