#ifndef GFILENAME_H
#define GFILENAME_H

#include <QMetaType>
#include <QString>

// A file path held as a value of its own, so that properties and editors can tell a file name
// from any other text.
class GFileName
{
public:
    GFileName() = default;
    explicit GFileName(const QString &fileName) : m_fileName(fileName) {}

    QString fileName() const { return m_fileName; }
    bool isEmpty() const { return m_fileName.isEmpty(); }

    // Case-sensitive on every platform: the model compares what was stored, not what the file
    // system would resolve.
    bool operator==(const GFileName &other) const { return m_fileName == other.m_fileName; }
    bool operator!=(const GFileName &other) const { return !(*this == other); }

private:
    QString m_fileName;
};

Q_DECLARE_METATYPE(GFileName)

#endif
