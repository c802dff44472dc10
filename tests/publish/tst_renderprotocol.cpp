/*
 * Tests the encoding between the program and its renderer by sending data through it and comparing
 * what comes out. Seeded random values go through appendValue and ValueReader and are compared as
 * Qt stream bytes. Frame bytes are cut into steps of several sizes and fed to FrameReader, which
 * gathers whole frames, or to FrameDecoder, which hands out pieces. The remaining tests cover the
 * setup message and the shortening of texts. The tests share no state: each builds its own input,
 * with rows from its _data function where it has one.
 */
#include "renderprotocol.h"
#include "testsupportpublish.h"

#include "templatedata.h"

#include <QDataStream>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace publish;
using RenderProtocol::Frame;

// What the program hands its renderer and hears back: the template data reads back as the same
// values of the same types, frames come out whole however the bytes arrive, and a reason of the
// engine reads as a person can take it in.
class TestRenderProtocol : public QObject
{
    Q_OBJECT

private slots:
    void valuesReadBackAsTheyWere_data();
    void valuesReadBackAsTheyWere();
    void templateDataReadsBack();
    void unreadableValues_data();
    void unreadableValues();
    void framesAsTheBytesArrive();
    void framesPieceByPiece_data();
    void framesPieceByPiece();
    void malformedFrames_data();
    void malformedFrames();
    void setupReadsBack();
    void readableReason_data();
    void readableReason();
    void headOf_data();
    void headOf();
};

namespace {

// The reference: Qt's own stream of a value holds its type and its bits, maps and lists entry by
// entry, so two values stream alike exactly when they are the same values of the same types.
QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version is set before anything is written, so both sides of a comparison use the same
    // fixed format whatever Qt the test runs with.
    stream.setVersion(QDataStream::Qt_6_4);
    stream << value;
    return bytes;
}

// Sends a value through the encoder and a fresh reader. A failure comes back as a marker string
// instead of ending the test, so the caller's comparison fails and shows which of the two steps
// refused the value.
QVariant readBack(const QVariant &value)
{
    QByteArray bytes;
    if (!RenderProtocol::appendValue(bytes, value))
        return QStringLiteral("<not encoded>");
    RenderProtocol::ValueReader reader;
    QVariant read;
    if (!reader.read(bytes, read))
        return QStringLiteral("<not read>");
    return read;
}

// Picks among doubles that a careless encoding would change. The default branch takes two of the
// six draws.
double randomDouble(QRandomGenerator &random)
{
    switch (random.bounded(6)) {
    case 0:
        // Equal to 0.0 under ==, but with another sign bit, which the comparison of streamed bytes
        // does notice.
        return -0.0;
    case 1:
        return std::numeric_limits<double>::denorm_min() * random.bounded(1000);
    case 2:
        return std::numeric_limits<double>::max() / (1 + random.bounded(10));
    case 3:
        // Whole numbers from -256 to 256 that are still doubles: they must not come back as
        // integers.
        return std::round(random.bounded(512.0)) - 256;
    default: {
        // Any bit pattern can come up here, so NaN and the infinities are replaced with 1.5 and
        // the function returns finite numbers only.
        quint64 bits = random.generate64();
        double value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        return std::isfinite(value) ? value : 1.5;
    }
    }
}

// Makes 0 to 11 UTF-16 code units. About a quarter are drawn from the whole range 0 to 0xFFFF, so
// a text can hold a null character or half of a surrogate pair, and both have to survive the trip
// unchanged.
QString randomText(QRandomGenerator &random)
{
    QString text;
    const int length = random.bounded(12);
    for (int i = 0; i < length; ++i)
        text.append(QChar(char16_t(random.bounded(4) == 0 ? random.bounded(0x10000) : 'a' + random.bounded(26))));
    return text;
}

