#ifndef COMPATDATASTREAM_H
#define COMPATDATASTREAM_H

#include <QDataStream>
#include <QVariant>

// Data stream for reading project files that may hold values in the form older Qt versions
// wrote; its value reading accepts both forms. Owned by whoever reads, usually on the stack.
class CompatDataStream : public QDataStream
{
public:
    explicit CompatDataStream(QIODevice *device = nullptr);

    // In the legacy format a null string behind an invalid value is the old placeholder and
    // is dropped; once cleared it is read as the item it is.
    void clearLegacyFormat() { m_legacyFormat = false; }
    bool isLegacyFormat() const { return m_legacyFormat; }

    using QDataStream::operator>>;
    CompatDataStream &operator>>(QVariant &value);

private:
    bool m_legacyFormat = true;
};

// Reads one value, accepting the old float (type id 135) and, in the legacy format, the old
// invalid-value form. Value types whose standard decoding could be driven by a hostile count
// into huge allocations or deep recursion are checked against the remaining bytes, or refused
// as corrupt data.
QDataStream &readCompatVariant(QDataStream &stream, QVariant &value, bool legacyFormat = true);

// The next big-endian int32 of the stream's device, not consumed; 0 when fewer than four bytes
// are left.
qint32 peekInt32(QDataStream &stream);

QVariant compatVariant(QDataStream &stream);
QVariant readQt4FloatVariant(QDataStream &stream);

#endif
