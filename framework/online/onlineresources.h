#ifndef ONLINERESOURCES_H
#define ONLINERESOURCES_H

// Registers the online library's compiled resources (the statistics agreement page). The
// library is static, so its bundle is only registered through this call; repeats do nothing.
void initOnlineResources();

#endif
