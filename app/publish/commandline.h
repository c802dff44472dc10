#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>

// The console roads of the program entry: publishing one project file without a window, resetting
// the settings, and the usage text. They run on the main thread inside main and return the
// process exit code.

class QTextStream;

// 0 when the project was published, 10 after printing "ERROR: " and the message. While
// QuitSignals exist, a signal stops the publish as a failure does: nothing is replaced, or, once
// the commit has begun, every file is written.
int processProjectFile(const QString &path);
// The same with the output and the error lines on the given streams.
int processProjectFile(const QString &path, QTextStream &out, QTextStream &err);
// The console's --process: processProjectFile with the quit signals caught, and once the file
// work of the publish is done (what it staged is gone), the process ends by the signal that
// stopped it; otherwise returns the exit code.
int runProcessCommand(const QString &path);
// Removes every setting but the kept keys: 0 when the store took the change, 10 after printing
// "ERROR: " and the reason on err when it did not.
int flushSettings(QTextStream &err);
void printUsage();

#endif
