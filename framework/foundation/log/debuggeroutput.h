#ifndef DEBUGGEROUTPUT_H
#define DEBUGGEROUTPUT_H

#include <QString>

// Hands one finished log line to an attached debugger. Only Windows has such a channel for
// plain text; elsewhere the line is dropped here and reaches standard error and the log file.
void writeDebuggerOutput(const QString &line);

#endif
