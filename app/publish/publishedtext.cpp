/*
 * Writes template values as bytes into a fixed buffer, and gives scalars their text, truth and
 * escaped form. The print functions choose by the value's type, pass texts through the wanted
 * escape and append to a PieceOutput, which calls its Deliver callback when the buffer is full and
 * more bytes come. The last bytes stay held until the caller calls flush(); destroying the output
 * does not deliver them. A result of false means that the value's type is not handled.
 */
#include "publishedtext.h"

#include <QStringEncoder>

#include <algorithm>

namespace PublishedText {

// pieceSize must be at least 1: the copying loops advance only by the room the buffer has, and
// would not end without any.
PieceOutput::PieceOutput(qsizetype pieceSize, Deliver deliver)
    : m_buffer(new char[size_t(pieceSize)])
    , m_size(pieceSize)
    , m_deliver(std::move(deliver))
{
}

// Fills the buffer to the brim before handing it on. With 8 of 10 bytes used, 15 more go in as 2,
// 10 and 3: two full pieces are delivered and the last 3 bytes stay held.
void PieceOutput::appendAcross(const char *data, qsizetype size)
{
    while (size > 0) {
        if (m_used == m_size)
            flush();
        const qsizetype taken = std::min(size, m_size - m_used);
        std::memcpy(m_buffer.get() + m_used, data, size_t(taken));
        m_used += taken;
        data += taken;
        size -= taken;
    }
}

void PieceOutput::flush()
{
    if (m_used == 0)
        return;
    const qsizetype used = m_used;
    // Reset before the callback, so the buffer counts as empty even if that throws. The view
    // points into the buffer itself, so the receiver must use or copy the bytes before it returns;
    // later appends overwrite them.
    m_used = 0;
    m_deliver(QByteArrayView(m_buffer.get(), used));
}

void PieceOutput::minusEscaped(const char *text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (text[i] == '-')
            append("\\u002D", 6);
        else
            append(text + i, 1);
    }
}

void PieceOutput::utf8(const QString &text)
{
    // Most names and values are ASCII: taken as they are, without a converted copy.
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype ascii = 0;
    while (ascii < size && data[ascii].unicode() < 0x80)
        ++ascii;
    // Narrowing a UTF-16 unit to one byte is lossless only below 0x80, so a single unit beyond
    // that sends the whole text to the encoder.
    if (ascii == size) {
        for (qsizetype from = 0; from < size;) {
            if (m_used == m_size)
                flush();
            const qsizetype taken = std::min(size - from, m_size - m_used);
            char *to = m_buffer.get() + m_used;
            for (qsizetype j = 0; j < taken; ++j)
                to[j] = char(data[from + j].unicode());
            m_used += taken;
            from += taken;
        }
        return;
    }
    // toUtf8 would write a question mark for a lone surrogate.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    append(bytes.constData(), bytes.size());
}

namespace {

// The text the engine gives a scalar; false for what is no scalar.
bool textOf(const QVariant &value, QString &text)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        // No value prints as an empty text and still counts as handled.
        text.clear();
        return true;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        text = value.toString();
        return true;
    case QMetaType::Double:
        text = PublishedNumber::text(*static_cast<const double *>(value.constData()));
        return true;
    case QMetaType::QString:
        text = *static_cast<const QString *>(value.constData());
        return true;
    default:
        return false;
    }
}

// The engine's truth of a scalar: numbers above 0, texts that are not empty.
bool truth(const QVariant &value, bool &result)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        result = false;
        return true;
    case QMetaType::Bool:
        result = value.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        result = value.toLongLong() > 0;
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Read as unsigned, since a value of 2^63 or more would turn negative in a signed 64-bit
        // integer and be judged false.
        result = value.toULongLong() > 0;
        return true;
    case QMetaType::Double:
        // NaN compares false with everything, so it is judged false like 0 and the negative
        // numbers.
        result = value.toDouble() > 0;
        return true;
    case QMetaType::QString:
        result = !static_cast<const QString *>(value.constData())->isEmpty();
        return true;
    default:
        return false;
    }
}

QString escaped(const QString &text, Escape escape)
{
    switch (escape) {
    case Escape::Js:
        return escapeJs(text);
    case Escape::Html:
        return escapeHtml(text);
    case Escape::None:
        break;
    }
    return text;
}

} // namespace

// The scalar types whose text and truth are given here as the engine gives them: the engine
// prints a number or a truth value as QVariant's text does, and judges numbers true above 0 only.
bool isScalar(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    // print() and printTruth() have no case for this type and return false, so a caller must
    // convert the value to a double first.
    case QMetaType::Float: // published as the double of its shortest digits
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

bool isPlainList(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const auto &items = *static_cast<const QVariantList *>(value.constData());
        return std::all_of(items.cbegin(), items.cend(), [](const QVariant &item) {
            // printBitNames() gives the items to print(), which refuses a float, so one float
            // makes the list not plain. An empty list is plain, as all_of holds for no items.
            return isScalar(item) && item.typeId() != QMetaType::Float;
        });
    }
    default:
        return false;
    }
}

