#ifndef ONLINERESOURCES_H
#define ONLINERESOURCES_H

// Registers the online library's compiled resources (the ":/tov_tools/feedback/" pictures). The
// library is static, so its bundle is only registered through this call; repeats do nothing.
void initOnlineResources();

#endif
