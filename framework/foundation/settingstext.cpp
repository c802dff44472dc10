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

#include <array>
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
// digits and "_-." a percent escape. A backslash would take the '=' after it, so a slash at the
// end is written as its code.
void appendKey(const QString &key, QByteArray &out)
{
    for (qsizetype i = 0; i < key.size(); ++i) {
        uint ch = key.at(i).unicode();
        if (ch == '/' && i + 1 < key.size()) {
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

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The characters that the line reader looks at.
bool isSpecial(char ch)
{
    static const auto table = [] {
        std::array<bool, 256> special{};
        for (const char each : {'\n', '\r', '"', ';', '=', '\\'})
            special[uchar(each)] = true;
        return special;
    }();
    return table[uchar(ch)];
}

struct LogicalLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    // Where the first '=' outside quotes is, or -1.
    qsizetype equals = -1;
};

// The format's line reader: blanks, line breaks and ';' comment lines before a line are skipped; a
// line ends at a line break or a ';' outside quotes; a backslash takes the next character (an
// escaped line break, CR LF or LF CR, continues the line), and a line break inside quotes does too.
bool nextLine(QByteArrayView data, qsizetype &pos, LogicalLine &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype start = pos;
    while (start < size && isBlank(data.at(start)))
        ++start;
    qsizetype i = start;
    while (i < size) {
        while (i < size && !isSpecial(data.at(i)))
            ++i;
        if (i == size)
            break;
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isBlank(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

// A key or section name as the reader takes it: UTF-8, a backslash for a slash, "%XX" and
// "%UXXXX" for a character; a '%' that starts no such code stands for itself.
QString unescapedKey(QByteArrayView bytes)
{
    const QString decoded = QString::fromUtf8(bytes);
    const qsizetype size = decoded.size();
    QString key;
    key.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == QLatin1Char('\\')) {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            key += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

void chopBlanks(QString &text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
}

// The "(a b c)" arguments of a geometry form; a ')' inside ends an argument but keeps it.
QStringList formArguments(const QString &text, qsizetype open)
{
    QStringList arguments;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char(')')) {
            arguments.append(item);
        } else if (ch == QLatin1Char(' ')) {
            arguments.append(item);
            item.clear();
        } else {
            item.append(ch);
        }
    }
    return arguments;
}

// The value a text stands for, as the reader takes it; a form it cannot take whole stays text.
QVariant textValue(const QString &text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return QVariant(text);
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QVariant(QStringView(text).sliced(11).chopped(1).toLatin1());
        if (text.startsWith(QLatin1String("@String(")))
            return QVariant(QStringView(text).sliced(8).chopped(1).toString());
        if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = text.at(1) == QLatin1Char('D');
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = formArguments(text, 5);
            if (a.size() == 4)
                return QVariant(QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()));
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = formArguments(text, 5);
            if (a.size() == 2)
                return QVariant(QSize(a.at(0).toInt(), a.at(1).toInt()));
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = formArguments(text, 6);
            if (a.size() == 2)
                return QVariant(QPoint(a.at(0).toInt(), a.at(1).toInt()));
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.sliced(1));
    return QVariant(text);
}

QVariant listValue(const QStringList &texts)
{
    QStringList plain = texts;
    for (QString &text : plain) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() < 2 || text.at(1) != QLatin1Char('@')) {
            QVariantList list;
            list.reserve(texts.size());
            for (const QString &each : texts)
                list.append(textValue(each));
            return QVariant(list);
        }
        text.remove(0, 1);
    }
    return QVariant(plain);
}

