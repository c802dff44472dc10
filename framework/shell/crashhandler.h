#ifndef CRASHHANDLER_H
#define CRASHHANDLER_H

// Installs the crash-dump writer: on a crash the process writes one dump into crashDumpFolder()
// (crashdumpfolder.h) and starts the program again to report it. Called once by the application
// object; further calls do nothing.
void installCrashHandler();

#endif
