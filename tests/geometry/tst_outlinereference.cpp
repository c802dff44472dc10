/*
 * Runs production outline code and its reference counterpart on the same generated input and
 * demands bit-identical results. The data functions build the rows from fixed-seed generators, so
 * every run sees the same images, rings and tolerances. The test bodies then check in stages: the
 * traced outline first, then the simplified rings made from it, so a failure points at the stage
 * that diverged. Two further tests bypass the tracer's own simplification call and feed polygons
 * straight to the free functions, one comparing whole rings and the other the keep flags of a
 * single Douglas-Peucker range.
 */
#include "outlinesimplification.h"
#include "outlinetracer.h"
#include "testsupportoutline.h"
#include "testsupportreference.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>

// The tracer and the simplification take shortcuts for speed (a block-wise start search, the
// longest edge found during the walk, plain arithmetic where it is exact, estimated distances and
// skipped blocks in Douglas-Peucker, edges compared only where they are near). Each must give the
// bits the plain forms in testsupportoutline.cpp give, on seeded inputs of every size.

namespace {

// Compares raw bytes because QPointF's own equality is fuzzy and would hide a last-bit difference.
// Bytes also tell 0.0 from -0.0. The size check comes first so that memcmp never reads past the
// shorter ring, and the empty check keeps null data pointers away from it.
bool identical(const QPolygonF &a, const QPolygonF &b)
{
    return a.size() == b.size()
           && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QPointF)) == 0);
}

QByteArray difference(const QPolygonF &actual, const QPolygonF &expected)
{
    // Ends at the first point whose bits differ, or at the shorter length when one ring is a
    // prefix of the other. With 3 points against 5 equal at the start, i is 3 and the shorter side
    // prints as "nothing".
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size()
           && std::memcmp(&actual.at(i), &expected.at(i), sizeof(QPointF)) == 0)
        ++i;
    const auto at = [i](const QPolygonF &polygon) {
        // Seventeen significant digits are enough to tell any two different finite doubles apart,
        // so a one-bit mismatch stays visible in the message.
        return i < polygon.size() ? QStringLiteral("(%1, %2)").arg(polygon.at(i).x(), 0, 'g', 17).arg(polygon.at(i).y(), 0, 'g', 17)
                                  : QStringLiteral("nothing");
    };
    return QStringLiteral("%1 points, expected %2; point %3 is %4, expected %5")
        .arg(actual.size())
        .arg(expected.size())
        .arg(i)
        .arg(at(actual), at(expected))
        .toUtf8();
}

double uniform(QRandomGenerator &random, double low, double high)
{
    // The double overload of bounded excludes its upper limit, so the draw starts at low and stays
    // below high, apart from rounding in the addition.
    return low + random.bounded(high - low);
}

// A tolerance spread over the whole range: below a pixel, a few pixels, far beyond the sprite.
float randomTolerance(QRandomGenerator &random)
{
    // Drawing the exponent evenly gives each power of ten the same share: an exponent of -3 gives
    // 0.001, 0.5 about 3.16. An even draw of the value itself would almost never land below a
    // pixel.
    return float(std::pow(10.0, uniform(random, -3.0, 6.0)));
}

QImage sprite(const QString &kind, int size, quint32 seed)
{
    if (kind == QLatin1String("ragged"))
        return Sprites::ragged(size, seed);
    if (kind == QLatin1String("symmetric"))
        return Sprites::symmetric(size, seed);
    // Any kind other than the two above ends up here, so a new kind needs its own branch before it
    // is used in a row.
    return Sprites::smooth(size, seed);
}

// Scales first and shifts second, keeping the order and number of points. With scale 0.37 and
// offset 0.1, an x of 10.5 becomes about 3.985, which is no longer a multiple of a half.
QPolygonF mapped(const QPolygonF &polygon, double scaleX, double scaleY, double offsetX, double offsetY)
{
    QPolygonF result;
    for (const QPointF &p : polygon)
        result.append(QPointF(p.x() * scaleX + offsetX, p.y() * scaleY + offsetY));
    return result;
}

} // namespace

