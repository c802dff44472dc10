#include "settingstext.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool isPlainKeyChar(uint ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-'
            || ch == '.';
}

// A key as the store writes it: a slash becomes a backslash, every character but letters,
// digits and "_-." a percent escape.
void appendKey(const QString &key, QByteArray &out)
{
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if (isPlainKeyChar(ch)) {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hexDigits[ch / 16];
            out += hexDigits[ch % 16];
        } else {
            out += "%U";
            char code[4];
            for (int i = 3; i >= 0; --i) {
                code[i] = hexDigits[ch % 16];
                ch >>= 4;
            }
            out.append(code, 4);
        }
    }
}

std::optional<QString> readKey(const char *p, const char *end)
{
    QString key;
    if (p == end)
        return std::nullopt;
    while (p < end) {
        const char ch = *p++;
        if (ch == '\\') {
            key += QLatin1Char('/');
        } else if (ch == '%') {
            int digits = 2;
            if (p < end && *p == 'U') {
                digits = 4;
                ++p;
            }
            if (end - p < digits)
                return std::nullopt;
            uint value = 0;
            for (int i = 0; i < digits; ++i) {
                const int digit = hexValue(*p++);
                if (digit < 0)
                    return std::nullopt;
                value = value * 16 + uint(digit);
            }
            key += QChar(char16_t(value));
        } else if (isPlainKeyChar(uchar(ch))) {
            key += QLatin1Char(ch);
        } else {
            return std::nullopt;
        }
    }
    return key;
}

bool isBinaryForm(const QString &text)
{
    return text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
            || text.startsWith(QLatin1String("@DateTime("));
}

// A text value as the store writes it: control characters escaped, the text quoted when it
// holds a separator or starts or ends with a blank; in the binary forms every character past
// ASCII escaped too, elsewhere written as UTF-8.
void appendText(const QString &text, QByteArray &out)
{
    const bool binary = isBinaryForm(text);
    const qsizetype start = out.size();
    bool quoted = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    bool escapeNextIfDigit = false;
    const auto hexEscape = [&out](uint ch) {
        out += "\\x";
        out += QByteArray::number(ch, 16);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint ch = text.at(i).unicode();
        if (escapeNextIfDigit && isHexDigit(ch)) {
            hexEscape(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case ';':
        case ',':
        case '=':
            quoted = true;
            out += char(ch);
            break;
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (binary && ch >= 0x7F)) {
                hexEscape(ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(ch)) {
                // A surrogate without its pair has no UTF-8 form.
                hexEscape(ch);
                escapeNextIfDigit = true;
            } else {
                out += QString(QChar(char16_t(ch))).toUtf8();
            }
        }
    }
    if (quoted) {
        out.insert(start, '"');
        out += '"';
    }
}

QString streamed(const char *form, const QVariant &value, QDataStream::Version version)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1String(form) + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

QString variantText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            return QLatin1Char('@') + text;
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    case QMetaType::QDateTime:
        return streamed("@DateTime(", value, QDataStream::Qt_5_6);
    default:
        return streamed("@Variant(", value, QDataStream::Qt_4_0);
    }
}

bool isListValue(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QStringList
            || (value.metaType().id() == QMetaType::QVariantList && value.toList().size() != 1);
}

void appendValue(const QVariant &value, QByteArray &out)
{
    if (!isListValue(value)) {
        appendText(variantText(value), out);
        return;
    }
    const QVariantList list = value.toList();
    // An empty list is written as no value: the store's readers take that for an empty list.
    if (list.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendText(variantText(list.at(i)), out);
    }
}

std::optional<QStringList> numbers(const QString &text, qsizetype skip, int count)
{
    const QStringList parts = text.mid(skip, text.size() - skip - 1).split(QLatin1Char(' '));
    if (parts.size() != count)
        return std::nullopt;
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return parts;
}

std::optional<QVariant> unstreamed(const QString &text, qsizetype skip, QDataStream::Version version)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = skip; i < text.size() - 1; ++i) {
        if (text.at(i).unicode() > 0xFF)
            return std::nullopt;
        bytes += char(text.at(i).unicode());
    }
    QDataStream stream(bytes);
    stream.setVersion(version);
    QVariant value;
    stream >> value;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return value;
}

