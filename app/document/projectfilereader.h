#ifndef PROJECTFILEREADER_H
#define PROJECTFILEREADER_H

#include "compatdatastream.h"
#include "element.h"
#include "imagesizecache.h"

#include <QDir>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

class ElementListModel;
class QBuffer;
class QFile;
class Fixture;
class FixtureCircle;
class FixturePolygon;

// Reads a project file (versions 1 to 5) into a new document, or one copied fixture section
// into a body. Short-lived: one object serves one read.
class ProjectFileReader
{
public:
    // Told after each body: how many are read and how many the file holds.
    using Progress = std::function<void(int done, int total)>;

    // Far more than any real project (5,000 bodies take 22 MB): a larger file is refused before
    // it is read.
    static constexpr qint64 maximumFileSize = 256 * 1024 * 1024;

    ProjectFileReader();
    ~ProjectFileReader();

    // The new document belongs to the caller. Throws Error on every failure.
    std::unique_ptr<ElementListModel> load(const QString &fileName);
    // Appends the fixture of one FIXT section at the start of data; false when it cannot be read.
    bool readFixtureFromData(Element *element, const QByteArray &data);
    void setProgress(const Progress &progress) { m_progress = progress; }
    // What the bodies take from their current image; its pixels unless told otherwise.
    void setImageContent(Element::ImageContent content) { m_imageContent = content; }

    int readFileVersion();
    void readHeader();
    std::unique_ptr<Element> readBody();
    void readBodyV4(Element *element);
    std::unique_ptr<Fixture> readFixture(Element *element);
    void readPolygon(FixturePolygon *polygon);
    void readCircle(FixtureCircle *circle);
    void resolvePaths(const QString &key, QVariantHash &values) const;

private:
    // The whole file, once its first bytes show a project file and its size is within bounds.
    QByteArray readBounded(QFile &file);
    // The stream reads from memory, whose bytes the reader also looks at directly.
    void attach(QBuffer *buffer);
    void detach();
    qint32 readSectionVersion(qint32 tag);
    void readBodies();
    void readExporter();
    void readGlobalValues();
    QVariantHash readValueHash();
    QVariantHash readFixtureValues();
    QString readString();
    QStringList readStringList();
    qint32 readCount(qint64 minimumItemSize);
    void checkFits(qint64 count, qint64 itemSize);
    void checkNotPastEnd() const;
    [[noreturn]] void throwUnknownFormat() const;
    [[noreturn]] void throwDamaged() const;
    // A coordinate that is no finite number, or a negative circle radius, cannot be drawn or
    // published; the file is refused.
    void refuseUnusableGeometry(const Element &body) const;

    QDir m_projectFolder;
    QString m_fileName;
    CompatDataStream m_stream;
    QBuffer *m_buffer = nullptr;
    // Where the value hash read last lies in the buffer, and what it gave.
    qint64 m_lastHashStart = -1;
    qint64 m_lastHashLength = 0;
    QVariantHash m_lastHash;
    ElementListModel *m_document = nullptr;
    Progress m_progress;
    Element::ImageContent m_imageContent = Element::ImageContent::Pixels;
    // Bodies that share a sprite read its size once per load.
    ImageSizeCache m_imageSizes;
};

#endif
