#ifndef SIMPLEXMLWRITER_H
#define SIMPLEXMLWRITER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QXmlStreamWriter>

// Writes one small, tab-indented XML document into a byte array the caller owns and keeps alive:
// a root element with attributes, text elements and elements made from QVariant values. Used as
// a stack object; the document is complete once the writer is closed or destroyed.
class SimpleXmlWriter
{
public:
    using Attributes = QList<QPair<QString, QString>>;

    SimpleXmlWriter(QByteArray *output, const QString &rootName,
                    const Attributes &rootAttributes = Attributes());
    ~SimpleXmlWriter();

    SimpleXmlWriter(const SimpleXmlWriter &) = delete;
    SimpleXmlWriter &operator=(const SimpleXmlWriter &) = delete;

    void startElement(const QString &name, const Attributes &attributes = Attributes());
    void endElement();
    void addTextElement(const QString &name, const QString &text,
                        const Attributes &attributes = Attributes());
    void addElement(const QString &key, const QVariant &value);
    void addTextElements(const QHash<QString, QString> &elements);
    void addElements(const QVariantMap &elements);
    void writeAttributes(const Attributes &attributes);
    void close();

private:
    QXmlStreamWriter m_writer;
    bool m_closed = false;
};

#endif
