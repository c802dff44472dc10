// Qt's messages into the log, each at the level its type stands for.
#include "logmessagehandler.h"

#include "glogstream.h"

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *facility = context.file ? context.file : context.category;
    int level = 0;
    switch (type) {
    case QtDebugMsg: level = GLogServer::Debug; break;
    case QtWarningMsg: level = GLogServer::Warn; break;
    case QtCriticalMsg: level = GLogServer::Crit; break;
    case QtFatalMsg: level = GLogServer::Fatal; break;
    case QtInfoMsg: level = GLogServer::Info; break;
    default: return;
    }
    GLogStream::create(facility, level) << message.toUtf8().constData();
}