// Qt Test pairs the slots by name: it calls the _data slot once to fill the table, then the
// matching test once per row. Renaming one without the other breaks the pair.
class TestOutlineReference : public QObject
{
    Q_OBJECT

private slots:
    void tracerMatchesReference_data();
    void tracerMatchesReference();
    void startSearchMatchesReference_data();
    void startSearchMatchesReference();
    void simplifyPolygonMatchesReference_data();
    void simplifyPolygonMatchesReference();
    void douglasPeuckerMatchesReference_data();
    void douglasPeuckerMatchesReference();
};

void TestOutlineReference::tracerMatchesReference_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("clickCentre");
    QTest::addColumn<QList<float>>("tolerances");

    // All rows draw from this one sequence, so adding, removing or reordering a draw changes every
    // later row, including its sprite seed.
    QRandomGenerator random(20261216);
    const int thresholds[] = { 0, 1, 31, 64, 127, 128, 200, 254 };
    const QImage::Format formats[] = { QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888 };
    // Many small sprites, a few large ones: the time goes into the few.
    const struct { int size; int seeds; } sizes[] = {
        { 16, 4 }, { 23, 3 }, { 37, 3 }, { 64, 3 }, { 100, 2 }, { 181, 2 }, { 256, 2 },
        { 512, 1 }, { 1024, 1 }, { 2048, 1 }, { 4096, 1 },
    };
    int row = 0;
    for (const auto &entry : sizes) {
        for (int s = 0; s < entry.seeds; ++s) {
            for (const char *kind : { "ragged", "smooth", "symmetric" }) {
                // Only "symmetric" has y as its second letter, so the three largest sizes run with
                // two kinds. That makes 120 rows up to size 512 and 12 above it.
                if (entry.size > 512 && kind[1] == 'y')
                    continue;
                for (int mode : { 0, 1 }) {
                    const quint32 seed = random.generate();
                    const int threshold = thresholds[random.bounded(int(std::size(thresholds)))];
                    // Now and then another image format, which the tracer converts first.
                    const int format = entry.size <= 256 && row % 5 == 4
                                           ? int(formats[random.bounded(int(std::size(formats)))])
                                           : int(QImage::Format_ARGB32);
                    // The periods 3 and 5 share no factor, so a centre start also meets a row
                    // eligible for another format, first at row 14.
                    const bool clickCentre = row % 3 == 2;
                    // Zero and a million pin both ends of the range; the random values fill the
                    // middle, and the last one, between 0.5 and 4, guarantees a tolerance of a few
                    // pixels in every row.
                    QList<float> tolerances = { 0.0f, 1e6f };
                    for (int k = 0; k < (entry.size >= 1024 ? 2 : 4); ++k)
                        tolerances.append(randomTolerance(random));
                    tolerances.append(float(uniform(random, 0.5, 4.0)));
                    QTest::addRow("%s %d #%d %s threshold %d%s", kind, entry.size, s, mode ? "straight" : "natural",
                                  threshold, clickCentre ? " centre" : "")
                        << QString::fromLatin1(kind) << entry.size << seed << mode << threshold << format
                        << clickCentre << tolerances;
                    ++row;
                }
            }
        }
    }
}

void TestOutlineReference::tracerMatchesReference()
{
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(quint32, seed);
    QFETCH(int, mode);
    QFETCH(int, threshold);
    QFETCH(int, format);
    QFETCH(bool, clickCentre);
    QFETCH(QList<float>, tolerances);

    QImage image = sprite(kind, size, seed);
    if (format != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format(format));
    // A default QPoint is (0, 0), and the same value goes to both the tracer and the reference, so
    // they begin from the same request.
    const QPoint start = clickCentre ? QPoint(size / 2, size / 2) : QPoint();

    OutlineTracer tracer;
    tracer.setStartPoint(start);
    tracer.trace(image, threshold, mode);
    const QPolygonF outline = Reference::traceOutline(image, threshold, mode, start);
    // The macro leaves the test on failure, so the simplification checks below run only once both
    // sides hold the same ring.
    QVERIFY2(identical(tracer.outline(), outline), difference(tracer.outline(), outline));

    // Mirroring reverses the winding and gives the free function a ring other than the one the
    // tracer walked. At size 16, a y of 0.5 becomes 15.5.
    QPolygonF flipped;
    for (const QPointF &p : outline)
        flipped.append(QPointF(p.x(), size - p.y()));
    QVERIFY(identical(rotateToLongestEdge(flipped), Reference::rotateToLongestEdge(flipped)));

    // One tracer serves all tolerances in turn, so a call that altered the stored outline would
    // show up as a mismatch at a later tolerance.
    for (float tolerance : tolerances) {
        const QPolygonF simplified = tracer.simplifiedOutline(tolerance);
        const QPolygonF expected = Reference::simplifiedOutline(outline, size, tolerance);
        QVERIFY2(identical(simplified, expected),
                 QByteArray("tolerance ") + QByteArray::number(tolerance, 'g', 9) + ": " + difference(simplified, expected));
    }
}

