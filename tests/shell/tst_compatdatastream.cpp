/*
 * Feeds serialized QVariant values to CompatDataStream and checks the value read, the stream
 * status and how many bytes were consumed. A hand-built input is a big-endian 32-bit type id, a
 * one-byte null flag and a payload, put together from be32 and be64, while variantBytes lets a
 * plain QDataStream write current values. Reader wraps either kind of input in a buffer and a
 * stream. Trailing numbers after a value show whether the stream stopped at the right byte.
 */
#include "compatdatastream.h"

#include <QBuffer>
#include <QTest>

#include <cstring>

namespace {

// Goes from the highest byte down, the cast keeping the low eight bits of each shift: 0x01020304
// becomes 01 02 03 04.
QByteArray be32(quint32 v)
{
    QByteArray b;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char(v >> shift));
    return b;
}

// Copies the bit pattern and writes the upper half first: 1.5 has the bits 0x3FF8000000000000,
// giving 3F F8 and six zero bytes.
QByteArray be64(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return be32(quint32(bits >> 32)) + be32(quint32(bits));
}

QByteArray variantBytes(const QVariant &value)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Has to match the version set in Reader, since the layout of a value can depend on it.
    out.setVersion(16);
    out << value;
    return data;
}

// The buffer points at bytes and the stream at the buffer, so the order of the fields matters;
// bytes is filled before the buffer is opened.
struct Reader
{
    explicit Reader(const QByteArray &data) : buffer(&bytes), stream(&buffer)
    {
        bytes = data;
        buffer.open(QIODevice::ReadOnly);
        stream.setVersion(16);
    }
    QVariant read()
    {
        QVariant v;
        stream >> v;
        return v;
    }
    QByteArray bytes;
    QBuffer buffer;
    CompatDataStream stream;
};

} // namespace

class TestCompatDataStream : public QObject
{
    Q_OBJECT

private slots:
    void qt4Float();
    void invalidWithNullString();
    void invalidFollowedByData();
    void currentValuesUnchanged_data();
    void currentValuesUnchanged();
    void endOfData();
    void peek();
    void hostileValues_data();
    void hostileValues();
    void legacyFlag();
    void placeholderOnlyInLegacyFormat_data();
    void placeholderOnlyInLegacyFormat();
};

void TestCompatDataStream::qt4Float()
{
    Reader r(be32(135) + QByteArray(1, 0) + be64(1.5) + be32(7));
    const QVariant v = r.read();
    QCOMPARE(v.typeId(), int(QMetaType::Float));
    QCOMPARE(v.toFloat(), 1.5f);
    QCOMPARE(r.stream.status(), QDataStream::Ok);
    // 4 bytes of type id, 1 of flag and 8 of double: the float's payload is read as a double, and
    // the trailing 7 stays unread.
    QCOMPARE(r.buffer.pos(), 13);
}

void TestCompatDataStream::invalidWithNullString()
{
    Reader r(be32(0) + QByteArray(1, 1) + be32(0xFFFFFFFFu) + be32(42));
    QVERIFY(!r.read().isValid());
    // 4 + 1 + 4 bytes: the null string belongs to the invalid value and is consumed with it.
    QCOMPARE(r.buffer.pos(), 9);
    qint32 next = 0;
    r.stream >> next;
    QCOMPARE(next, 42);
}

void TestCompatDataStream::invalidFollowedByData()
{
    // The bytes after the flag are not the null string marker 0xFFFFFFFF, so they belong to what
    // follows and the position stays at 4 + 1.
    Reader r(be32(0) + QByteArray(1, 1) + be32(5));
    QVERIFY(!r.read().isValid());
    QCOMPARE(r.buffer.pos(), 5);
}

void TestCompatDataStream::currentValuesUnchanged_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("float") << QVariant(2.25f);
    QTest::newRow("string") << QVariant(QString("hello"));
    QTest::newRow("string-list") << QVariant(QStringList({"a", "b"}));
    QTest::newRow("point") << QVariant(QPointF(1, 2));
    QTest::newRow("size") << QVariant(QSize(3, 4));
    QTest::newRow("uint") << QVariant(7u);
    QTest::newRow("nested") << QVariant(QVariantList({1, QVariantMap({{"k", QStringList({"x"})}})}));
}

void TestCompatDataStream::currentValuesUnchanged()
{
    QFETCH(QVariant, value);
    Reader r(variantBytes(value));
    QCOMPARE(r.read(), value);
    QCOMPARE(r.stream.status(), QDataStream::Ok);
    QVERIFY(r.buffer.atEnd());
}

