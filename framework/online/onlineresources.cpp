#include "onlineresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerToolPictures()
{
    Q_INIT_RESOURCE(tov_tools);
}

void initOnlineResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerToolPictures();
}