// The value a text stands for, as the store's reader takes it.
std::optional<QVariant> textValue(const QString &text)
{
    if (text.startsWith(QLatin1Char('@')) && text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray("))) {
            QByteArray bytes;
            for (qsizetype i = 11; i < text.size() - 1; ++i) {
                if (text.at(i).unicode() > 0xFF)
                    return std::nullopt;
                bytes += char(text.at(i).unicode());
            }
            return QVariant(bytes);
        }
        if (text.startsWith(QLatin1String("@String(")))
            return QVariant(text.mid(8, text.size() - 9));
        if (text.startsWith(QLatin1String("@Variant(")))
            return unstreamed(text, 9, QDataStream::Qt_4_0);
        if (text.startsWith(QLatin1String("@DateTime(")))
            return unstreamed(text, 10, QDataStream::Qt_5_6);
        if (text.startsWith(QLatin1String("@Rect("))) {
            const auto n = numbers(text, 6, 4);
            if (!n)
                return std::nullopt;
            return QVariant(QRect(n->at(0).toInt(), n->at(1).toInt(), n->at(2).toInt(), n->at(3).toInt()));
        }
        if (text.startsWith(QLatin1String("@Size("))) {
            const auto n = numbers(text, 6, 2);
            if (!n)
                return std::nullopt;
            return QVariant(QSize(n->at(0).toInt(), n->at(1).toInt()));
        }
        if (text.startsWith(QLatin1String("@Point("))) {
            const auto n = numbers(text, 7, 2);
            if (!n)
                return std::nullopt;
            return QVariant(QPoint(n->at(0).toInt(), n->at(1).toInt()));
        }
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
    }
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.mid(1));
    return QVariant(text);
}

std::optional<QVariant> listValue(const QStringList &texts)
{
    QStringList plain = texts;
    for (QString &text : plain) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() < 2 || text.at(1) != QLatin1Char('@')) {
            QVariantList list;
            for (const QString &each : texts) {
                const auto value = textValue(each);
                if (!value)
                    return std::nullopt;
                list.append(*value);
            }
            return QVariant(list);
        }
        text.remove(0, 1);
    }
    return QVariant(plain);
}

