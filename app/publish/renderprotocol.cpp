/*
 * Turns what the program and its renderer say to each other into bytes and back: frames of a kind
 * byte, a 64-bit length and a payload, and template values as tagged binary. Going out,
 * appendValue walks a QVariant through a Writer. Coming in, FrameDecoder cuts a byte stream into
 * pieces, FrameReader joins these into whole frames, and ValueReader rebuilds the variants.
 * Numbers are copied as they lie in memory, so both ends must share a byte order. FrameDecoder
 * keeps a half-read header between calls, and ValueReader keeps its keys, so that repeated ones
 * share their text. The reasons shown to a user are shortened here too.
 */
#include "renderprotocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace RenderProtocol {

namespace {

// Fixed rather than left to Qt's default, so that the writing and the reading stream agree on the
// format.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;

// Far more than a person reads in a message box.
constexpr qsizetype maximumReasonLength = 1000;

// More than the renderer's address space can hold.
constexpr quint64 maximumPayload = quint64(8) << 30;

// Deeper than any template data; a bound so that bytes that are no data cannot recurse far.
constexpr int maximumDepth = 256;

// Map keys are parameter names and the fixed keys of the template data: few, met again in every
// body. Texts past this many distinct keys get a copy of their own.
constexpr qsizetype maximumSharedKeys = 512;

// The length that stands for a null text, which a template can tell from an empty one.
constexpr quint32 nullString = 0xffffffff;

// The byte ahead of each value. Its numbers are the format itself, from Invalid as 0 to Streamed
// as 12, so a tag added or moved must change at both ends together. A bool is its tag alone, and a
// point is two doubles without key names.
enum class Tag : quint8 {
    Invalid,
    False,
    True,
    Int,
    UInt,
    LongLong,
    ULongLong,
    Double,
    String,
    List,
    Map,
    Point,
    Streamed, // as QDataStream writes the QVariant
};

// Copies the memory of value, so T must be trivially copyable.
template<typename T>
void appendRaw(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(value));
}

// Appends to a byte array that grows by doubling, without the checks of each small append.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out), m_used(out.size()) {}
    // Cuts off the spare room. Until then the array is longer than what was written, so it must
    // not be read while a Writer is alive.
    ~Writer() { m_out.resize(m_used); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void raw(const void *data, size_t size)
    {
        // Doubles, or takes what is needed plus 4096 if that is more. An empty array given 1 byte
        // grows to 4097; with 4000 used, 10000 more bytes make it 18096 rather than 8194.
        if (m_used + qsizetype(size) > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_used + qsizetype(size) + 4096));
        std::memcpy(m_out.data() + m_used, data, size);
        m_used += qsizetype(size);
    }
    template<typename T>
    void put(const T &value)
    {
        raw(&value, sizeof(value));
    }
    void tag(Tag tag) { put(quint8(tag)); }
    // The length counts UTF-16 units, not bytes: "ab" takes 4 bytes of length and 4 of text. An
    // empty text is a length of 0, a null one the marker alone.
    void string(const QString &text)
    {
        if (text.isNull()) {
            put(nullString);
            return;
        }
        put(quint32(text.size()));
        raw(text.constData(), size_t(text.size()) * sizeof(QChar));
    }

private:
    QByteArray &m_out;
    qsizetype m_used;
};

// Most point maps share PointMapTable's keys, which match without a comparison.
bool isKey(const QString &key, const QString &wanted)
{
    return key.constData() == wanted.constData() || key == wanted;
}

// The map is sorted, so the test relies on xKey coming before yKey. Both values must be exactly
// double: a map with an int coordinate is written as an ordinary map and so keeps its type.
bool isPointMap(const QVariantMap &map)
{
    if (map.size() != 2)
        return false;
    const auto x = map.constBegin();
    const auto y = std::next(x);
    return isKey(x.key(), PointMapTable::xKey()) && isKey(y.key(), PointMapTable::yKey())
           && x.value().typeId() == QMetaType::Double && y.value().typeId() == QMetaType::Double;
}

