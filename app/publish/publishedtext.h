#ifndef PUBLISHEDTEXT_H
#define PUBLISHEDTEXT_H

#include "publishednumber.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <charconv>
#include <cstring>
#include <functional>
#include <memory>

// How the template engine prints, escapes and judges the values the built-in templates reach,
// for the writers that stand in for it (BuiltInWriter): the engine rendering the shipped
// templates is the reference these are held to.
namespace PublishedText {

// The engine's filters.
QString escapeJs(const QString &text);
QString escapeHtml(const QString &text);
QString slugify(const QString &text);

enum class Escape { None, Js, Html };

// The published bytes as they are made, handed on in pieces of at most pieceSize bytes however
// long a body or a text is: the writer's own buffer, filled without the checks of a growing
// array and never held larger than one piece.
class PieceOutput
{
public:
    using Deliver = std::function<void(QByteArrayView piece)>;

    PieceOutput(qsizetype pieceSize, Deliver deliver);
    PieceOutput(const PieceOutput &) = delete;
    PieceOutput &operator=(const PieceOutput &) = delete;

    template<qsizetype N>
    void text(const char (&literal)[N])
    {
        append(literal, N - 1);
    }
    void cstring(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(const char *data, qsizetype size)
    {
        if (size <= m_size - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size_t(size));
            m_used += size;
            return;
        }
        appendAcross(data, size);
    }
    // escapeMinus: as escapejs writes the number's text.
    void number(double value, bool escapeMinus = false)
    {
        char buffer[PublishedNumber::maxLength];
        const int length = PublishedNumber::format(value, buffer);
        if (escapeMinus)
            minusEscaped(buffer, length);
        else
            append(buffer, length);
    }
    template<typename Integer>
    void integer(Integer value, bool escapeMinus = false)
    {
        char buffer[24];
        const int length = int(std::to_chars(buffer, buffer + sizeof(buffer), value).ptr - buffer);
        if (escapeMinus)
            minusEscaped(buffer, length);
        else
            append(buffer, length);
    }
    // As the engine's text stream encodes: a lone surrogate becomes U+FFFD.
    void utf8(const QString &text);
    // Hands on what is held.
    void flush();

private:
    void appendAcross(const char *data, qsizetype size);
    void minusEscaped(const char *text, int length);

    std::unique_ptr<char[]> m_buffer;
    qsizetype m_size;
    qsizetype m_used = 0;
    Deliver m_deliver;
};

// Whether the engine prints and judges the value as the functions below do: no value, a truth
// value, a number or a text; for a walked list, a list of those (no single-precision number).
bool isScalar(const QVariant &value);
bool isPlainList(const QVariant &value);

// The engine's text of a scalar, through escape. False for what is no scalar.
bool print(PieceOutput &out, const QVariant &value, Escape escape);
// "true" or "false" as {% if value %} judges: numbers above 0, texts that are not empty.
bool printTruth(PieceOutput &out, const QVariant &value);
// "a", "b" of the texts of a bit field's names, through escapejs.
bool printBitNames(PieceOutput &out, const QVariant &value);

} // namespace PublishedText

#endif