// Doubles, ints and uints are formatted straight into the buffer; other scalars become a text
// first, so a negative long long gets its minus escaped by escapeJs(). Numbers skip the HTML
// escape because their text has none of its characters. Nothing is written when the result is
// false.
bool print(PieceOutput &out, const QVariant &value, Escape escape)
{
    // Numbers are digits, a point, a sign and an exponent: escapejs changes only their minus signs.
    switch (value.typeId()) {
    case QMetaType::Double:
        out.number(*static_cast<const double *>(value.constData()), escape == Escape::Js);
        return true;
    case QMetaType::Int:
        out.integer(*static_cast<const int *>(value.constData()), escape == Escape::Js);
        return true;
    case QMetaType::UInt:
        out.integer(*static_cast<const uint *>(value.constData()), false);
        return true;
    case QMetaType::QString:
        out.utf8(escaped(*static_cast<const QString *>(value.constData()), escape));
        return true;
    default:
        break;
    }
    QString text;
    if (!textOf(value, text))
        return false;
    out.utf8(escaped(text, escape));
    return true;
}

bool printTruth(PieceOutput &out, const QVariant &value)
{
    bool result = false;
    if (!truth(value, result))
        return false;
    if (result)
        out.text("true");
    else
        out.text("false");
    return true;
}

bool printBitNames(PieceOutput &out, const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList) {
        const auto &names = *static_cast<const QStringList *>(value.constData());
        for (qsizetype i = 0; i < names.size(); ++i) {
            out.text("\"");
            out.utf8(escapeJs(names.at(i)));
            out.cstring(i + 1 < names.size() ? "\", " : "\"");
        }
        return true;
    }
    if (value.typeId() == QMetaType::UnknownType)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const auto &names = *static_cast<const QVariantList *>(value.constData());
    for (qsizetype i = 0; i < names.size(); ++i) {
        out.text("\"");
        // The opening quote and any earlier names are already written when this fails, so a caller
        // that needs all or nothing must ask isPlainList() first.
        if (!print(out, names.at(i), Escape::Js))
            return false;
        out.cstring(i + 1 < names.size() ? "\", " : "\"");
    }
    return true;
}

// The characters the engine's escapejs writes as \uXXXX, with upper-case hex digits: the
// control characters, the quotes, <, >, &, =, -, ;, the backslash and the two line separators.
QString escapeJs(const QString &text)
{
    const auto escaped = [](char16_t c) {
        switch (c) {
        case u'\\':
        case u'\'':
        case u'"':
        case u'>':
        case u'<':
        case u'&':
        case u'=':
        case u'-':
        case u';':
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return c < 32;
        }
    };
    qsizetype first = 0;
    while (first < text.size() && !escaped(text.at(first).unicode()))
        ++first;
    // A text with nothing to escape is returned as a shared copy, without new storage. Otherwise
    // the clean start is taken over in one go and the loop resumes at the first character to
    // escape.
    if (first == text.size())
        return text;
    QString result = text.left(first);
    result.reserve(text.size() + 16);
    static const char16_t hex[] = u"0123456789ABCDEF";
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!escaped(c)) {
            result.append(QChar(c));
            continue;
        }
        // One hex digit for each four bits, highest first: '-' is 0x002D, so the shifts give 0, 0,
        // 2 and D. The cast below works because QChar is a single 16-bit unit like char16_t.
        const char16_t code[] = {u'\\', u'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
        result.append(reinterpret_cast<const QChar *>(code), 6);
    }
    return result;
}

// The engine's autoescape of a printed text, as for HTML.
QString escapeHtml(const QString &text)
{
    qsizetype first = 0;
    const auto special = [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
    };
    while (first < text.size() && !special(text.at(first)))
        ++first;
    if (first == text.size())
        return text;
    QString result = text.left(first);
    result.reserve(text.size() + 16);
    // Each source character is replaced once in a single pass, so the & of an entity just written
    // is not escaped again: < gives &lt; and not &amp;lt;.
    for (qsizetype i = first; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case u'&':
            result.append(QLatin1String("&amp;"));
            break;
        case u'<':
            result.append(QLatin1String("&lt;"));
            break;
        case u'>':
            result.append(QLatin1String("&gt;"));
            break;
        case u'"':
            result.append(QLatin1String("&quot;"));
            break;
        case u'\'':
            result.append(QLatin1String("&#39;"));
            break;
        default:
            result.append(text.at(i));
        }
    }
    return result;
}

// The engine's slugify: compatibility decomposition, then only ASCII letters, digits, "_", "-"
// and white space kept, trimmed, in lower case, each run of dashes and white space one dash.
QString slugify(const QString &text)
{
    // Splits é into e and a combining accent, which the filter below drops, so the plain letter
    // survives. "Café -- Été 2" ends as "cafe-ete-2".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || isSpace(c))
            kept.append(ch);
        else if (c >= u'A' && c <= u'Z')
            kept.append(QChar(c + (u'a' - u'A')));
    }
    // Trimmed after the filter, so a space laid bare by a dropped character goes too: "! a" gives
    // "a". Only white space is trimmed, so a leading dash stays, and a text with nothing kept
    // gives an empty slug.
    qsizetype from = 0;
    qsizetype to = kept.size();
    while (from < to && isSpace(kept.at(from).unicode()))
        ++from;
    while (to > from && isSpace(kept.at(to - 1).unicode()))
        --to;
    QString slug;
    slug.reserve(to - from);
    bool inRun = false;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = kept.at(i).unicode();
        // Dashes and white space share one run, whatever their mix: "a - b" gives "a-b". An
        // underscore ends a run like a letter does.
        if (c == u'-' || isSpace(c)) {
            if (!inRun)
                slug.append(QLatin1Char('-'));
            inRun = true;
        } else {
            slug.append(QChar(c));
            inRun = false;
        }
    }
    return slug;
}

} // namespace PublishedText