QVariant randomValue(QRandomGenerator &random, int depth)
{
    // Kinds 11 to 13 are the point, the list and the map. Past depth 3 they are left out, which
    // ends the recursion: a list at depth 3 can still hold entries, but those at depth 4 are drawn
    // from kinds 0 to 10.
    const int kind = random.bounded(depth > 3 ? 11 : 14);
    switch (kind) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(random.bounded(2) == 0);
    case 2:
        return QVariant(int(random.generate()));
    case 3:
        return QVariant(uint(random.generate()));
    case 4:
        return QVariant(qlonglong(random.generate64()));
    case 5:
        return QVariant(qulonglong(random.generate64()));
    case 6:
    case 7:
        return QVariant(randomDouble(random));
    case 8:
        return QVariant(randomText(random));
    case 9:
        // A string list is a type of its own and must not come back as a general list of variants.
        return QVariant(QStringList({randomText(random), randomText(random)}));
    case 10:
        // Near misses of a point map: other keys, other types, other sizes.
        switch (random.bounded(4)) {
        case 0:
            return QVariantMap({{"x", 1}, {"y", 2.5}});
        case 1:
            return QVariantMap({{"x", 1.0}, {"z", 2.5}});
        case 2:
            return QVariantMap({{"x", 1.0}});
        default:
            return QVariantMap({{"x", 1.0}, {"y", 2.0}, {"z", 3.0}});
        }
    case 11:
        return pointToVariant(QPointF(randomDouble(random), randomDouble(random)));
    case 12: {
        QVariantList list;
        const int count = random.bounded(6);
        for (int i = 0; i < count; ++i)
            list.append(randomValue(random, depth + 1));
        return list;
    }
    default: {
        // Two draws can give the same key, the empty text for instance. The later value then
        // replaces the earlier one, so the map may hold fewer than count entries.
        QVariantMap map;
        const int count = random.bounded(6);
        for (int i = 0; i < count; ++i)
            map.insert(randomText(random), randomValue(random, depth + 1));
        return map;
    }
    }
}

} // namespace

