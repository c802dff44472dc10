/*
 * Serializes a project into a memory buffer through one QDataStream, then hands the finished bytes
 * to UserFileWrite in a single call. The model and element visits write their own header, values
 * and child count before the base class walks their children, so the order of the visits is the
 * layout of the file. m_stream is pointed at a local buffer for the length of one write or
 * writeToData call. write also sets m_projectFolder before the walk, since the visits make their
 * paths relative to it.
 */
#include "projectfilewriter.h"

#include "element.h"
#include "elementlistmodel.h"
#include "filetools.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectfileformat.h"
#include "userfilewrite.h"

#include <QBuffer>
#include <QFileInfo>

using namespace ProjectFileFormat;

ProjectFileWriter::ProjectFileWriter() = default;

ProjectFileWriter::~ProjectFileWriter() = default;

bool ProjectFileWriter::write(const QString &fileName, ElementListModel *document)
{
    m_errorString.clear();
    m_failureText.clear();
    m_backupsText.clear();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_stream.setDevice(&buffer);
    m_stream.setVersion(StreamVersion);
    // A QDataStream keeps an error status until it is reset; one left by an earlier use would make
    // this write look failed.
    m_stream.resetStatus();
    m_projectFolder = QFileInfo(fileName).absoluteDir();
    document->accept(*this);
    const bool streamed = m_stream.status() == QDataStream::Ok;
    // The buffer is a local object, so the member stream must let go of it before the function
    // returns.
    m_stream.setDevice(nullptr);
    if (!streamed) {
        m_errorString = buffer.errorString();
        m_failureText = FileTools::writeFailureText(fileName, m_errorString);
        return false;
    }
    UserFileWrite::Options options;
    // A writable project in a folder that takes no new file can only be written in place.
    options.inPlaceAllowed = true;
    const UserFileWrite::Result result = UserFileWrite::write(fileName, bytes, options);
    m_backupsText = result.backupsText(fileName);
    if (!result.isNew()) {
        m_errorString = result.reason;
        m_failureText = result.failureText(fileName);
        return false;
    }
    document->setModified(false);
    return true;
}

// visitPolygon and visitCircle write no file paths, so this works without m_projectFolder being
// set.
void ProjectFileWriter::writeToData(QByteArray &data, Fixture *fixture)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    m_stream.setDevice(&buffer);
    m_stream.setVersion(StreamVersion);
    fixture->accept(*this);
    m_stream.setDevice(nullptr);
}

void ProjectFileWriter::visitModel(ElementListModel *model)
{
    m_stream << MagicTag << FileVersion << model->exporterName() << model->exporterDisplayName();
    // A copy: making the paths relative changes what is written, not the document.
    QVariantHash values = model->values();
    writeRelativePaths(QStringLiteral("exportFileName"), values);
    m_stream << values;
    m_stream << qint32(model->rowCount());
    ProjectVisitorTraverse::visitModel(model);
}

void ProjectFileWriter::visitElement(Element *element)
{
    m_stream << BodyTag << BodyVersion;
    QVariantHash values = element->values();
    writeRelativePaths(QStringLiteral("imageFileNames"), values);
    writeRelativePaths(QStringLiteral("currentImageName"), values);
    m_stream << values;
    // size() is a qsizetype; the cast fixes the count at four bytes on every platform.
    m_stream << qint32(element->fixtures().size());
    ProjectVisitorTraverse::visitElement(element);
}

void ProjectFileWriter::visitPolygon(FixturePolygon *polygon)
{
    writeFixtureHeader(polygon, QLatin1Char('P'));
    m_stream << PolygonTag << ShapeVersion << polygon->points();
}

void ProjectFileWriter::visitCircle(FixtureCircle *circle)
{
    writeFixtureHeader(circle, QLatin1Char('C'));
    m_stream << CircleTag << ShapeVersion << circle->circle();
}

void ProjectFileWriter::writeFixtureHeader(Fixture *fixture, QChar kind)
{
    m_stream << FixtureTag << FixtureVersion << kind << fixture->values();
}

// With the project in /a/proj, /a/img/x.png becomes ../img/x.png. A key that is missing is
// inserted by operator[] and ends up as an empty string.
void ProjectFileWriter::writeRelativePaths(const QString &key, QVariantHash &values) const
{
    // No path stays no path: relativeFilePath keeps an empty path empty.
    QVariant &value = values[key];
    if (value.typeId() == QMetaType::QStringList) {
        QStringList paths = value.toStringList();
        for (QString &path : paths)
            path = m_projectFolder.relativeFilePath(path);
        value = paths;
    } else {
        value = m_projectFolder.relativeFilePath(value.toString());
    }
}