// The value of a line, after its '=': one text or several separated by commas outside quotes.
// Blanks around an unquoted text go, C escapes ("\n", "\x41", "\101") stand for their character,
// an unknown escape for nothing; UTF-8 is decoded across the pieces between escapes, so a
// sequence cut by one reads as the reader reads it.
QVariant lineValue(QByteArrayView text)
{
    static const char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList parts;
    QString current;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    // Set where the text ends inside an escape: the blanks before it then stay.
    bool cutInEscape = false;
    while (i < size && !cutInEscape) {
        const char ch = text.at(i);
        if (ch == '\\') {
            if (++i >= size) {
                cutInEscape = true;
                break;
            }
            const char code = text.at(i++);
            bool known = false;
            for (const auto &pair : codes) {
                if (code == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    known = true;
                    break;
                }
            }
            const bool hex = code == 'x';
            if (!known && hex && i >= size) {
                cutInEscape = true;
                break;
            }
            if (!known && ((hex && isHexDigit(uchar(text.at(i)))) || (code >= '0' && code <= '7'))) {
                char16_t value = hex ? 0 : char16_t(code - '0');
                while (i < size && (hex ? isHexDigit(uchar(text.at(i))) : (text.at(i) >= '0' && text.at(i) <= '7'))) {
                    value = char16_t(hex ? (value << 4) + hexValue(text.at(i)) : (value << 3) + (text.at(i) - '0'));
                    ++i;
                }
                current += QChar(value);
                if (i >= size) {
                    cutInEscape = true;
                    break;
                }
            } else if (!known && (code == '\n' || code == '\r') && i < size) {
                const char next = text.at(i);
                if ((next == '\n' || next == '\r') && next != code)
                    ++i;
            }
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = current.size();
            }
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks(current, chopLimit);
            isList = true;
            parts.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && text.at(j) != '\\' && text.at(j) != '"' && text.at(j) != ',')
                ++j;
            current += utf8.decode(text.sliced(i, j - i));
            i = j;
        }
    }
    if (!cutInEscape && !quoted)
        chopBlanks(current, chopLimit);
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

namespace {

// Where a key goes: its section, the part before its first slash, with the slash ("" for a key
// without one, "/" for a key that starts with one), and the rest.
std::pair<QString, QString> splitKey(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QString(), key};
    return {key.left(slash + 1), key.mid(slash + 1)};
}

QByteArray sectionLine(const QString &section)
{
    if (section.isEmpty())
        return QByteArrayLiteral("[General]");
    QByteArray out = "[";
    const QString name = section.chopped(1);
    // A section of that name would read as the top level.
    if (name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        out += '%';
    appendKey(name, out);
    out += ']';
    return out;
}

bool sameStreamed(const QVariant &a, const QVariant &b)
{
    QByteArray first;
    QByteArray second;
    QDataStream one(&first, QIODevice::WriteOnly);
    QDataStream other(&second, QIODevice::WriteOnly);
    one << a;
    other << b;
    return one.status() == QDataStream::Ok && other.status() == QDataStream::Ok && first == second;
}

// Whether the line as it stands reads as the value, alone and ended before the next line, and
// makes no text it is in badly formed.
bool readsAs(const Line &line, const QString &key, const QVariant &value)
{
    const Contents alone = read(line.section + '\n' + line.text + "\n[%25]\n%25=\n");
    return alone.wellFormed && alone.values.size() == 2 && alone.values.contains(key) && same(alone.values.value(key), value)
            && alone.values.contains(QStringLiteral("%/%"));
}

} // namespace

// A key without a group lives in the section [General]. What this makes, the store's own reader
// reads back to the same values; a value that no line of this writer would give back as it is (a
// one-element list that another program wrote in binary form, a number of a binary form) keeps
// the line it was read from, at the end, under its own section line.
QByteArray write(const Values &values, const Lines &asTheyStand)
{
    QMap<QString, QList<std::pair<QString, const QVariant *>>> sections;
    QByteArray standing;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto line = asTheyStand.constFind(it.key());
        if (line != asTheyStand.cend() && !same(asRead(it.value()), it.value()) && readsAs(*line, it.key(), it.value())) {
            standing += '\n' + line->section + '\n' + line->text + '\n';
            continue;
        }
        const auto [section, key] = splitKey(it.key());
        sections[section].append({key, &it.value()});
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (section != sections.cbegin())
            out += '\n';
        out += sectionLine(section.key());
        out += '\n';
        for (const auto &[key, value] : section.value()) {
            appendKey(key, out);
            out += '=';
            appendValue(*value, out);
            out += '\n';
        }
    }
    return out + standing;
}