// The texts of a value: one, or several separated by commas. Quotes, escapes and blanks around
// unquoted parts as the store's reader takes them; nothing for what it would take differently
// from what was written (a comment mark, a quote left open, an unknown escape).
std::optional<QVariant> readValue(const char *p, const char *end)
{
    QStringList parts;
    QString current;
    bool isList = false;
    bool inQuotes = false;
    bool currentQuoted = false;
    qsizetype chopLimit = 0;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const auto chopBlanks = [&current, &chopLimit] {
        while (current.size() > chopLimit && (current.back() == QLatin1Char(' ') || current.back() == QLatin1Char('\t')))
            current.chop(1);
    };
    const auto skipBlanks = [&p, end] {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    };
    skipBlanks();
    while (p < end) {
        const char ch = *p;
        if (ch == '\\') {
            if (++p == end)
                return std::nullopt;
            const char code = *p++;
            static const char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                            {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool known = false;
            for (const auto &pair : codes) {
                if (code == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    known = true;
                    break;
                }
            }
            if (!known && (code == 'x' || (code >= '0' && code <= '7'))) {
                const bool hex = code == 'x';
                uint value = hex ? 0 : uint(code - '0');
                if (hex && (p == end || !isHexDigit(uchar(*p))))
                    return std::nullopt;
                while (p < end && (hex ? isHexDigit(uchar(*p)) : (*p >= '0' && *p <= '7'))) {
                    value = hex ? value * 16 + uint(hexValue(*p)) : value * 8 + uint(*p - '0');
                    ++p;
                }
                current += QChar(char16_t(value));
                known = true;
            }
            if (!known)
                return std::nullopt;
            chopLimit = current.size();
        } else if (ch == '"') {
            ++p;
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (ch == ',' && !inQuotes) {
            if (!currentQuoted)
                chopBlanks();
            isList = true;
            parts.append(current);
            current.clear();
            currentQuoted = false;
            chopLimit = 0;
            ++p;
            skipBlanks();
        } else if (ch == ';' && !inQuotes) {
            // The store's reader ends the value here: the rest is a comment to it.
            return std::nullopt;
        } else {
            // A separator inside quotes is text; the run takes it and goes on.
            const char *run = p++;
            while (p < end && *p != '\\' && *p != '"' && *p != ',' && *p != ';')
                ++p;
            current += utf8.decode(QByteArrayView(run, p - run));
            if (utf8.hasError())
                return std::nullopt;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (!currentQuoted)
        chopBlanks();
    if (!isList)
        return textValue(current);
    parts.append(current);
    return listValue(parts);
}

QString notWhole()
{
    return QCoreApplication::translate("GSettingsBase", "not every setting reached the file");
}

} // namespace

namespace SettingsText {

// A key without a group lives in the section [General]. What this makes, the store's own reader
// reads back to the same values.
QByteArray write(const Values &values)
{
    // The sections in order, the top level first, each with its keys in order.
    QMap<QString, QList<std::pair<QString, const QVariant *>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].append({key, &it.value()});
    }
    QByteArray out;
    bool first = true;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!first)
            out += '\n';
        first = false;
        out += '[';
        if (section.key().isEmpty()) {
            out += "General";
        } else {
            // A section of that name would read as the top level.
            if (section.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                out += '%';
            appendKey(section.key(), out);
        }
        out += "]\n";
        for (const auto &[key, value] : section.value()) {
            appendKey(key, out);
            out += '=';
            appendValue(*value, out);
            out += '\n';
        }
    }
    return out;
}

// Numbers and truth values come back as text, a list of one as its one text. A line of no known
// kind or a value that does not decode whole makes the text unreadable.
std::optional<Values> read(const QByteArray &text)
{
    Values values;
    QString section;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const char *line = p;
        p = lineEnd + 1;
        if (lineEnd == line)
            continue;
        if (std::memchr(line, '\r', size_t(lineEnd - line)))
            return std::nullopt;
        if (*line == '[') {
            if (lineEnd[-1] != ']' || lineEnd - line < 3)
                return std::nullopt;
            const char *name = line + 1;
            const char *nameEnd = lineEnd - 1;
            const QByteArray raw(name, nameEnd - name);
            if (raw.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else if (raw.startsWith('%') && raw.mid(1).compare("general", Qt::CaseInsensitive) == 0) {
                section = QString::fromLatin1(raw.mid(1)) + QLatin1Char('/');
            } else {
                const auto key = readKey(name, nameEnd);
                if (!key)
                    return std::nullopt;
                section = *key + QLatin1Char('/');
            }
            continue;
        }
        const char *equals = static_cast<const char *>(std::memchr(line, '=', size_t(lineEnd - line)));
        if (!equals)
            return std::nullopt;
        const auto key = readKey(line, equals);
        const auto value = readValue(equals + 1, lineEnd);
        if (!key || !value)
            return std::nullopt;
        const QString full = section + *key;
        if (values.contains(full))
            return std::nullopt;
        values.insert(full, *value);
    }
    return values;
}

QVariant asRead(const QVariant &value)
{
    QByteArray text;
    appendValue(value, text);
    return readValue(text.constData(), text.constData() + text.size()).value_or(QVariant());
}

// The rules, each for a way a file can fail to be what was written: a file cut inside a line is
// cut, however its keys read; it must read whole; every key must be there with its value; no
// other key may be there.
QString differences(const Values &values, const QByteArray &text)
{
    if (!text.isEmpty() && !text.endsWith('\n'))
        return notWhole();
    const std::optional<Values> onDisk = read(text);
    if (!onDisk)
        return notWhole();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto found = onDisk->constFind(it.key());
        if (found == onDisk->cend() || found.value() != asRead(it.value()))
            return notWhole();
    }
    for (auto it = onDisk->cbegin(); it != onDisk->cend(); ++it) {
        if (!values.contains(it.key()))
            return notWhole();
    }
    return QString();
}

} // namespace SettingsText
