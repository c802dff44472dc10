#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QString>
#include <QtGlobal>

// Qt's message handler for the whole process: turns Qt's own messages into lines of GLogServer.
// A fatal message ends the process here, after its line is written.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

#endif
