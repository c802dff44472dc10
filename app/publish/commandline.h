#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>

// The console roads of the program entry: publishing one project file without a window, resetting
// the settings, and the usage text. They run on the main thread inside main and return the
// process exit code.

class QTextStream;

// 0 when the project was published, 10 after printing "ERROR: " and the message.
int processProjectFile(const QString &path);
// The same with the output and the error lines on the given streams.
int processProjectFile(const QString &path, QTextStream &out, QTextStream &err);
// Removes every setting but the kept keys: 0 when the store took the change, 10 after printing
// "ERROR: " and the reason on err when it did not.
int flushSettings(QTextStream &err);
void printUsage();

#endif
