#include "domreader.h"

#include "error.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Definition files are a few kilobytes and nest about six levels. The DOM parser takes
// quadratic time in the nesting depth, so anything far beyond that is refused before parsing.
constexpr qint64 MaxFileSize = 1024 * 1024;
constexpr int MaxNesting = 64;

Error readError(const QString &filePath, qint64 line, qint64 column, const QString &message)
{
    return Error(QStringLiteral("Can't read %1: (%2,%3) %4 ")
                     .arg(filePath, QString::number(line), QString::number(column), message));
}

// Line and column (both from 1) of the byte at the offset.
void positionOf(const QByteArray &data, qint64 offset, qint64 &line, qint64 &column)
{
    const QByteArray head = data.left(offset);
    line = head.count('\n') + 1;
    column = offset - (head.lastIndexOf('\n') + 1) + 1;
}

// A streaming pass that only counts depth. Malformed XML ends it quietly: the DOM parser then
// reports that with its own position and message.
void checkNesting(const QString &filePath, const QByteArray &data)
{
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > MaxNesting) {
                throw readError(filePath, reader.lineNumber(), reader.columnNumber(),
                                QStringLiteral("elements nested deeper than %1 levels").arg(MaxNesting));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

} // namespace

DomReader::DomReader(const QString &filePath, const QString &rootTag)
    : m_filePath(filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Can't read %1").arg(filePath));

    // Read no further than the limit, also from a device that does not know its size.
    const QByteArray data = file.read(MaxFileSize + 1);
    if (data.size() > MaxFileSize) {
        qint64 line = 0;
        qint64 column = 0;
        positionOf(data, MaxFileSize, line, column);
        throw readError(filePath, line, column,
                        QStringLiteral("file larger than %1 bytes").arg(MaxFileSize));
    }
    checkNesting(filePath, data);

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(data, &message, &line, &column))
        throw readError(filePath, line, column, message);
    m_stack.append(document.firstChildElement(rootTag));
}

DomReader::~DomReader() = default;

QDomElement DomReader::current() const
{
    return m_stack.isEmpty() ? QDomElement() : m_stack.last();
}

void DomReader::enter(const QString &tag)
{
    m_stack.append(current().firstChildElement(tag));
}

void DomReader::enterElement(const QDomElement &element)
{
    m_stack.append(element);
}

void DomReader::leave()
{
    if (!m_stack.isEmpty())
        m_stack.removeLast();
}

QDomElement DomReader::firstChild(const QString &tag) const
{
    return current().firstChildElement(tag);
}

QDomElement DomReader::nextSibling(const QString &tag) const
{
    return current().nextSiblingElement(tag);
}

QString DomReader::readString(const QString &tag) const
{
    return current().firstChildElement(tag).text();
}

bool DomReader::readBool(const QString &tag, bool defaultValue) const
{
    const QString text = readString(tag).toLower();
    if (text.isEmpty())
        return defaultValue;
    if (text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("no") || text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    throw Error(QStringLiteral("%1: Value for %2 (%3) must be true/false").arg(m_filePath, tag, text));
}

QVariant DomReader::readFloat(const QString &tag) const
{
    const QString text = readString(tag);
    if (text.isEmpty())
        return QVariant();
    // QString's conversion always uses the C locale, so a dot is the separator everywhere.
    bool ok = false;
    const float number = text.toFloat(&ok);
    return QVariant(ok ? number : 0.0f);
}

int DomReader::readInt(const QString &tag) const
{
    bool ok = false;
    const int number = readString(tag).toInt(&ok, 10);
    return ok ? number : 0;
}

unsigned int DomReader::readUInt(const QString &tag) const
{
    bool ok = false;
    const unsigned int number = readString(tag).toUInt(&ok, 10);
    return ok ? number : 0u;
}

quint16 DomReader::readUInt16(const QString &tag) const
{
    return static_cast<quint16>(readUInt(tag) & 0xFFFFu);
}