// Goes through a buffer of its own, because the length stands ahead of the bytes and a value that
// fails to stream must leave nothing in out.
bool writeStreamed(Writer &out, const QVariant &value)
{
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    stream << value;
    if (stream.status() != QDataStream::Ok)
        return false;
    out.tag(Tag::Streamed);
    out.put(quint32(streamed.size()));
    out.raw(streamed.constData(), size_t(streamed.size()));
    return true;
}

// Fails only where a value, at whatever depth, cannot be streamed. The containers around it are
// then already partly written, so the output is of no use after false.
bool writeValue(Writer &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        out.tag(Tag::Invalid);
        return true;
    case QMetaType::Bool:
        out.tag(value.toBool() ? Tag::True : Tag::False);
        return true;
    case QMetaType::Int:
        out.tag(Tag::Int);
        out.put(qint32(value.toInt()));
        return true;
    case QMetaType::UInt:
        out.tag(Tag::UInt);
        out.put(quint32(value.toUInt()));
        return true;
    case QMetaType::LongLong:
        out.tag(Tag::LongLong);
        out.put(qint64(value.toLongLong()));
        return true;
    case QMetaType::ULongLong:
        out.tag(Tag::ULongLong);
        out.put(quint64(value.toULongLong()));
        return true;
    case QMetaType::Double:
        out.tag(Tag::Double);
        // The type was just matched, so the stored double is read in place, without a conversion.
        out.put(*static_cast<const double *>(value.constData()));
        return true;
    case QMetaType::QString:
        out.tag(Tag::String);
        out.string(*static_cast<const QString *>(value.constData()));
        return true;
    case QMetaType::QVariantList: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        out.tag(Tag::List);
        out.put(quint32(list.size()));
        for (const QVariant &item : list) {
            if (!writeValue(out, item))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        if (isPointMap(map)) {
            out.tag(Tag::Point);
            // first is x and last is y, by the key order isPointMap has checked. The reader puts
            // the keys back.
            out.put(*static_cast<const double *>(map.first().constData()));
            out.put(*static_cast<const double *>(map.last().constData()));
            return true;
        }
        out.tag(Tag::Map);
        out.put(quint32(map.size()));
        // Goes in key order, which the reader uses to insert each entry at the end.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            out.string(it.key());
            if (!writeValue(out, it.value()))
                return false;
        }
        return true;
    }
    default:
        return writeStreamed(out, value);
    }
}

} // namespace

namespace {

// Whether text[at, end) is one place ", line <number>, <name>", the name without commas.
bool isPlace(const QString &text, qsizetype at, qsizetype end, QLatin1String mark)
{
    qsizetype i = at + mark.size();
    const qsizetype digits = i;
    while (i < end && text.at(i).isDigit())
        ++i;
    // At least one digit must have been found, and the length check keeps both character reads
    // before end.
    if (i == digits || end - i < 2 || text.at(i) != u',' || text.at(i + 1) != u' ')
        return false;
    // An empty name passes. A comma in it does not, which ends the caller's run of places.
    for (i += 2; i < end; ++i) {
        if (text.at(i) == u',')
            return false;
    }
    return true;
}

} // namespace

QString readableReason(QString text)
{
    // The run of places that ends the text, walked from its end, so that the text is read once.
    const QLatin1String mark(", line ");
    qsizetype end = text.size();
    qsizetype firstPlaceEnd = -1;
    int places = 0;
    // Stops at 0, since a start of -1 would make lastIndexOf search from the last character again.
    while (end > 0) {
        const qsizetype at = text.lastIndexOf(mark, end - 1);
        if (at < 0 || !isPlace(text, at, end, mark))
            break;
        firstPlaceEnd = end;
        end = at;
        ++places;
    }
    // With a single place firstPlaceEnd is the end of the text, so there is nothing to cut.
    if (places > 1)
        text.truncate(firstPlaceEnd);
    // 999 units and the ellipsis keep the result within 1000.
    if (text.size() > maximumReasonLength)
        text = headOf(text, maximumReasonLength - 1) + QChar(0x2026);
    return text;
}