void TestRenderProtocol::valuesReadBackAsTheyWere_data()
{
    QTest::addColumn<quint32>("seed");
    // Each seed is a row of its own, so a failure names the seed, and that row can be run alone to
    // build the same value again.
    for (quint32 seed = 1; seed <= 200; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestRenderProtocol::valuesReadBackAsTheyWere()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QVariant value = randomValue(random, 0);
    // Compares the streamed bytes because QVariant's own comparison is too lenient: it takes an
    // int 1 and a double 1.0 as equal, and 0.0 and -0.0 too.
    QCOMPARE(streamed(readBack(value)), streamed(value));
}

// The data of a document as a template sees it, with points shared where the data was built.
void TestRenderProtocol::templateDataReadsBack()
{
    ExporterFolder spec;
    spec.parameters =
        "<global><parameter><name>ratio</name><type>float</type><default>32</default></parameter></global>"
        "<body><parameter><name>kind</name><type>string</type><default>dynamic</default></parameter></body>"
        "<fixture><parameter><name>bits</name><type>uint16</type><default>7</default></parameter></fixture>";
    QTemporaryDir dir;
    const auto exporter = loadExporter(dir.path(), spec);
    ElementListModel document;
    // The document is given a plain pointer. It is declared after the exporter, so it is destroyed
    // first.
    document.setExporter(exporter.get());
    for (int i = 0; i < 3; ++i) {
        Element *body = addBody(document, QString("b%1").arg(i), QSize(20, 10), QPointF(5, 5));
        // The vertex at (5, 2) dents the outline, so the polygon is concave.
        addPolygon(body, QPolygonF({{1, 1}, {9, 1}, {9, 4}, {5, 2}, {1, 4}}));
        addCircle(body, QPointF(5, 5), 2.25);
    }
    const QVariantMap data = buildTemplateData(document);

    QByteArray bytes;
    QVERIFY(RenderProtocol::appendValue(bytes, data));
    RenderProtocol::ValueReader reader;
    QVariant read;
    QVERIFY(reader.read(bytes, read));
    QCOMPARE(streamed(read), streamed(data));
}

void TestRenderProtocol::unreadableValues_data()
{
    QTest::addColumn<int>("cut"); // bytes left out at the end; -1: a byte added
    QTest::newRow("last byte") << 1;
    QTest::newRow("half") << 40;
    QTest::newRow("one too many") << -1;
}

void TestRenderProtocol::unreadableValues()
{
    QFETCH(int, cut);
    QByteArray bytes;
    QVERIFY(RenderProtocol::appendValue(bytes, QVariantMap({{"name", "crate"}, {"points", QVariantList({1.5, 2, true})}})));
    // A negative cut appends a null byte to an otherwise complete value. The reader has to refuse
    // that as well: a value must use up all the bytes it is given.
    bytes = cut < 0 ? bytes + '\0' : bytes.left(bytes.size() - cut);
    RenderProtocol::ValueReader reader;
    QVariant read;
    QVERIFY(!reader.read(bytes, read));
}

void TestRenderProtocol::framesAsTheBytesArrive()
{
    // Frames without a payload stand first and last, and the 70000 bytes need many appends at the
    // smaller steps.
    const QList<QPair<Frame, QByteArray>> sent = {
        {Frame::Loaded, {}}, {Frame::Body, QByteArray(70000, 'b')}, {Frame::Failed, "why"}, {Frame::End, {}}};
    QByteArray bytes;
    for (const auto &[kind, payload] : sent)
        RenderProtocol::appendFrame(bytes, kind, payload);
    // Steps of 1 and 7 bytes split even a header of 9 bytes. The last step brings all four frames
    // in a single append.
    for (const qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), bytes.size()}) {
        RenderProtocol::FrameReader reader;
        QList<QPair<Frame, QByteArray>> received;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            // The final append is shorter when the step does not divide the total: 70039 bytes in
            // steps of 4096 leave 407 for the eighteenth.
            reader.append(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
            Frame kind;
            QByteArray payload;
            // One append can complete several frames, so next is asked until it has no more.
            while (reader.next(kind, payload))
                received.append({kind, payload});
        }
        QCOMPARE(received, sent);
        QCOMPARE(reader.pending(), 0);
        QVERIFY(!reader.malformed());
    }
}

// The decoder hands a frame's payload on in the pieces the bytes bring, and knows when bytes of
// a frame have come whose end has not: a part of a header as well as of a payload.
void TestRenderProtocol::framesPieceByPiece_data()
{
    QTest::addColumn<qsizetype>("cut"); // bytes of the answer left out at its end
    QTest::addColumn<bool>("midFrame");

    QTest::newRow("whole") << qsizetype(0) << false;
    // The last frame is a header of 9 bytes and a payload of 3.
    QTest::newRow("one byte of the last header") << qsizetype(11) << true;
    QTest::newRow("eight bytes of the last header") << qsizetype(4) << true;
    QTest::newRow("all but the payload's last byte") << qsizetype(1) << true;
    // These 12 bytes are the whole last frame, so the bytes stop at a frame's end: the decoder is
    // not inside a frame, although Rendered never came.
    QTest::newRow("before the last frame") << qsizetype(12) << false;
}

