#include "compatdatastream.h"

#include <QBuffer>
#include <QtEndian>
#include <QHash>
#include <QMap>
#include <QMetaType>

#include <new>

namespace {

constexpr qint32 Qt4FloatType = 135;
constexpr qint32 FloatType = 38;
constexpr int Qt4FloatVariantSize = 13;
// Nested value lists deeper than this are not written by any version of the program; refusing
// them keeps a hostile file from exhausting the stack.
constexpr int MaxNesting = 32;

// Qt 5 numbered the Gui value types differently; streams below version Qt_6_0 carry those ids.
int currentTypeId(const QDataStream &stream, quint32 streamedId)
{
    if (stream.version() >= QDataStream::Qt_6_0)
        return int(streamedId);
    switch (streamedId) {
    case 67: return QMetaType::QColor;
    case 71: return QMetaType::QPolygon;
    case 86: return QMetaType::QPolygonF;
    default: break;
    }
    if (streamedId >= 64 && streamedId < 1024)
        return -1; // other Gui and Widgets types, and named user types: not accepted
    return int(streamedId);
}

// Bytes left on a random-access device; -1 when the device cannot tell.
qint64 remainingBytes(const QDataStream &stream)
{
    QIODevice *device = stream.device();
    if (!device || device->isSequential())
        return -1;
    return device->bytesAvailable();
}

int variantHeaderSize(const QDataStream &stream)
{
    return stream.version() >= QDataStream::Qt_4_2 ? 5 : 4;
}

// The element count that follows the value header, or -1 when it cannot be peeked.
qint64 peekContainerCount(QDataStream &stream)
{
    const int header = variantHeaderSize(stream);
    uchar bytes[9];
    if (stream.device()->peek(reinterpret_cast<char *>(bytes), header + 4) < header + 4)
        return -1;
    return qFromBigEndian<quint32>(bytes + header);
}

// Whether a container of count elements, each at least minElementSize bytes, can still be in the
// data; unknown for devices that cannot tell their size.
bool countFits(QDataStream &stream, qint64 minElementSize)
{
    const qint64 remaining = remainingBytes(stream);
    if (remaining < 0)
        return true;
    const qint64 count = peekContainerCount(stream);
    if (count < 0)
        return true; // the standard decoding runs past the end and reports it
    return count * minElementSize <= remaining - variantHeaderSize(stream) - 4;
}

void readVariant(QDataStream &stream, QVariant &value, int depth, bool legacy);

template <typename List>
void readVariantList(QDataStream &stream, List &list, int depth, bool legacy)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QVariant element;
        readVariant(stream, element, depth + 1, legacy);
        if (stream.status() != QDataStream::Ok)
            break;
        list.append(element);
    }
    if (stream.status() != QDataStream::Ok)
        list.clear();
}

template <typename Map>
void readVariantMap(QDataStream &stream, Map &map, int depth, bool legacy)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        QVariant element;
        stream >> key;
        readVariant(stream, element, depth + 1, legacy);
        if (stream.status() != QDataStream::Ok)
            break;
        map.insert(key, element);
    }
    if (stream.status() != QDataStream::Ok)
        map.clear();
}

void skipVariantHeader(QDataStream &stream)
{
    quint32 type = 0;
    stream >> type;
    if (stream.version() >= QDataStream::Qt_4_2) {
        qint8 isNull = 0;
        stream >> isNull;
    }
}

void readStandardVariant(QDataStream &stream, QVariant &value, int depth, bool legacy)
{
    const quint32 streamedId = quint32(peekInt32(stream));
    const int typeId = currentTypeId(stream, streamedId);
    bool accepted = true;
    switch (typeId) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QColor:
        break;
    case QMetaType::QStringList:
        accepted = countFits(stream, 4);
        break;
    case QMetaType::QPolygon:
        accepted = countFits(stream, 8);
        break;
    case QMetaType::QPolygonF:
        accepted = countFits(stream, 16);
        break;
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const bool isList = typeId == QMetaType::QVariantList;
        if (depth >= MaxNesting || !countFits(stream, isList ? 5 : 9)) {
            accepted = false;
            break;
        }
        skipVariantHeader(stream);
        if (typeId == QMetaType::QVariantList) {
            QVariantList list;
            readVariantList(stream, list, depth, legacy);
            value = list;
        } else if (typeId == QMetaType::QVariantMap) {
            QVariantMap map;
            readVariantMap(stream, map, depth, legacy);
            value = map;
        } else {
            QVariantHash hash;
            readVariantMap(stream, hash, depth, legacy);
            value = hash;
        }
        if (stream.status() != QDataStream::Ok)
            value = QVariant();
        return;
    }
    default:
        accepted = false;
        break;
    }
    if (!accepted) {
        value = QVariant();
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    stream >> value;
}

void readVariant(QDataStream &stream, QVariant &value, int depth, bool legacy)
{
    const qint32 type = peekInt32(stream);
    if (type == Qt4FloatType) {
        value = readQt4FloatVariant(stream);
    } else if (type == 0) {
        stream >> value;
        // Only old streams wrote a null string behind an invalid value; in a current one the
        // same bytes are the next item, for example a null key of a value hash.
        if (legacy && peekInt32(stream) == -1) {
            QString dropped;
            stream >> dropped;
        }
    } else {
        readStandardVariant(stream, value, depth, legacy);
    }
}

} // namespace

CompatDataStream::CompatDataStream(QIODevice *device)
    : QDataStream(device)
{
}

CompatDataStream &CompatDataStream::operator>>(QVariant &value)
{
    readCompatVariant(*this, value, m_legacyFormat);
    return *this;
}

qint32 peekInt32(QDataStream &stream)
{
    QIODevice *device = stream.device();
    if (!device)
        return 0;
    // Read at every value: a byte array and a decoder stream each time cost more than the value.
    uchar bytes[4];
    if (device->peek(reinterpret_cast<char *>(bytes), 4) < 4)
        return 0;
    return qFromBigEndian<qint32>(bytes);
}

QVariant readQt4FloatVariant(QDataStream &stream)
{
    QVariant value;
    if (!stream.device())
        return value;
    QByteArray bytes = stream.device()->read(Qt4FloatVariantSize);
    if (bytes.size() >= 4) {
        const quint32 id = FloatType;
        bytes[0] = char(id >> 24);
        bytes[1] = char(id >> 16);
        bytes[2] = char(id >> 8);
        bytes[3] = char(id);
    }
    QDataStream decoder(bytes);
    decoder >> value;
    return value;
}

QDataStream &readCompatVariant(QDataStream &stream, QVariant &value, bool legacyFormat)
{
    QVariant result;
    try {
        readVariant(stream, result, 0, legacyFormat);
    } catch (const std::bad_alloc &) {
        result = QVariant();
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    value = result;
    return stream;
}

QVariant compatVariant(QDataStream &stream)
{
    QVariant value;
    readCompatVariant(stream, value);
    return value;
}