// The start search tests several pixels at once: a lone opaque pixel anywhere in a row, among
// pixels exactly at the threshold, must be found where a pixel-by-pixel search finds it.
void TestOutlineReference::startSearchMatchesReference_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("threshold");

    QRandomGenerator random(5511);
    // Widths just below, at and above powers of two put pixels into full blocks as well as into
    // the leftover at a row's end.
    const int widths[] = { 1, 2, 3, 7, 8, 9, 15, 16, 17, 19, 31, 33, 64, 65 };
    for (int width : widths) {
        for (int threshold : { -1, 0, 1, 127, 128, 254, 255 }) {
            QImage image(width, 4, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            // qRgba keeps only the low eight bits of alpha, so an unclamped -1 would turn into a
            // fully opaque 255.
            const int at = qBound(0, threshold, 255);
            // Repeated positions are harmless, they just leave fewer such pixels. The colour bytes
            // are nonzero on purpose: at threshold 0 these pixels have alpha 0 but are not zero as
            // whole values, so a test that looked beyond alpha would differ.
            for (int k = 0; k < width; ++k)
                image.setPixel(random.bounded(width), random.bounded(3), qRgba(1, 2, 3, at));
            // One step above the threshold is the tightest case: 128 against neighbours at 127. It
            // is set last so that no other pixel overwrites it. At 255 no alpha can be higher, and
            // 256 would wrap to 0, so that row has nothing above the threshold.
            if (threshold < 255)
                image.setPixel(random.bounded(width), 1 + random.bounded(3), qRgba(1, 2, 3, threshold + 1));
            QTest::addRow("width %d threshold %d", width, threshold) << image << threshold;
        }
    }
}

void TestOutlineReference::startSearchMatchesReference()
{
    QFETCH(QImage, image);
    QFETCH(int, threshold);

    for (int mode : { 0, 1 }) {
        OutlineTracer tracer;
        tracer.trace(image, threshold, mode);
        const QPolygonF expected = Reference::traceOutline(image, threshold, mode, QPoint());
        QVERIFY2(identical(tracer.outline(), expected), difference(tracer.outline(), expected));
        for (float tolerance : { 0.0f, 0.5f, 1e6f }) {
            const QPolygonF simplified = tracer.simplifiedOutline(tolerance);
            QVERIFY(identical(simplified, Reference::simplifiedOutline(expected, image.height(), tolerance)));
        }
    }
}