void TestRenderProtocol::framesPieceByPiece()
{
    QFETCH(qsizetype, cut);
    QFETCH(bool, midFrame);

    const QByteArray part(300000, 'p');
    QByteArray bytes;
    RenderProtocol::appendFrame(bytes, Frame::Loaded);
    RenderProtocol::appendFrame(bytes, Frame::Part, part);
    RenderProtocol::appendFrame(bytes, Frame::Rendered, "end");
    bytes.chop(cut);
    for (const qsizetype step : {qsizetype(1), qsizetype(5), qsizetype(65536), bytes.size()}) {
        RenderProtocol::FrameDecoder decoder;
        QList<QPair<Frame, QByteArray>> frames;
        QByteArray payload;
        // Counts payload pieces for the check at the end of the loop. With steps of 65536 the
        // 300000 bytes take at least 5 pieces, and the check asks for 300000 / 65536 = 4. When one
        // step holds everything, the bound is 0.
        int pieces = 0;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            QByteArrayView left = QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at));
            // The loop relies on next taking the bytes it has used off the front of left. One step
            // can hold the end of one frame and the start of another.
            while (!left.isEmpty()) {
                const RenderProtocol::FrameDecoder::Piece piece = decoder.next(left);
                QVERIFY(piece.what != RenderProtocol::FrameDecoder::Piece::What::Malformed);
                if (piece.what == RenderProtocol::FrameDecoder::Piece::What::Payload) {
                    QVERIFY(piece.payload.size() <= step);
                    payload += piece.payload.toByteArray();
                    ++pieces;
                }
                // Tested apart from the payload, since a frame such as Loaded ends without having
                // any. The exchange leaves payload empty, so the next frame does not start with
                // this one's bytes.
                if (piece.ends)
                    frames.append({piece.kind, std::exchange(payload, QByteArray())});
            }
        }
        QList<QPair<Frame, QByteArray>> whole = {{Frame::Loaded, {}}, {Frame::Part, part}, {Frame::Rendered, "end"}};
        // Every cut above zero is at most 12 bytes and so falls within the last frame. That frame
        // alone goes missing.
        if (cut > 0)
            whole.removeLast();
        QCOMPARE(frames, whole);
        QCOMPARE(decoder.midFrame(), midFrame);
        QVERIFY(!decoder.malformed());
        // A payload is never gathered by the decoder: every piece is what one step brought.
        QVERIFY(pieces >= part.size() / step);
    }
}

void TestRenderProtocol::malformedFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("malformed");
    QTest::newRow("kind zero") << QByteArray(RenderProtocol::headerSize, '\0') << true;
    // The eight bytes after the kind are zero, so the length is harmless and the kind alone makes
    // the frame malformed.
    QTest::newRow("kind past the last") << QByteArray(1, char(quint8(Frame::Exception) + 1)) + QByteArray(8, '\0') << true;
    // The header announces 2^40 bytes and nothing follows it: the length has to be refused from
    // the header, before any payload comes.
    QTest::newRow("length past any answer") << RenderProtocol::frameHeader(Frame::Rendered, quint64(1) << 40) << true;
    QTest::newRow("cut short") << RenderProtocol::frameHeader(Frame::Rendered, 10) + "12345" << false;
}

void TestRenderProtocol::malformedFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, malformed);
    RenderProtocol::FrameReader reader;
    reader.append(bytes);
    Frame kind;
    QByteArray payload;
    // Neither sort of row yields a frame; malformed is what tells bytes that can never become one
    // from bytes that are incomplete.
    QVERIFY(!reader.next(kind, payload));
    QCOMPARE(reader.malformed(), malformed);
    // Pending counts the header too: for the row cut short it is 9 + 5 = 14.
    QCOMPARE(reader.pending(), bytes.size());
    // What follows bytes that are no frame is not held; a frame cut short waits for the rest.
    const QByteArray more(1 << 20, 'm');
    if (malformed) {
        for (int i = 0; i < 4; ++i)
            reader.append(more);
        // Still the count from before the 4 MiB were appended.
        QCOMPARE(reader.pending(), bytes.size());
        QVERIFY(!reader.next(kind, payload));
        return;
    }
    // The five bytes that the announced length of 10 still lacks.
    reader.append("67890");
    QVERIFY(reader.next(kind, payload));
    QCOMPARE(kind, Frame::Rendered);
    QCOMPARE(payload, QByteArray("1234567890"));
    QCOMPARE(reader.pending(), 0);
}