// Never splits a surrogate pair: if the fifth unit is a high surrogate, a length of 5 gives 4
// units. A negative length gives an empty text.
QString headOf(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype kept = std::max<qsizetype>(length, 0);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept);
}

QByteArray encodeSetup(const Setup &setup)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    // decodeSetup reads the fields in this same order; a change here needs the same change there.
    stream << setup.exporterFolder << setup.templateName << setup.pluginPaths << setup.translations;
    return payload;
}

std::optional<Setup> decodeSetup(const QByteArray &payload)
{
    QDataStream stream(payload);
    stream.setVersion(streamVersion);
    Setup setup;
    stream >> setup.exporterFolder >> setup.templateName >> setup.pluginPaths >> setup.translations;
    // Bytes left over mean another layout, so they are refused like a short payload.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return setup;
}

// One byte of kind and eight of length, which must add up to the headerSize that FrameDecoder
// collects. A payload of 300 bytes has the length bytes 2C 01 and six zeros on a little-endian
// machine.
QByteArray frameHeader(Frame kind, quint64 length)
{
    QByteArray header;
    header.append(char(kind));
    appendRaw(header, length);
    return header;
}

bool decodeHeader(const char *header, Frame &kind, quint64 &length)
{
    const quint8 code = quint8(header[0]);
    // Copied, because the length starts at an odd offset and may not be aligned.
    std::memcpy(&length, header + 1, sizeof(length));
    // Relies on Setup and Exception being the lowest and highest kinds. On failure kind is
    // untouched, but length already holds what was read.
    if (code < quint8(Frame::Setup) || code > quint8(Frame::Exception) || length > maximumPayload)
        return false;
    kind = Frame(code);
    return true;
}

void appendFrame(QByteArray &out, Frame kind, QByteArrayView payload)
{
    out.append(frameHeader(kind, quint64(payload.size())));
    out.append(payload.data(), payload.size());
}

QByteArray outOfStackFrame(quint64 stackBytes)
{
    QByteArray frame = frameHeader(Frame::OutOfStack, sizeof(stackBytes));
    appendRaw(frame, stackBytes);
    return frame;
}

quint64 stackOfFrame(const QByteArray &payload)
{
    quint64 stackBytes = 0;
    // Any other size gives 0, which RenderProcess takes as no figure and shows the stack size it
    // asked for.
    if (payload.size() != qsizetype(sizeof(stackBytes)))
        return 0;
    std::memcpy(&stackBytes, payload.constData(), sizeof(stackBytes));
    return stackBytes;
}

// Takes one piece off the front of bytes, so a caller repeats it until bytes is empty. For a
// payload of 5 whose first 12 bytes arrive together, it gives Start with length 5, then Payload
// with 3 bytes, and on a later call Payload with 2 and ends set.
FrameDecoder::Piece FrameDecoder::next(QByteArrayView &bytes)
{
    Piece piece;
    // Lasting, because without a valid length the start of the next frame cannot be found.
    if (m_malformed) {
        piece.what = Piece::What::Malformed;
        return piece;
    }
    // No payload is due, so the bytes belong to a header, which may arrive split over several
    // calls.
    if (m_left == 0) {
        const qsizetype step = std::min(headerSize - m_headerHave, bytes.size());
        std::memcpy(m_header + m_headerHave, bytes.data(), size_t(step));
        m_headerHave += step;
        bytes = bytes.sliced(step);
        if (m_headerHave < headerSize)
            return piece;
        m_headerHave = 0;
        if (!decodeHeader(m_header, m_kind, m_left)) {
            // decodeHeader has stored the refused length here; it must not count as payload still
            // due.
            m_left = 0;
            m_malformed = true;
            piece.what = Piece::What::Malformed;
            return piece;
        }
        piece.what = Piece::What::Start;
        piece.kind = m_kind;
        piece.length = m_left;
        // An empty payload gets no Payload piece, so its Start must also end the frame.
        piece.ends = m_left == 0;
        return piece;
    }
    if (bytes.isEmpty())
        return piece;
    // Compared as 64-bit values; the result is at most bytes.size(), so it fits the cast back.
    const qsizetype taken = qsizetype(std::min<quint64>(m_left, quint64(bytes.size())));
    piece.what = Piece::What::Payload;
    piece.kind = m_kind;
    // A view into the caller's bytes, valid only as long as those are.
    piece.payload = bytes.first(taken);
    bytes = bytes.sliced(taken);
    m_left -= quint64(taken);
    piece.ends = m_left == 0;
    return piece;
}

