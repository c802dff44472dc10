#include "userfilewritedigest.h"

#include <QRandomGenerator>
#include <QTest>

#include <xxhash.h>

// The digest a streamed write is checked with, taken a piece at a time as the bytes arrive, is
// the library's digest of the whole bytes taken in one call, bit for bit, for any split of them;
// and a changed bit or a byte more changes it.
class TestUserFileWriteDigest : public QObject
{
    Q_OBJECT

private slots:
    void piecesGiveTheDigestOfTheWhole_data();
    void piecesGiveTheDigestOfTheWhole();
};

namespace {

QByteArray oneCall(const QByteArray &bytes)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.constData(), size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char *>(canonical.digest), int(sizeof canonical.digest));
}

} // namespace

void TestUserFileWriteDigest::piecesGiveTheDigestOfTheWhole_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qint64>("size");
    // Sizes around the library's inner blocks (16, 128, 240 bytes, 1 KiB stripes) and the
    // write's pieces (1 MiB).
    const qint64 sizes[] = {0, 1, 15, 16, 17, 128, 129, 240, 241, 1023, 1024, 1025, 4096, 65537, (1 << 20) + 3, 3 << 20};
    quint32 seed = 89;
    for (const qint64 size : sizes)
        QTest::newRow(qPrintable(QString("%1-bytes").arg(size))) << seed++ << size;
}

void TestUserFileWriteDigest::piecesGiveTheDigestOfTheWhole()
{
    QFETCH(quint32, seed);
    QFETCH(qint64, size);

    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    const QByteArray whole = oneCall(bytes);
    QCOMPARE(whole.size(), 16);
    QCOMPARE(UserFileWriteDigest::of(bytes), whole);
    for (int split = 0; split < 20; ++split) {
        UserFileWriteDigest digest;
        for (qint64 at = 0; at < size;) {
            // Empty pieces too, as a stream may hand them on.
            const qint64 piece = std::min<qint64>(size - at, random.bounded(split % 2 ? 300 : 200000));
            digest.add(QByteArrayView(bytes.constData() + at, piece));
            at += piece;
        }
        QCOMPARE(digest.result(), whole);
    }
    if (size > 0) {
        QByteArray changed = bytes;
        changed[random.bounded(int(size))] ^= char(1 << random.bounded(8));
        QVERIFY(UserFileWriteDigest::of(changed) != whole);
    }
    QVERIFY(UserFileWriteDigest::of(bytes + '\0') != whole);
}

QTEST_GUILESS_MAIN(TestUserFileWriteDigest)
#include "tst_userfilewritedigest.moc"