// Rings that are not traced outlines: off the half-pixel grid, far from the origin, tiny, with
// repeated points and straight runs. They take the exact turn tests and the distance bounds
// whose error budget depends on the coordinates' size.
void TestOutlineReference::simplifyPolygonMatchesReference_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QList<float>>("tolerances");

    QRandomGenerator random(7707);
    // Gives six values: zero, four between a hundredth and a hundred times the scale, and a
    // million. Callers pass a scale that suits their coordinates, otherwise nearly every tolerance
    // would keep or drop everything.
    const auto tolerances = [&random](double scale) {
        QList<float> list = { 0.0f };
        for (int k = 0; k < 4; ++k)
            list.append(float(scale * std::pow(10.0, uniform(random, -2.0, 2.0))));
        list.append(1e6f);
        return list;
    };

    for (int k = 0; k < 6; ++k) {
        OutlineTracer tracer;
        // Sizes cycle through 48, 96 and 192 while the sprite kind alternates, so the six rounds
        // cover each pairing once.
        const int size = 48 << (k % 3);
        tracer.trace(k % 2 ? Sprites::smooth(size, random.generate()) : Sprites::ragged(size, random.generate()), 0,
                     k % 2);
        const QPolygonF outline = tracer.outline();
        QTest::addRow("outline %d off the grid", k) << mapped(outline, 0.37, 0.61, 0.1, -3) << tolerances(0.5);
        QTest::addRow("outline %d far away", k) << mapped(outline, 1, 1, 1e6 + 0.3, -2e6) << tolerances(1);
        QTest::addRow("outline %d tiny", k) << mapped(outline, 1e-3, 1e-3, 0, 0) << tolerances(1e-3);
        QTest::addRow("outline %d as traced", k) << outline << tolerances(1);
    }
    for (int k = 0; k < 6; ++k) {
        const quint32 seed = random.generate();
        QTest::addRow("blob %d", k) << Shapes::blob(50 + 300 * k, seed) << tolerances(2);
    }
    // Walks on a coarse grid that stand still or go straight on now and then; a tenth is not a
    // binary fraction, so equal distances come out of the rounding unequal by a hair.
    for (int k = 0; k < 16; ++k) {
        QPolygonF walk;
        QPointF p(0, 0);
        const int count = 20 + 60 * k;
        const double scale = k % 3 ? 0.1 : 0.3;
        for (int i = 0; i < count; ++i) {
            // The position stays in whole steps and is scaled only here, so rounding does not
            // build up and a revisited cell gives exactly the same bits.
            walk.append(p * scale);
            // Values 4 and 5 leave the position alone, so about a third of the steps repeat the
            // previous point.
            const int step = random.bounded(6);
            if (step < 4)
                p += QPointF(step == 0 ? 1 : step == 1 ? -1 : 0, step == 2 ? 1 : step == 3 ? -1 : 0);
        }
        QTest::addRow("walk %d", k) << walk << tolerances(scale * 2);
    }
}

void TestOutlineReference::simplifyPolygonMatchesReference()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QList<float>, tolerances);

    for (float tolerance : tolerances) {
        const QPolygonF simplified = simplifyPolygon(polygon, tolerance);
        const QPolygonF expected = Reference::simplifyPolygon(polygon, tolerance);
        QVERIFY2(identical(simplified, expected),
                 QByteArray("tolerance ") + QByteArray::number(tolerance, 'g', 9) + ": " + difference(simplified, expected));
    }
}

void TestOutlineReference::douglasPeuckerMatchesReference_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<float>("tolerance");

    QRandomGenerator random(3141);
    for (int k = 0; k < 24; ++k) {
        OutlineTracer tracer;
        tracer.trace(Sprites::ragged(32 + 16 * k, random.generate()), 16, k % 2);
        QPolygonF polygon = tracer.outline();
        if (k % 3 == 1)
            polygon = mapped(polygon, 0.3, 0.7, 5e5, 0.1);
        const int count = int(polygon.size());
        if (count < 4)
            continue;
        // Starting in the first half leaves room behind it. With 100 points and first at 30, last
        // falls between 31 and 99; the smallest choice is the direct neighbour, a range with
        // nothing in between.
        const int first = random.bounded(count / 2);
        const int last = first + 1 + random.bounded(count - first - 1);
        QTest::addRow("outline %d", k) << polygon << first << last << float(std::pow(10.0, uniform(random, -2.0, 1.5)));
    }
}

void TestOutlineReference::douglasPeuckerMatchesReference()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(float, tolerance);

    QList<bool> keep(polygon.size(), false);
    // Both ends are marked beforehand, since they bound the range being simplified.
    keep[first] = keep[last] = true;
    // Copied before the first call, because that call writes its result into keep; a later copy
    // would hand the reference flags that are already set.
    QList<bool> expected = keep;
    simplifyDouglasPeucker(tolerance, polygon, first, last, keep);
    Reference::simplifyDouglasPeucker(tolerance, polygon, first, last, expected);
    // Compares the flags of the whole polygon, so a write outside first to last fails as well.
    QCOMPARE(keep, expected);
}

// The tests work on QImage and plain geometry, so no application object is created. The moc output
// is included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestOutlineReference)
#include "tst_outlinereference.moc"
