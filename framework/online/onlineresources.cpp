#include "onlineresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerOnlineBundle()
{
    Q_INIT_RESOURCE(online);
}

void initOnlineResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerOnlineBundle();
}
