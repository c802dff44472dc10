#ifndef APPLICATIONRESOURCES_H
#define APPLICATIONRESOURCES_H

// Registers the program's own compiled resources: ":/about.html", ":/AboutBox.png",
// ":/full@2x.png", ":/tracking.html". The library is static, so its bundle is only linked in and
// registered through this call; calling it again does nothing.
void initApplicationResources();

#endif