void FrameReader::append(QByteArrayView bytes)
{
    // Bytes that are no frame stay so; what follows them is not kept.
    while (!bytes.isEmpty() && !m_decoder.malformed()) {
        const qsizetype before = bytes.size();
        const FrameDecoder::Piece piece = m_decoder.next(bytes);
        // Counts all bytes consumed, headers and unfinished frames included, until next hands the
        // frame out.
        m_pending += before - bytes.size();
        switch (piece.what) {
        case FrameDecoder::Piece::What::Start:
            m_kind = piece.kind;
            // The renderer is told how long a payload is by the program: it may hold it whole.
            m_payload.reserve(qsizetype(std::min<quint64>(piece.length, partSize * 64)));
            break;
        case FrameDecoder::Piece::What::Payload:
            m_payload.append(piece.payload.data(), piece.payload.size());
            break;
        case FrameDecoder::Piece::What::None:
        case FrameDecoder::Piece::What::Malformed:
            break;
        }
        if (piece.ends)
            m_whole.emplace_back(m_kind, std::exchange(m_payload, QByteArray()));
    }
}

bool FrameReader::next(Frame &kind, QByteArray &payload)
{
    if (m_whole.empty())
        return false;
    kind = m_whole.front().first;
    payload = std::move(m_whole.front().second);
    m_whole.pop_front();
    // Gives back what append counted, 14 for a payload of 5. The size is read from payload, as the
    // queued array has been moved from.
    m_pending -= headerSize + payload.size();
    return true;
}

// Adds after what out already holds. The writer trims out as it goes out of scope, on failure too.
bool appendValue(QByteArray &out, const QVariant &value)
{
    Writer writer(out);
    return writeValue(writer, value);
}

// A position in borrowed bytes. take moves only on success, while takeString may already have
// passed the length when it fails.
struct ValueReader::Cursor
{
    const char *at;
    const char *end;

    // Takes 64 bits so that a 32-bit length times two cannot wrap round and pass.
    bool has(quint64 bytes) const { return quint64(end - at) >= bytes; }

    template<typename T>
    bool take(T &value)
    {
        if (!has(sizeof(T)))
            return false;
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return true;
    }

    bool takeString(QString &text)
    {
        quint32 length = 0;
        if (!take(length))
            return false;
        if (length == nullString) {
            text = QString();
            return true;
        }
        // Checked before the text is allocated, so a false length costs no memory.
        if (!has(quint64(length) * sizeof(QChar)))
            return false;
        text = QString(qsizetype(length), Qt::Uninitialized);
        std::memcpy(text.data(), at, size_t(length) * sizeof(QChar));
        at += qsizetype(length) * qsizetype(sizeof(QChar));
        return true;
    }
};

namespace {

// Stored is the fixed width in the bytes, Held the type the QVariant is to report.
template<typename Stored, typename Held, typename Cursor>
bool readNumber(Cursor &cursor, QVariant &value)
{
    Stored number = 0;
    if (!cursor.take(number))
        return false;
    value = QVariant(Held(number));
    return true;
}

} // namespace

bool ValueReader::read(QByteArrayView bytes, QVariant &value)
{
    Cursor cursor{bytes.data(), bytes.data() + bytes.size()};
    // Bytes left after the value make it a failure, although value may have been set by then.
    return readValue(cursor, value, 0) && cursor.at == cursor.end;
}

