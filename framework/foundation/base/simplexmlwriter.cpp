/*
 * Passes each call straight to the stream writer, so the order of calls is the order of the
 * elements. The constructor leaves the root element open, and whatever is added next lands in the
 * innermost open element. Variant values go through addElement, which calls itself for nested
 * maps. The destructor ends a document that was not closed before.
 */
#include "simplexmlwriter.h"

#include "glogstream.h"

namespace {

// A comment may neither hold "--" nor end in "-"; a value's text could do either and would
// leave the document unreadable.
QString commentText(QString text)
{
    // One pass is not enough for a run of three: "---" becomes "- --", and the second pass makes
    // it "- - -", which then gets the closing space below.
    while (text.contains(QLatin1String("--")))
        text.replace(QLatin1String("--"), QLatin1String("- -"));
    if (text.endsWith(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return text;
}

} // namespace

SimpleXmlWriter::SimpleXmlWriter(QByteArray *output, const QString &rootName,
                                 const Attributes &rootAttributes)
    : m_writer(output)
{
    m_writer.writeStartDocument();
    // -1 makes the stream writer indent with one tab per level.
    m_writer.setAutoFormatting(true);
    m_writer.setAutoFormattingIndent(-1);
    startElement(rootName, rootAttributes);
}

SimpleXmlWriter::~SimpleXmlWriter()
{
    close();
}

void SimpleXmlWriter::startElement(const QString &name, const Attributes &attributes)
{
    m_writer.writeStartElement(name);
    writeAttributes(attributes);
}

void SimpleXmlWriter::endElement()
{
    m_writer.writeEndElement();
}

void SimpleXmlWriter::addTextElement(const QString &name, const QString &text,
                                     const Attributes &attributes)
{
    startElement(name, attributes);
    m_writer.writeCharacters(text);
    m_writer.writeEndElement();
}

void SimpleXmlWriter::addElement(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        m_writer.writeStartElement(key);
        m_writer.writeComment(QStringLiteral("invalid data"));
        m_writer.writeEndElement();
        return;
    }
    // Types without a case, a double or a list for example, end up as comments in an element that
    // has no text.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::QString:
        addTextElement(key, value.toString());
        return;
    case QMetaType::QVariantMap: {
        m_writer.writeStartElement(key);
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            addElement(it.key(), it.value());
        m_writer.writeEndElement();
        return;
    }
    default:
        break;
    }
    m_writer.writeStartElement(key);
    m_writer.writeComment(QStringLiteral("unknown value type"));
    m_writer.writeComment(commentText(value.toString()));
    m_writer.writeEndElement();
    G_WARN(Q_FUNC_INFO) << "can't serialize value for key" << key << " = " << value;
}

void SimpleXmlWriter::addTextElements(const QHash<QString, QString> &elements)
{
    // A hash has no fixed order, so the elements may change places from run to run; the map in
    // addElements is sorted by key.
    for (auto it = elements.cbegin(); it != elements.cend(); ++it)
        addTextElement(it.key(), it.value());
}

void SimpleXmlWriter::addElements(const QVariantMap &elements)
{
    for (auto it = elements.cbegin(); it != elements.cend(); ++it)
        addElement(it.key(), it.value());
}

// Must come directly after an element's start: the stream writer finishes the start tag at the
// first text, comment or child.
void SimpleXmlWriter::writeAttributes(const Attributes &attributes)
{
    for (const auto &attribute : attributes)
        m_writer.writeAttribute(attribute.first, attribute.second);
}

void SimpleXmlWriter::close()
{
    if (m_closed)
        return;
    // This ends only the innermost open element; writeEndDocument ends those still open around it.
    m_writer.writeEndElement();
    m_writer.writeEndDocument();
    m_closed = true;
}
