#include "applicationresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerApplicationBundle()
{
    Q_INIT_RESOURCE(ostrel);
}

void initApplicationResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerApplicationBundle();
}
