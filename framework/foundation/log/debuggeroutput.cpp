#include "debuggeroutput.h"

void writeDebuggerOutput(const QString &line)
{
    Q_UNUSED(line);
}
