// The debugger output of the log: only Windows has one, so a line is dropped here.
#include "debuggeroutput.h"

void writeDebuggerOutput(const QString &line)
{
    Q_UNUSED(line);
}