// As the store's reader: the lines are gathered by section, a
// section that comes twice taken as one; the sections are read in the order of their names, and
// a key read again takes the later value. A line without '=' holds nothing, and it or a section
// line without its ']' makes the text not well formed.
Contents read(const QByteArray &text)
{
    struct Section
    {
        QByteArray data;
        // Where each piece of data starts, with the section line above it.
        QList<std::pair<qsizetype, QByteArray>> lines;
    };
    QMap<QString, Section> sections;
    const QByteArrayView data(text);
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    bool wellFormed = true;
    QString current;
    QByteArray currentLine = "[General]";
    // The mark is skipped only where section lines are looked for: the lines before the first
    // section keep it, and their first line has it in its key.
    qsizetype currentStart = 0;
    LogicalLine line;
    const auto flush = [&](qsizetype end) {
        Section &section = sections[current];
        if (!section.data.isEmpty())
            section.data += '\n';
        section.lines.append({section.data.size(), currentLine});
        section.data += data.sliced(currentStart, end - currentStart);
    };
    while (nextLine(data, pos, line)) {
        if (data.at(line.start) != '[')
            continue;
        flush(line.start);
        const QByteArrayView whole = data.sliced(line.start, line.length);
        const qsizetype close = whole.indexOf(']');
        if (close < 0)
            wellFormed = false;
        QByteArray name = (close < 0 ? whole.sliced(1) : whole.sliced(1, close - 1)).toByteArray().trimmed();
        if (name.compare("general", Qt::CaseInsensitive) == 0) {
            current.clear();
        } else {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                current = QString::fromLatin1(name.mid(1));
            else
                current = unescapedKey(name);
            current += QLatin1Char('/');
        }
        currentLine = whole.toByteArray();
        currentStart = pos;
    }
    flush(line.start);

    Contents contents;
    contents.wellFormed = wellFormed;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        const QByteArrayView sectionData(section->data);
        qsizetype at = 0;
        while (nextLine(sectionData, at, line)) {
            if (line.equals < 0) {
                if (sectionData.at(line.start) != ';')
                    contents.wellFormed = false;
                continue;
            }
            qsizetype keyEnd = line.equals;
            while (keyEnd > line.start && isBlank(sectionData.at(keyEnd - 1)))
                --keyEnd;
            const QString key = section.key() + unescapedKey(sectionData.sliced(line.start, keyEnd - line.start));
            contents.values.insert(key, lineValue(sectionData.sliced(line.equals + 1, line.start + line.length - line.equals - 1)));
            auto piece = section->lines.cbegin();
            while (piece + 1 != section->lines.cend() && (piece + 1)->first <= line.start)
                ++piece;
            contents.lines.insert(key, {piece->second, sectionData.sliced(line.start, line.length).toByteArray()});
        }
    }
    return contents;
}

// The value of the line "x=<value>" as read takes it, without the sections around it.
QVariant asRead(const QVariant &value)
{
    QByteArray text = "x=";
    appendValue(value, text);
    text += '\n';
    qsizetype pos = 0;
    LogicalLine line;
    nextLine(text, pos, line);
    return lineValue(QByteArrayView(text).sliced(line.equals + 1, line.start + line.length - line.equals - 1));
}

bool same(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && (a == b || sameStreamed(a, b));
}

// The rules, each for a way a file can fail to be what was written: a file cut inside a line is
// cut, however its keys read; it must be well formed; every key must be there with its value as written, or as the line it
// was read from gives it; no other key may be there.
QString differences(const Values &values, const QByteArray &text)
{
    if (!text.isEmpty() && !text.endsWith('\n'))
        return notWhole();
    const Contents contents = read(text);
    if (!contents.wellFormed)
        return notWhole();
    const Values &onDisk = contents.values;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto found = onDisk.constFind(it.key());
        if (found == onDisk.cend() || !(same(found.value(), asRead(it.value())) || same(found.value(), it.value())))
            return notWhole();
    }
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
        if (!values.contains(it.key()))
            return notWhole();
    }
    return QString();
}

} // namespace SettingsText
