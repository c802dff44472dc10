#ifndef GFILENAME_H
#define GFILENAME_H

#include <QMetaType>
#include <QString>

// A file path held as a value of its own, so that properties and editors can tell a file name
// from any other text; registered with Qt's meta-type system as "GFileName" so it can travel
// through signals, slots and properties, and converts to and from QString.
class GFileName
{
public:
    GFileName() = default;
    GFileName(const QString &fileName) : m_fileName(fileName) {}

    QString fileName() const { return m_fileName; }
    QString toString() const { return m_fileName; }
    operator QString() const { return m_fileName; }
    bool isEmpty() const { return m_fileName.isEmpty(); }

    // Case-sensitive on every platform: the model compares what was stored, not what the file
    // system would resolve.
    bool operator==(const GFileName &other) const { return m_fileName == other.m_fileName; }
    bool operator!=(const GFileName &other) const { return !(*this == other); }

    // Registers the type and its conversions; safe to call more than once.
    static int registerMetaType();

private:
    QString m_fileName;
};

Q_DECLARE_METATYPE(GFileName)

#endif
