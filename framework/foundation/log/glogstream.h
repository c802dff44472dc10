#ifndef GLOGSTREAM_H
#define GLOGSTREAM_H

#include "glogserver.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QTextStream>

// One log line under construction. Copies share one record; the line goes to GLogServer when
// the last copy goes away. A null stream (level or facility disabled, server gone) ignores
// everything written to it. A stream and its copies belong to one thread.
//
// A log site names its facility by a class or topic name, or by Q_FUNC_INFO, which the server
// shortens to class and function:
//     G_WARN("ChangeManager") << "pending notifications:" << count;
//     G_CRIT(Q_FUNC_INFO) << "connection to property " << name << " failed.";
class GLogStream
{
public:
    struct Stream
    {
        Stream(const char *category, int level);

        QTextStream writer;
        QString text;
        int references = 1;
        int level;
        const char *category;
        QString indentation;
        bool autoSpace = true;
        bool emitOnRelease = true;
    };

    GLogStream() = default;
    GLogStream(const GLogStream &other);
    GLogStream &operator=(const GLogStream &other);
    ~GLogStream();

    // A live stream when the level passes the process-wide mask (FATAL always does), the server
    // exists and it lets the facility have the level; a null stream otherwise.
    static GLogStream create(const char *category, int level);

    bool isNull() const { return !m_stream; }
    Stream *stream() const { return m_stream; }

    GLogStream &operator<<(const QString &value);
    GLogStream &operator<<(const char *value);
    GLogStream &operator<<(const QByteArray &value);
    GLogStream &operator<<(char value);
    GLogStream &operator<<(QChar value);
    GLogStream &operator<<(bool value);
    GLogStream &operator<<(int value);
    GLogStream &operator<<(unsigned int value);
    GLogStream &operator<<(long value);
    GLogStream &operator<<(unsigned long value);
    GLogStream &operator<<(long long value);
    GLogStream &operator<<(unsigned long long value);
    GLogStream &operator<<(float value);
    GLogStream &operator<<(double value);

    GLogStream &nospace();
    GLogStream &space();
    GLogStream &indent();
    GLogStream &unindent();
    GLogStream &newLine();

    // Writes one part of a value and, while auto-space is on, the blank after it. Used by the
    // value formatters.
    void writePart(const QString &part);
    void setAutoSpace(bool on);

private:
    explicit GLogStream(Stream *stream) : m_stream(stream) {}
    void release();
    void writeAutoSpace();

    Stream *m_stream = nullptr;
};

// The level macros test the process-wide mask before anything else, so the values of a disabled
// line are not even evaluated.
#define G_LOG(category, level)                                                                   \
    for (bool g_logPasses = GLogServer::passesGlobalMask(level); g_logPasses; g_logPasses = false) \
        GLogStream::create(category, level)

#define G_DEBG(category) G_LOG(category, GLogServer::Debug)
#define G_WARN(category) G_LOG(category, GLogServer::Warn)
#define G_CRIT(category) G_LOG(category, GLogServer::Crit)
#define G_FATAL(category) G_LOG(category, GLogServer::Fatal)
#define G_FUNC(category) G_LOG(category, GLogServer::Func)
#define G_INFO(category) G_LOG(category, GLogServer::Info)

// Composite values (lists, maps, geometry, dates, variants, events) come with every stream.
#include "glogformat.h"

#endif