void TestCompatDataStream::endOfData()
{
    Reader r(QByteArray("\0\0", 2));
    QCOMPARE(peekInt32(r.stream), 0);
    QVERIFY(!r.read().isValid());
    QCOMPARE(r.stream.status(), QDataStream::ReadPastEnd);

    // Three of the eight payload bytes exist. They are consumed and the status is expected to stay
    // Ok, unlike the cut-off type id above.
    Reader shortFloat(be32(135) + QByteArray(1, 0) + QByteArray(3, 0));
    shortFloat.read();
    QCOMPARE(shortFloat.stream.status(), QDataStream::Ok);
    QVERIFY(shortFloat.buffer.atEnd());
}

void TestCompatDataStream::peek()
{
    Reader r(be32(0x01020304) + be32(9));
    QCOMPARE(peekInt32(r.stream), 0x01020304);
    QCOMPARE(r.buffer.pos(), 0);
}

void TestCompatDataStream::hostileValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("string-list-count") << be32(11) + QByteArray(1, 0) + be32(0xFFFFFFF0u);
    QTest::newRow("polygon-count") << be32(86) + QByteArray(1, 0) + be32(0x7FFFFFFFu);
    QTest::newRow("list-count") << be32(9) + QByteArray(1, 0) + be32(0x7FFFFFFFu);
    // Each round adds a list whose one element is the next list, 9 bytes a level, so a reader that
    // recurses without a limit could exhaust the stack.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += be32(9) + QByteArray(1, 0) + be32(1);
    QTest::newRow("deep-nesting") << deep;
    QTest::newRow("image") << be32(70) + QByteArray(1, 0) + QByteArray(64, 'x');
    QTest::newRow("user-type") << be32(127) + QByteArray(1, 0) + be32(4) + QByteArray("QFoo");
}

void TestCompatDataStream::hostileValues()
{
    QFETCH(QByteArray, data);
    Reader r(data);
    QVERIFY(!r.read().isValid());
    // Which error is reported is left open; it just must not be Ok.
    QVERIFY(r.stream.status() != QDataStream::Ok);
}

void TestCompatDataStream::legacyFlag()
{
    CompatDataStream stream(nullptr);
    QVERIFY(stream.isLegacyFormat());
    stream.clearLegacyFormat();
    QVERIFY(!stream.isLegacyFormat());
    QCOMPARE(stream.byteOrder(), QDataStream::BigEndian);
    // Without a device there is nothing to peek at, and the result is 0.
    QCOMPARE(peekInt32(stream), 0);
}

void TestCompatDataStream::placeholderOnlyInLegacyFormat_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<QStringList>("keys");
    const QByteArray nullString = be32(0xFFFFFFFFu);
    const QByteArray keyA = be32(2) + QByteArray("\0a", 2);
    const QByteArray keyB = be32(2) + QByteArray("\0b", 2);
    const QByteArray invalid = be32(0) + QByteArray(1, 1);
    const QByteArray seven = be32(2) + QByteArray(1, 0) + be32(7);
    // An old stream's invalid value carries a null string; in a current stream a null string
    // after an invalid value is the next key.
    QTest::newRow("legacy placeholder") << true << QByteArray(keyA + invalid + nullString + keyB + seven)
                                        << QStringList({"a", "b"});
    QTest::newRow("current null key") << false << QByteArray(keyA + invalid + nullString + seven)
                                      << QStringList({"", "a"});
}

void TestCompatDataStream::placeholderOnlyInLegacyFormat()
{
    QFETCH(bool, legacy);
    QFETCH(QByteArray, pairs);
    QFETCH(QStringList, keys);
    // A hash of two pairs, then 42, which is read correctly only if the placeholder was handled
    // right.
    Reader r(be32(28) + QByteArray(1, 0) + be32(2) + pairs + be32(42));
    if (!legacy)
        r.stream.clearLegacyFormat();
    const QVariantHash hash = r.read().toHash();
    QCOMPARE(r.stream.status(), QDataStream::Ok);
    // QHash has no fixed key order, so the keys are sorted before comparing.
    QStringList read = hash.keys();
    read.sort();
    QCOMPARE(read, keys);
    QVERIFY(!hash.value("a").isValid());
    QCOMPARE(hash.value(legacy ? "b" : QString()).toInt(), 7);
    qint32 next = 0;
    r.stream >> next;
    QCOMPARE(next, 42);
}

QTEST_GUILESS_MAIN(TestCompatDataStream)
#include "tst_compatdatastream.moc"
