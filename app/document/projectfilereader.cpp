#include "projectfilereader.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "filetools.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectfileformat.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using namespace ProjectFileFormat;

namespace {

double doubleAt(const uchar *bytes)
{
    const quint64 bits = qFromBigEndian<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every body and fixture section starts with at least its version; a count of more sections
// than could start in the remaining data is rejected before anything is built.
constexpr qint64 MinBodySize = 4;
constexpr qint64 MinFixtureSize = 4;

QString tr(const char *text)
{
    return QCoreApplication::translate("ProjectFileReader", text);
}

} // namespace

ProjectFileReader::ProjectFileReader() = default;

ProjectFileReader::~ProjectFileReader() = default;

std::unique_ptr<ElementListModel> ProjectFileReader::load(const QString &fileName)
{
    m_fileName = fileName;
    m_imageSizes = ImageSizeCache();
    QString reason;
    QFile file(fileName);
    if (!FileTools::isRegularFile(fileName, &reason) || !file.open(QIODevice::ReadOnly))
        throw Error(tr("Failed to open file %1: %2").arg(fileName, reason.isEmpty() ? file.errorString() : reason));
    m_projectFolder = QFileInfo(fileName).absoluteDir();
    const QByteArray content = readBounded(file);
    file.close();
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    attach(&buffer);

    auto document = std::make_unique<ElementListModel>();
    m_document = document.get();
    try {
        readHeader();
    } catch (const std::bad_alloc &) {
        detach();
        m_document = nullptr;
        throw OutOfMemoryError(m_fileName);
    } catch (...) {
        detach();
        m_document = nullptr;
        throw;
    }
    detach();
    m_document = nullptr;
    document->clearUndoStack();
    document->setModified(false);
    return document;
}

QByteArray ProjectFileReader::readBounded(QFile &file)
{
    // The first bytes tell a project file: any other file, however large or endless, is refused
    // before more of it is read.
    uchar magic[4];
    if (file.read(reinterpret_cast<char *>(magic), 4) != 4 || qFromBigEndian<qint32>(magic) != MagicTag) {
        if (file.error() != QFileDevice::NoError)
            throw Error(tr("Failed to open file %1: %2").arg(m_fileName, file.errorString()));
        throwUnknownFormat();
    }
    const QString tooLarge = tr("Failed to open file %1: it is larger than %2 MiB")
                                 .arg(m_fileName, QString::number(maximumFileSize / (1024 * 1024)));
    if (file.size() > maximumFileSize)
        throw Error(tooLarge);
    // Read from memory: the stream asks its device for a few bytes at a time, and for the bytes
    // left before every count, which a file answers with a system call. Read in pieces, so that
    // a file that does not know its size (or grows) is stopped at the bound.
    constexpr qint64 piece = 1024 * 1024;
    QByteArray content(reinterpret_cast<const char *>(magic), 4);
    try {
        content.reserve(qMax(file.size(), qint64(4)) + piece);
        for (;;) {
            const qsizetype at = content.size();
            content.resize(at + piece);
            const qint64 got = file.read(content.data() + at, piece);
            content.resize(at + qMax(got, qint64(0)));
            if (got <= 0)
                break;
            if (content.size() > maximumFileSize)
                throw Error(tooLarge);
        }
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError(m_fileName);
    }
    if (file.error() != QFileDevice::NoError)
        throw Error(tr("Failed to open file %1: %2").arg(m_fileName, file.errorString()));
    return content;
}

bool ProjectFileReader::readFixtureFromData(Element *element, const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    attach(&buffer);
    m_stream.resetStatus();
    m_document = element->model();
    bool ok = false;
    try {
        std::unique_ptr<Fixture> fixture = readFixture(element);
        checkNotPastEnd();
        element->addFixture(fixture.release());
        ok = true;
    } catch (const Error &) {
    } catch (const std::bad_alloc &) {
    }
    detach();
    m_document = nullptr;
    return ok;
}

void ProjectFileReader::attach(QBuffer *buffer)
{
    m_buffer = buffer;
    m_lastHashStart = -1;
    m_lastHashLength = 0;
    m_lastHash.clear();
    m_stream.setDevice(buffer);
    m_stream.setVersion(StreamVersion);
}

void ProjectFileReader::detach()
{
    m_stream.setDevice(nullptr);
    m_buffer = nullptr;
    m_lastHash.clear();
}

int ProjectFileReader::readFileVersion()
{
    qint32 magic = 0;
    m_stream >> magic;
    if (magic != MagicTag)
        return 0;
    qint32 version = 0;
    m_stream >> version;
    return version;
}

void ProjectFileReader::readHeader()
{
    const quint32 version = quint32(readFileVersion());
    // The magic with nothing after it is a project of ours that was cut short.
    checkNotPastEnd();
    if (version == 0)
        throwUnknownFormat();
    if (version > 5)
        throw Error(tr("Your Ostrel is to old to open\nthis file. Please update!"));
    // Older versions may come from the old stream format, which wrote a null string behind
    // every invalid value; the version this program writes does not.
    if (version >= quint32(FileVersion))
        m_stream.clearLegacyFormat();

    switch (version) {
    case 1:
        readBodies();
        break;
    case 2:
        readBodies();
        m_document->setValue(QStringLiteral("filter_bitfield"), readStringList());
        break;
    case 3:
        readExporter();
        readGlobalValues();
        m_document->setValue(QStringLiteral("filter_bitfield"), readStringList());
        readBodies();
        break;
    default:
        readExporter();
        readGlobalValues();
        readBodies();
        break;
    }
    checkNotPastEnd();
}

void ProjectFileReader::readExporter()
{
    const QString name = readString();
    readString(); // the display name is looked up afresh
    // A document without exporter is written with the empty name; it stays without one.
    if (name.isEmpty())
        return;
    m_document->setExporter(ExporterRegistry::findByName(name));
}

void ProjectFileReader::readGlobalValues()
{
    QVariantHash values = readValueHash();
    // A project whose export name was never chosen stores none (the empty name): it reads back
    // as none, so that publishing asks, instead of naming the project's folder.
    const QString exportKey = QStringLiteral("exportFileName");
    if (values.value(exportKey).toString().isEmpty())
        values.insert(exportKey, QString());
    else
        resolvePaths(exportKey, values);
    m_document->setValues(values);
}

void ProjectFileReader::readBodies()
{
    const qint32 count = readCount(MinBodySize);
    for (qint32 i = 0; i < count; ++i) {
        std::unique_ptr<Element> body = readBody();
        m_document->appendRow(body.release());
        if (m_progress)
            m_progress(i + 1, count);
    }
}

std::unique_ptr<Element> ProjectFileReader::readBody()
{
    const qint32 version = readSectionVersion(BodyTag);
    auto body = std::make_unique<Element>(m_document);
    switch (version) {
    case 2:
    case 3: {
        const QString name = readString();
        const QString imageFileName = readString();
        QPointF anchor;
        m_stream >> anchor;
        QSize size;
        QPointF unused;
        if (version == 2)
            m_stream >> unused;
        else
            m_stream >> size;
        body->setName(name);
        body->addImageFile(imageFileName);
        if (version == 3)
            body->setSize(size);
        body->setAnchorPointAbs(anchor);
        // These versions store no current image: the one listed image becomes current, as a
        // missing one does once its path is repaired.
        if (!imageFileName.isEmpty())
            body->setCurrentImageNameDirect(imageFileName);
        break;
    }
    case 4:
        readBodyV4(body.get());
        break;
    case 5: {
        QVariantHash values = readValueHash();
        // A body without images (written as an empty name by earlier versions) has no list: an
        // empty name would turn into the folder's path, listed as a missing image.
        const QString listKey = QStringLiteral("imageFileNames");
        if (values.value(listKey).toStringList().join(QString()).isEmpty())
            values.remove(listKey);
        else
            resolvePaths(listKey, values);
        // An empty current name means no current image and must not turn into the folder's path.
        const QString currentKey = QStringLiteral("currentImageName");
        if (!values.value(currentKey).toString().isEmpty())
            resolvePaths(currentKey, values);
        body->setValues(values);
        // The body's values are its own once this copy is gone: loading the image adds to them.
        values = QVariantHash();
        body->loadCurrentImage(m_imageContent, &m_imageSizes);
        break;
    }
    default:
        throw Error(tr("Can't read file: Body section version is %1").arg(version));
    }

    const qint32 fixtures = readCount(MinFixtureSize);
    for (qint32 i = 0; i < fixtures; ++i) {
        std::unique_ptr<Fixture> fixture = readFixture(body.get());
        body->addFixture(fixture.release());
    }
    refuseUnusableGeometry(*body);
    return body;
}

void ProjectFileReader::readBodyV4(Element *element)
{
    QVariantHash values = readValueHash();
    const QString legacyKey = QStringLiteral("imageFileName");
    QString imageFileName;
    const bool hasImage = values.contains(legacyKey);
    if (hasImage) {
        resolvePaths(legacyKey, values);
        imageFileName = values.take(legacyKey).toString();
    }
    element->setValues(values);
    values = QVariantHash();
    if (hasImage)
        element->addImageFile(imageFileName);
    element->loadCurrentImage(m_imageContent, &m_imageSizes);
}

std::unique_ptr<Fixture> ProjectFileReader::readFixture(Element *element)
{
    const qint32 version = readSectionVersion(FixtureTag);
    if (version < 1 || version > 4)
        throw Error(tr("Can't read file: Fixture section version is %1").arg(version));

    QChar kind;
    m_stream >> kind;
    checkNotPastEnd();
    if (version == 4) {
        const QVariantHash values = readFixtureValues();
        std::unique_ptr<Fixture> fixture;
        if (kind == QLatin1Char('P')) {
            auto polygon = std::make_unique<FixturePolygon>(element);
            readPolygon(polygon.get());
            fixture = std::move(polygon);
        } else if (kind == QLatin1Char('C')) {
            auto circle = std::make_unique<FixtureCircle>(element);
            readCircle(circle.get());
            fixture = std::move(circle);
        } else {
            throw Error(tr("Can't read file: Unknown fixture kind %1").arg(kind.unicode()));
        }
        fixture->setValues(values);
        return fixture;
    }

    if (kind != QLatin1Char('P'))
        throw Error(tr("Can't read file: Unknown fixture kind %1").arg(kind.unicode()));
    auto polygon = std::make_unique<FixturePolygon>(element);
    quint16 categoryBits = 0;
    quint16 maskBits = 0;
    qint16 groupIndex = 0;
    m_stream >> categoryBits >> maskBits >> groupIndex;
    // Stored directly: value commands pushed here would outlive a fixture dropped on a later
    // read error, and loading clears the undo history anyway.
    polygon->setValueDirect(QStringLiteral("filter_categoryBits"), int(categoryBits));
    polygon->setValueDirect(QStringLiteral("filter_maskBits"), int(maskBits));
    polygon->setValueDirect(QStringLiteral("filter_groupIndex"), int(groupIndex));
    if (version >= 2) {
        float density = 0;
        float restitution = 0;
        float friction = 0;
        bool isSensor = false;
        m_stream >> density >> restitution >> friction >> isSensor;
        polygon->setValueDirect(QStringLiteral("density"), density);
        polygon->setValueDirect(QStringLiteral("restitution"), restitution);
        polygon->setValueDirect(QStringLiteral("friction"), friction);
        polygon->setValueDirect(QStringLiteral("isSensor"), isSensor);
    }
    if (version == 3) {
        qint32 callbackValue = 0;
        m_stream >> callbackValue;
        polygon->setValueDirect(QStringLiteral("cbValue"), int(callbackValue));
    }
    readPolygon(polygon.get());
    return polygon;
}

void ProjectFileReader::readPolygon(FixturePolygon *polygon)
{
    const qint32 version = readSectionVersion(PolygonTag);
    if (version != 1)
        throw Error(tr("Can't read file: Polygon section version is %1").arg(version));
    quint32 count = 0;
    m_stream >> count;
    checkFits(count, 16);
    // Every point is there (checked above): taken from the bytes at once rather than a value at a
    // time through the stream, exactly as the stream reads them.
    QPolygonF points;
    points.reserve(qsizetype(count));
    const uchar *bytes = reinterpret_cast<const uchar *>(m_buffer->data().constData() + m_buffer->pos());
    for (quint32 i = 0; i < count; ++i, bytes += 16)
        points.append(QPointF(doubleAt(bytes), doubleAt(bytes + 8)));
    m_buffer->seek(m_buffer->pos() + qint64(count) * 16);
    polygon->setPoints(points);
}

void ProjectFileReader::readCircle(FixtureCircle *circle)
{
    const qint32 version = readSectionVersion(CircleTag);
    if (version != 1)
        throw Error(tr("Can't read file: Circle section version is %1").arg(version));
    GCircle value;
    m_stream >> value;
    circle->setCircle(value);
}

void ProjectFileReader::resolvePaths(const QString &key, QVariantHash &values) const
{
    QVariant &value = values[key];
    if (value.typeId() == QMetaType::QStringList) {
        QStringList paths = value.toStringList();
        for (QString &path : paths)
            path = QDir::cleanPath(m_projectFolder.absoluteFilePath(path));
        value = paths;
    } else {
        value = QDir::cleanPath(m_projectFolder.absoluteFilePath(value.toString()));
    }
}

qint32 ProjectFileReader::readSectionVersion(qint32 tag)
{
    qint32 first = 0;
    m_stream >> first;
    checkNotPastEnd();
    if (first != tag)
        return first;
    qint32 version = 0;
    m_stream >> version;
    checkNotPastEnd();
    return version;
}

QVariantHash ProjectFileReader::readFixtureValues()
{
    // The fixtures of a project mostly hold the same values: the same bytes as the hash read last
    // decode to the same hash, which is shared instead. Not in the legacy format, where decoding an
    // invalid value looks at the bytes behind it, which may lie beyond the hash.
    if (m_stream.isLegacyFormat())
        return readValueHash();
    const QByteArray &data = m_buffer->data();
    const qint64 start = m_buffer->pos();
    if (m_lastHashStart >= 0 && m_stream.status() == QDataStream::Ok && data.size() - start >= m_lastHashLength
        && std::memcmp(data.constData() + start, data.constData() + m_lastHashStart, size_t(m_lastHashLength)) == 0) {
        m_buffer->seek(start + m_lastHashLength);
        return m_lastHash;
    }
    const bool wasOk = m_stream.status() == QDataStream::Ok;
    QVariantHash values = readValueHash();
    if (wasOk && m_stream.status() == QDataStream::Ok) {
        m_lastHashStart = start;
        m_lastHashLength = m_buffer->pos() - start;
        m_lastHash = values;
    }
    return values;
}

QVariantHash ProjectFileReader::readValueHash()
{
    const QDataStream::Status previous = m_stream.status();
    m_stream.resetStatus();
    QVariantHash values;
    quint32 count = 0;
    m_stream >> count;
    // No hash of the program comes near 2^31 entries: such a count is a negative one.
    if (count > quint32(std::numeric_limits<qint32>::max()))
        throwDamaged();
    for (quint32 i = 0; i < count && m_stream.status() == QDataStream::Ok; ++i) {
        QString key;
        QVariant value;
        m_stream >> key;
        m_stream >> value;
        if (m_stream.status() == QDataStream::Ok)
            values.insert(key, value);
    }
    // A value the stream refuses (a list whose count is larger than the data or negative, a type
    // no version wrote) leaves the stream inside the hash; what follows would be read from there.
    if (m_stream.status() == QDataStream::ReadCorruptData)
        throwDamaged();
    if (m_stream.status() != QDataStream::Ok)
        values.clear();
    if (previous != QDataStream::Ok) {
        m_stream.resetStatus();
        m_stream.setStatus(previous);
    }
    return values;
}

QString ProjectFileReader::readString()
{
    QIODevice *device = m_stream.device();
    uchar lengthBytes[4];
    if (device->peek(reinterpret_cast<char *>(lengthBytes), 4) != 4)
        throwDamaged();
    const quint32 length = qFromBigEndian<quint32>(lengthBytes);
    if (length != 0xFFFFFFFFu && qint64(length) > device->bytesAvailable() - 4)
        throwDamaged();
    QString text;
    m_stream >> text;
    return text;
}

QStringList ProjectFileReader::readStringList()
{
    quint32 count = 0;
    m_stream >> count;
    checkFits(count, 4);
    QStringList list;
    for (quint32 i = 0; i < count; ++i)
        list.append(readString());
    return list;
}

qint32 ProjectFileReader::readCount(qint64 minimumItemSize)
{
    qint32 count = 0;
    m_stream >> count;
    // A negative count stands for no data at all: read as none, a damaged file would pass for
    // an empty project.
    if (count < 0)
        throwDamaged();
    checkFits(count, minimumItemSize);
    return count;
}

void ProjectFileReader::checkFits(qint64 count, qint64 itemSize)
{
    if (count * itemSize > m_stream.device()->bytesAvailable())
        throwDamaged();
}

// A field read beyond the end of the data reads as zero; a count read there would silently
// stand for nothing, and a version for a section the file does not have.
void ProjectFileReader::checkNotPastEnd() const
{
    if (m_stream.status() == QDataStream::ReadPastEnd)
        throwDamaged();
}

void ProjectFileReader::throwUnknownFormat() const
{
    throw Error(tr("Unknown file format in %1").arg(m_fileName));
}

// A file that starts as a project but ends before what it announces: cut short on the way (a
// full disk, a copy that stopped) or damaged, never a file of another kind.
void ProjectFileReader::throwDamaged() const
{
    throw Error(tr("Failed to open file %1: the project file is damaged or cut short.").arg(m_fileName));
}

void ProjectFileReader::refuseUnusableGeometry(const Element &body) const
{
    const QPointF anchor = body.anchorPointAbs();
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y()))
        throw Error(tr("Failed to open file %1: body \"%2\": the anchor point is not a finite number.")
                        .arg(m_fileName, body.name()));
    const QList<Fixture *> fixtures = body.fixtures();
    for (qsizetype i = 0; i < fixtures.size(); ++i) {
        if (!fixtures.at(i)->hasFiniteGeometry())
            throw Error(tr("Failed to open file %1: body \"%2\", fixture %3: a coordinate is not a finite number.")
                            .arg(m_fileName, body.name())
                            .arg(i + 1));
        // The editor makes no such circle, and an engine given one fails or draws nothing.
        const auto *circle = dynamic_cast<const FixtureCircle *>(fixtures.at(i));
        if (circle && circle->radius() < 0)
            throw Error(tr("Failed to open file %1: body \"%2\", fixture %3: the circle radius is negative.")
                            .arg(m_fileName, body.name())
                            .arg(i + 1));
    }
}