// Compares the raw bytes with the keys seen before, so a repeated key shares its text and needs no
// allocation. The search is linear, which the bound on the list keeps short.
bool ValueReader::readKey(Cursor &cursor, QString &key)
{
    quint32 length = 0;
    if (!cursor.take(length))
        return false;
    if (length == nullString) {
        key = QString();
        return true;
    }
    if (!cursor.has(quint64(length) * sizeof(QChar)))
        return false;
    const size_t bytes = size_t(length) * sizeof(QChar);
    for (const QString &known : std::as_const(m_keys)) {
        if (known.size() == qsizetype(length) && std::memcmp(known.constData(), cursor.at, bytes) == 0) {
            key = known;
            cursor.at += bytes;
            return true;
        }
    }
    // Steps back over the length, since takeString reads it again.
    cursor.at -= sizeof(length);
    if (!cursor.takeString(key))
        return false;
    if (m_keys.size() < maximumSharedKeys)
        m_keys.append(key);
    return true;
}

bool ValueReader::readValue(Cursor &cursor, QVariant &value, int depth)
{
    // The outermost value has depth 0, so one nested 256 levels down is still read and the next is
    // not.
    if (depth > maximumDepth)
        return false;
    quint8 code = 0;
    if (!cursor.take(code))
        return false;
    switch (Tag(code)) {
    case Tag::Invalid:
        value = QVariant();
        return true;
    case Tag::False:
    case Tag::True:
        value = QVariant(Tag(code) == Tag::True);
        return true;
    case Tag::Int:
        return readNumber<qint32, int>(cursor, value);
    case Tag::UInt:
        return readNumber<quint32, uint>(cursor, value);
    case Tag::LongLong:
        return readNumber<qint64, qlonglong>(cursor, value);
    case Tag::ULongLong:
        return readNumber<quint64, qulonglong>(cursor, value);
    case Tag::Double:
        return readNumber<double, double>(cursor, value);
    case Tag::String: {
        QString text;
        return cursor.takeString(text) && (value = QVariant(std::move(text)), true);
    }
    case Tag::Point: {
        double x = 0;
        double y = 0;
        if (!cursor.take(x) || !cursor.take(y))
            return false;
        value = m_points.map(QPointF(x, y));
        return true;
    }
    case Tag::List: {
        quint32 count = 0;
        // Every entry takes at least its tag.
        if (!cursor.take(count) || !cursor.has(count))
            return false;
        QVariantList list;
        // The check above bounds this: a count of 5 with 3 bytes left is refused before any room
        // is reserved.
        list.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!readValue(cursor, item, depth + 1))
                return false;
            list.append(std::move(item));
        }
        value = QVariant(std::move(list));
        return true;
    }
    case Tag::Map: {
        quint32 count = 0;
        if (!cursor.take(count) || !cursor.has(count))
            return false;
        // The entries come in the map's own order, so each goes in at the end.
        std::map<QString, QVariant> entries;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant item;
            if (!readKey(cursor, key) || !readValue(cursor, item, depth + 1))
                return false;
            // The hint makes each insertion cheap for sorted keys; keys out of order still end up
            // in the right place.
            entries.emplace_hint(entries.end(), std::move(key), std::move(item));
        }
        // A repeated key is not inserted twice: two entries named "a" leave one where the count
        // says 2, and the map is refused.
        if (entries.size() != count)
            return false;
        value = QVariant(QVariantMap(std::move(entries)));
        return true;
    }
    case Tag::Streamed: {
        quint32 length = 0;
        if (!cursor.take(length) || !cursor.has(length))
            return false;
        // Reads the bytes in place without a copy, so they must stay put until the stream is done.
        QDataStream stream(QByteArray::fromRawData(cursor.at, qsizetype(length)));
        stream.setVersion(streamVersion);
        stream >> value;
        cursor.at += length;
        // The stream must use up exactly its length, or the value is refused.
        return stream.status() == QDataStream::Ok && stream.atEnd();
    }
    }
    // Reached by a code that is no tag, such as 13.
    return false;
}

} // namespace RenderProtocol
