#ifndef RENDERPROTOCOL_H
#define RENDERPROTOCOL_H

#include "pointmaptable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <optional>
#include <utility>

// What the editor and its rendering process say to each other over the renderer's standard
// input and output: frames of a kind, a length and a payload. Both ends are programs of the same
// build on the same machine, so numbers travel in the machine's own byte order.
namespace RenderProtocol {

enum class Frame : quint8 {
    // To the renderer, in this order: one Setup, one Globals, a Body per body, one End.
    Setup = 1,
    Globals, // the root of the template data without "bodies"
    Body,
    End,
    // From the renderer: Loaded or Failed once the template is loaded, then one of the others,
    // after the Parts of the published bytes where the render got that far.
    Loaded,
    Failed,   // the reason as UTF-8: the engine's error or the loader's refusal
    Part,     // the next published bytes, as the engine rendered them
    Rendered, // the render succeeded: the Parts before it are the published bytes
    OutOfMemory,
    OutOfStack,
    Exception, // what() of a C++ exception nothing else caught
};

constexpr qsizetype headerSize = 1 + 8;

// The most published bytes one Part carries: the answer goes over as it is rendered, and neither
// end holds more of it than this at a time on the way.
constexpr qsizetype partSize = 256 * 1024;

// The stack of the renderer's thread that runs the template engine, which recurses once per
// level of nesting while it parses and renders: the loader's bounds keep real templates far
// below what this holds.
constexpr uint stackSize = 32 * 1024 * 1024;

struct Setup
{
    QString exporterFolder;
    QString templateName;
    QStringList pluginPaths; // searched in this order, after the exporter's folder
    // The editor's compiled translations in use, in the order it installs them (Qt's own, the
    // framework's, the application's): the renderer's messages read as the editor's.
    QList<QByteArray> translations;
};

QByteArray encodeSetup(const Setup &setup);
std::optional<Setup> decodeSetup(const QByteArray &payload);

// The header of a frame whose payload follows: a large payload is then sent as it is.
QByteArray frameHeader(Frame kind, quint64 length);
// The kind and payload length of the headerSize bytes at header; false for bytes that are no
// frame's header.
bool decodeHeader(const char *header, Frame &kind, quint64 &length);
void appendFrame(QByteArray &out, Frame kind, QByteArrayView payload = {});

// The renderer's answer when the engine's stack ran out: it names the size the stack has.
QByteArray outOfStackFrame(quint64 stackBytes);
// The stack size an OutOfStack payload names, or 0 where it names none.
quint64 stackOfFrame(const QByteArray &payload);

// A reason of the renderer as the program shows it: the engine adds the place of every tag
// around an error, which for a template nested thousands of levels deep fills a message box many
// times over; the innermost place says where the error is. Cut to a length a person reads.
QString readableReason(QString text);

// The first length code units of text at most, where a character outside the basic plane (two
// code units) goes whole or not at all: what a cut of a text for a person keeps.
QString headOf(const QString &text, qsizetype length);

// Cuts frames out of bytes as they arrive, however they are split: each frame's start, then its
// payload in the pieces the bytes bring, so that a caller keeps of a payload only what it needs.
// The one reading of the frames, in the renderer and in the program.
class FrameDecoder
{
public:
    struct Piece
    {
        enum class What {
            None,      // the bytes are taken up; a part of a header is kept for the next ones
            Start,     // a frame begins: its kind and its payload's length
            Payload,   // the next bytes of the frame's payload
            Malformed, // the bytes are no frame's header: nothing after them is a frame
        };
        What what = What::None;
        Frame kind = Frame::Failed;
        quint64 length = 0;     // Start: the length of the whole payload
        QByteArrayView payload; // Payload: a part of bytes, valid as long as they are
        bool ends = false;      // Start, Payload: the frame is whole with this piece
    };

    // The next piece of bytes, taken from their front. Once the bytes were no frame, Malformed
    // for good, and nothing is taken.
    Piece next(QByteArrayView &bytes);
    bool malformed() const { return m_malformed; }
    // Whether a frame has begun and not ended: a part of its header or of its payload arrived.
    bool midFrame() const { return m_headerHave > 0 || m_left > 0; }

private:
    char m_header[headerSize] = {};
    qsizetype m_headerHave = 0;
    Frame m_kind = Frame::Failed;
    quint64 m_left = 0; // of the current frame's payload
    bool m_malformed = false;
};

// Whole frames out of bytes as they arrive, for a reader that takes frames one at a time.
class FrameReader
{
public:
    // Keeps the frames until they are taken, and none once the bytes are no frame.
    void append(QByteArrayView bytes);
    // Takes the next whole frame; false while it has not arrived, and for good once the bytes
    // are no frame.
    bool next(Frame &kind, QByteArray &payload);
    bool malformed() const { return m_decoder.malformed(); }
    // Bytes received and not yet taken as a frame.
    qsizetype pending() const { return m_pending; }

private:
    FrameDecoder m_decoder;
    Frame m_kind = Frame::Failed;
    QByteArray m_payload; // of the frame that has begun
    std::deque<std::pair<Frame, QByteArray>> m_whole;
    qsizetype m_pending = 0;
};

// The template data in a form that reads back as the same values of the same types: maps and
// lists by their entries, numbers, booleans and texts by their bits, anything else as Qt streams
// it. False when a value cannot be passed on.
bool appendValue(QByteArray &out, const QVariant &value);

// Reads values back. Point maps ({"x": double, "y": double}) met again, bit for bit the same,
// share one map, as they do where the data is built, and the keys of maps share their text.
class ValueReader
{
public:
    // False for bytes that hold no whole value.
    bool read(QByteArrayView bytes, QVariant &value);

private:
    struct Cursor;
    bool readValue(Cursor &cursor, QVariant &value, int depth);
    bool readKey(Cursor &cursor, QString &key);

    PointMapTable m_points;
    QList<QString> m_keys;
};

} // namespace RenderProtocol

#endif
