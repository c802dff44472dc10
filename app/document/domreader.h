#ifndef DOMREADER_H
#define DOMREADER_H

#include <QDomElement>
#include <QList>
#include <QString>
#include <QVariant>

// Walks a small hand-written XML file for the exporter loader: a stack of entered elements,
// reads relative to the innermost one, lenient conversions. Lives on the loader's stack.
class DomReader
{
public:
    // Throws Error when the file cannot be opened or is not well-formed.
    DomReader(const QString &filePath, const QString &rootTag);
    ~DomReader();

    void enter(const QString &tag);
    void enterElement(const QDomElement &element);
    void leave();

    QDomElement firstChild(const QString &tag) const;
    QDomElement nextSibling(const QString &tag) const;

    QString readString(const QString &tag) const;
    bool readBool(const QString &tag, bool defaultValue) const;
    QVariant readFloat(const QString &tag) const;
    int readInt(const QString &tag) const;
    unsigned int readUInt(const QString &tag) const;
    quint16 readUInt16(const QString &tag) const;

    QString filePath() const { return m_filePath; }

private:
    QDomElement current() const;

    QList<QDomElement> m_stack;
    QString m_filePath;
};

#endif