void TestRenderProtocol::setupReadsBack()
{
    // The explicit length of 7 keeps the null byte and what follows it; without it the array would
    // end after "qm". The empty entry between two others checks that it keeps its place in the
    // list.
    const RenderProtocol::Setup setup{"/exporters/mine", "t\u00e4mplate.txt", {"/a/PlugIns", "/b"}, {QByteArray("qm\0data", 7), QByteArray(), "de"}};
    const std::optional<RenderProtocol::Setup> read = RenderProtocol::decodeSetup(RenderProtocol::encodeSetup(setup));
    QVERIFY(read);
    QCOMPARE(read->exporterFolder, setup.exporterFolder);
    QCOMPARE(read->templateName, setup.templateName);
    QCOMPARE(read->pluginPaths, setup.pluginPaths);
    QCOMPARE(read->translations, setup.translations);
    // Decoding is strict at both ends: one byte too many is refused, and so are three too few.
    QVERIFY(!RenderProtocol::decodeSetup(RenderProtocol::encodeSetup(setup) + "x"));
    QVERIFY(!RenderProtocol::decodeSetup(RenderProtocol::encodeSetup(setup).chopped(3)));
}

void TestRenderProtocol::readableReason_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readable");

    const QString unclosed = "Unclosed tag in template t.txt. Expected one of: (elif else endif)";
    QTest::newRow("one place") << unclosed + ", line 3, t.txt" << unclosed + ", line 3, t.txt";
    // Appends 30000 places to one message. Only the first is to remain, and the expected text has
    // no ellipsis, so the repeated places must be dropped before the length limit is applied.
    QString repeated = unclosed;
    for (int line = 1; line <= 30000; ++line)
        repeated += QString(", line %1, t.txt").arg(line);
    QTest::newRow("every place of 30000") << repeated << unclosed + ", line 1, t.txt";
    // The run of places is not at the end of the text, so nothing is dropped.
    QTest::newRow("places then more text") << "a, line 1, t.txt, line 2, t.txt, and more" << "a, line 1, t.txt, line 2, t.txt, and more";
    QTest::newRow("no places") << "Template not found, absent.txt" << "Template not found, absent.txt";
    // The limit is 1000 code units with the ellipsis: 999 of the text and one for the mark.
    QTest::newRow("long text") << QString(5000, 'e') << QString(999, 'e') + QChar(0x2026);
    // U+1F600, two code units, whose first unit would be the 999th kept.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("pair at the cut") << QString(998, 'e') + smile.repeated(100) << QString(998, 'e') + QChar(0x2026);
    // 997 letters and the pair's two units make exactly 999, so the pair stays whole.
    QTest::newRow("pair before the cut") << QString(997, 'e') + smile.repeated(100)
                                         << QString(997, 'e') + smile + QChar(0x2026);
}

void TestRenderProtocol::readableReason()
{
    QFETCH(QString, text);
    QFETCH(QString, readable);
    QCOMPARE(RenderProtocol::readableReason(text), readable);
}

void TestRenderProtocol::headOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("head");

    // U+1F600, two code units.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("as long") << "abcde" << 5 << "abcde";
    QTest::newRow("longer") << "abcdef" << 3 << "abc";
    QTest::newRow("nothing kept") << "abc" << 0 << "";
    // Lengths count code units. Three units would be "ab" and the first half of the pair, so the
    // half is dropped and the head is one unit shorter than allowed.
    QTest::newRow("pair at the cut") << "ab" + smile + "c" << 3 << "ab";
    QTest::newRow("pair before the cut") << "ab" + smile + "c" << 4 << "ab" + smile;
    QTest::newRow("pair after the cut") << "ab" + smile << 2 << "ab";
    QTest::newRow("pair as long") << "ab" + smile << 4 << "ab" + smile;
    // Eight units cut at 5 would split the third pair, which leaves two pairs, or 4 units.
    QTest::newRow("pairs only, odd cut") << smile.repeated(4) << 5 << smile.repeated(2);
}

void TestRenderProtocol::headOf()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, head);
    QCOMPARE(RenderProtocol::headOf(text, length), head);
}

QTEST_GUILESS_MAIN(TestRenderProtocol)
#include "tst_renderprotocol.moc"
