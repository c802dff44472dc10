// The stream a log line is put together in, written when its last copy goes.
#include "glogstream.h"
#include <QIODevice>

// Collects the parts of one log line in a shared, reference-counted record and hands the finished
// text to GLogServer when the last copy of the stream lets go. GLogStream::create decides once
// whether a line is wanted; a null stream then passes through every operator without effect. Each
// insertion writes its value through the record's writer and then, while auto-space is on, one
// blank. Spacing and indentation live in the record too, so a change through one copy shows in all
// of them. The count is a plain int, and the category is kept as a bare pointer that must stay
// valid until the line is written.
GLogStream::Stream::Stream(const char *category, int level)
    : level(level), category(category)
{
    writer.setString(&text, QIODevice::WriteOnly);
}

GLogStream::GLogStream(const GLogStream &other)
    : m_stream(other.m_stream)
{
    if (m_stream)
        ++m_stream->references;
}

GLogStream &GLogStream::operator=(const GLogStream &other)
{
    // The new record is taken and counted before the old one is released. On self-assignment a
    // count of 1 goes to 2 and back to 1; releasing first would delete the record about to be
    // kept.
    Stream *shared = other.m_stream;
    if (shared)
        ++shared->references;
    release();
    m_stream = shared;
    return *this;
}

GLogStream::~GLogStream()
{
    release();
}

void GLogStream::release()
{
    Stream *stream = m_stream;
    m_stream = nullptr;
    if (!stream)
        return;
    if (--stream->references > 0)
        return;
    // After the server went away at process exit the line is dropped.
    GLogServer *server = GLogServer::instance();
    if (server && stream->emitOnRelease) {
        // Flushing brings everything buffered in the writer into text before text is read.
        stream->writer.flush();
        server->log(stream->category, stream->level, stream->text);
    }
    // Reached by the last owner whether or not the line was logged.
    delete stream;
}

GLogStream GLogStream::create(const char *category, int level)
{
    // The mask comes first, so a masked level costs neither the server lookup nor an allocation.
    if (!GLogServer::passesGlobalMask(level))
        return GLogStream();
    GLogServer *server = GLogServer::instance();
    if (!server || !server->isEnabled(category, level))
        return GLogStream();
    // The record starts with a count of 1, which belongs to the stream returned here.
    return GLogStream(new Stream(category, level));
}

// Doesn't test for a null stream; callers do that first.
void GLogStream::writeAutoSpace()
{
    if (m_stream->autoSpace)
        m_stream->writer << ' ';
}

// Unlike the QString operator, adds no quotes around the text.
void GLogStream::writePart(const QString &part)
{
    if (!m_stream)
        return;
    m_stream->writer << part;
    writeAutoSpace();
}

void GLogStream::setAutoSpace(bool on)
{
    if (m_stream)
        m_stream->autoSpace = on;
}

GLogStream &GLogStream::operator<<(const QString &value)
{
    if (m_stream) {
        m_stream->writer << '"' << value << '"';
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(const char *value)
{
    if (m_stream) {
        // C strings go out unquoted, which suits labels and message text; a null pointer gives an
        // empty string.
        m_stream->writer << QString::fromUtf8(value);
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(const QByteArray &value)
{
    if (m_stream) {
        m_stream->writer << '"' << QString::fromUtf8(value) << '"';
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(char value)
{
    if (m_stream) {
        m_stream->writer << value;
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(QChar value)
{
    if (m_stream) {
        m_stream->writer << '\'' << value << '\'';
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(bool value)
{
    if (m_stream) {
        m_stream->writer << (value ? "true" : "false");
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(int value)
{
    if (m_stream) {
        m_stream->writer << value;
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(unsigned int value)
{
    if (m_stream) {
        m_stream->writer << value;
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(long value)
{
    // Forwards to the long long overload, which also writes the blank, so none is added here.
    return *this << static_cast<long long>(value);
}

GLogStream &GLogStream::operator<<(unsigned long value)
{
    return *this << static_cast<unsigned long long>(value);
}

GLogStream &GLogStream::operator<<(long long value)
{
    if (m_stream) {
        m_stream->writer << QString::number(value, 10);
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(unsigned long long value)
{
    if (m_stream) {
        m_stream->writer << QString::number(value, 10);
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(float value)
{
    if (m_stream) {
        m_stream->writer << value;
        writeAutoSpace();
    }
    return *this;
}

GLogStream &GLogStream::operator<<(double value)
{
    if (m_stream) {
        m_stream->writer << value;
        writeAutoSpace();
    }
    return *this;
}

// Affects only later values: the blank after the previous one is already written, so 1, nospace(),
// 2, 3 gives "1 23".
GLogStream &GLogStream::nospace()
{
    if (m_stream)
        m_stream->autoSpace = false;
    return *this;
}

GLogStream &GLogStream::space()
{
    if (m_stream) {
        m_stream->autoSpace = true;
        // Written at once, because the value before it may have gone out without a blank.
        m_stream->writer << ' ';
    }
    return *this;
}

GLogStream &GLogStream::indent()
{
    if (m_stream)
        m_stream->indentation += QStringLiteral("    ");
    return *this;
}

// Shows from the next newLine() on; with no indentation left, chop leaves the string empty.
GLogStream &GLogStream::unindent()
{
    if (m_stream)
        m_stream->indentation.chop(4);
    return *this;
}

GLogStream &GLogStream::newLine()
{
    if (m_stream) {
        // Auto-space stays off after the line break until space() or setAutoSpace(true) turns it
        // on again.
        m_stream->autoSpace = false;
        m_stream->writer << '\n' << m_stream->indentation;
    }
    return *this;
}
