/*
 * Checks that borders traced round the opaque pixels of small images come out point for point as
 * expected, and that their simplified forms are polygons fit for use. Sprites are drawn from
 * character rows, single pixels or painter calls and traced with a start point, alpha threshold
 * and mode; the outline is then compared with points worked out by hand, a pinned checksum or
 * general geometric rules. Traced points use image coordinates with y pointing down, whereas
 * simplified ones have y flipped to height minus y, so any comparison of the two must flip one
 * side. The start point has to be set before tracing, and simplifying works on the latest trace.
 * No tracer is shared between test functions, so none depends on what another left behind.
 */
#include "outlinesimplification.h"
#include "outlinetracer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>
#include <cstring>

namespace {

// One character per pixel: '#' opaque, '.' transparent, 'a', 'b', 'c' the alphas 1, 254 and 128.
QImage imageFromRows(const QStringList &rows)
{
    // The first row alone sets the width, so every later row must be at least that long: a shorter
    // one would be indexed past its end, and the surplus of a longer one is ignored. An empty list
    // gives a 0 x 0 image.
    const int height = int(rows.size());
    const int width = height ? int(rows.first().size()) : 0;
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int alpha = 0;
            switch (rows.at(y).at(x).toLatin1()) {
            case '#': alpha = 255; break;
            case 'a': alpha = 1; break;
            case 'b': alpha = 254; break;
            case 'c': alpha = 128; break;
            default: break;
            }
            // The colour is the same for every pixel, transparent ones included, so only alpha can
            // make a difference to a trace.
            image.setPixel(x, y, qRgba(10, 20, 30, alpha));
        }
    }
    return image;
}

// Whether two edges that are not neighbours on the ring share a point other than a vertex they
// both end at, whether neighbouring edges fold back along each other, or an edge has no length.
// Brute force over all pairs; the coordinates of traced outlines make every product exact.
bool meetsItself(const QPolygonF &polygon)
{
    // Sign of the turn from o over a to b: 1, -1, or 0 when the three lie on one line. Callers
    // multiply these signs, so reducing them to -1, 0 and 1 matters more than the size of the
    // area.
    const auto cross = [](const QPointF &o, const QPointF &a, const QPointF &b) {
        const double value = (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
        return (value > 0) - (value < 0);
    };
    // Tests the bounding box of a and b only. It means "p lies on the edge" just where the cross
    // product has already shown that p is on the line through a and b.
    const auto within = [](const QPointF &a, const QPointF &b, const QPointF &p) {
        return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
               && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
    };
    // A single point counts as meeting itself, because its one edge runs from the point back to
    // itself. Two distinct points pass both loops, so callers have to check the number of points
    // separately.
    const int n = int(polygon.size());
    for (int i = 0; i < n; ++i) {
        const QPointF a = polygon.at(i);
        const QPointF b = polygon.at((i + 1) % n);
        const QPointF c = polygon.at((i + 2) % n);
        // On one line, the sign of the dot product tells a fold from a straight run. With a = (0,
        // 0) and b = (4, 0), c = (2, 0) gives (-4)(-2) = 8, a fold back, while c = (6, 0) gives
        // -8, which is allowed. The n > 2 guard is needed because in a ring of two points c is a
        // again, which would always look like a fold.
        if (a == b || (n > 2 && cross(a, b, c) == 0 && QPointF::dotProduct(a - b, c - b) > 0))
            return true;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            // The first and the last edge meet at point 0 and so are neighbours, although their
            // indices are far apart.
            if (i == 0 && j == n - 1)
                continue;
            const QPointF a = polygon.at(i), b = polygon.at((i + 1) % n);
            const QPointF c = polygon.at(j), d = polygon.at((j + 1) % n);
            // o1 and o2 tell on which sides of edge a-b the ends of c-d lie, o3 and o4 the
            // reverse. Both products negative means that each edge has its ends strictly on
            // opposite sides of the other, a true crossing.
            const int o1 = cross(a, b, c), o2 = cross(a, b, d), o3 = cross(c, d, a), o4 = cross(c, d, b);
            if (o1 * o2 < 0 && o3 * o4 < 0)
                return true;
            if (o1 == 0 && o2 == 0) {
                // On one line: more than one common point is an overlap.
                const bool alongX = a.x() != b.x() || c.x() != d.x();
                // Edges on one line can be compared by a single coordinate. x serves unless both
                // edges are vertical, where every x is equal and only y tells the points apart.
                const auto at = [alongX](const QPointF &p) { return alongX ? p.x() : p.y(); };
                const double overlap = std::min(std::max(at(a), at(b)), std::max(at(c), at(d)))
                                       - std::max(std::min(at(a), at(b)), std::min(at(c), at(d)));
                if (overlap > 0)
                    return true;
                // An overlap of zero is one common end point and a negative one is a gap, so
                // neither counts. Going on here also keeps the touch test below for pairs that are
                // not on one line.
                continue;
            }
            // An end of one edge lying inside the other is a touch and counts; two edges ending at
            // the same point do not. A ring may therefore visit a point twice, as the straight
            // outline of two diagonal pixels does at (3, 3).
            if ((o1 == 0 && within(a, b, c) && !(c == a || c == b))
                || (o2 == 0 && within(a, b, d) && !(d == a || d == b))
                || (o3 == 0 && within(c, d, a) && !(a == c || a == d))
                || (o4 == 0 && within(c, d, b) && !(b == c || b == d)))
                return true;
        }
    }
    return false;
}

// Half the shoelace sum: positive when the points turn counter-clockwise in a y-up frame.
double signedArea(const QPolygonF &polygon)
{
    // For (0, 0), (4, 0), (0, 0.5) the only term that is not zero is 4 * 0.5 = 2, so the area is
    // 1; the same points in reverse order give -1. Fewer than three points give 0.
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon.at(i);
        const QPointF b = polygon.at((i + 1) % polygon.size());
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// The simplified outline is a usable polygon: at least three points, turning the way the traced
// outline does once y points up, never meeting itself, and made of the traced outline's own
// points.
void verifyUsableOutline(const OutlineTracer &tracer, const QPolygonF &simplified)
{
    // Mirroring y reverses the sense in which a ring turns. The traced outline is mirrored as
    // well, so that the signs of the two areas can be compared directly.
    QPolygonF flipped;
    for (const QPointF &p : tracer.outline())
        flipped.append(QPointF(p.x(), tracer.height() - p.y()));
    // Must come first, since meetsItself() lets a ring of two distinct points through. A failing
    // check returns from this helper only and not from the test that called it, which is why the
    // callers run it as their last step.
    QVERIFY2(simplified.size() >= 3, qPrintable(QDebug::toString(simplified)));
    // The product is positive only if both areas have the same sign and neither is zero, so a
    // reversed ring and a flat one both fail here.
    QVERIFY2(signedArea(simplified) * signedArea(flipped) > 0, qPrintable(QDebug::toString(simplified)));
    QVERIFY2(!meetsItself(simplified), qPrintable(QDebug::toString(simplified)));
    QVERIFY(enclosesArea(simplified));
    // Flipping y a second time leads back to the traced frame. Traced coordinates are whole or
    // half numbers, so nothing is lost to rounding on the way.
    for (const QPointF &p : simplified)
        QVERIFY(tracer.outline().contains(QPointF(p.x(), tracer.height() - p.y())));
}

// Two braced points alone would also read as the corners of a QRectF.
QPolygonF twoPoints(const QPointF &a, const QPointF &b)
{
    // The explicit list type picks the constructor that takes points.
    return QPolygonF(QList<QPointF>{ a, b });
}

// The pixel lies off centre and its x differs from its y, so swapped axes or a forgotten flip
// change the result. Its square spans y 7 to 8 in the image and, with a height of 10, y 2 to 3
// once flipped.
QImage singlePixel()
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(5, 7, qRgba(255, 0, 0, 255));
    return image;
}

// A round sprite with two lobes and a frayed rim of random faint pixels, as painted by hand, so
// that its border has long ragged runs. Integer arithmetic only, so it is the same everywhere.
QImage raggedSprite(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    const int centre = size / 2;
    const int radius = size * 3 / 8;
    quint32 seed = 2024;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Advances once for every pixel, whichever branch follows, so a pixel's noise depends
            // only on its place in row order. Unsigned overflow wraps by definition, and the code
            // below takes its values from the top bits because the low bits of such a generator
            // repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            const int dx = x - centre;
            // Stretching the vertical distance before measuring makes the shape flatter than it is
            // wide. At size 64 the radius is 24, which is passed 20 rows from the centre, where 20
            // * 5 / 4 = 25.
            const int dy = (y - centre) * 5 / 4;
            // Widens two opposite quarters, those where dx and dy are both positive or both not.
            // At size 64 this adds 24 / 5 = 4.
            const int lobe = (dx > 0) == (dy > 0) ? radius / 5 : 0;
            // The top two bits of the seed move the rim outwards by 0 to 3 pixels, separately for
            // each pixel, which is what frays it.
            const int rim = radius + lobe + int(seed >> 30);
            const int distance2 = dx * dx + dy * dy;
            int alpha = 0;
            if (distance2 < rim * rim)
                alpha = 255;
            else if (distance2 < (rim + 2) * (rim + 2))
                alpha = int(seed >> 25) & 0x7f;
            image.setPixel(x, y, qRgba(90, 60, 30, alpha));
        }
    }
    return image;
}

// FNV-1a over the bits of every coordinate: any change of a kept point or of their order shows.
quint64 checksum(const QPolygonF &polygon)
{
    quint64 hash = 14695981039346656037ull;
    for (const QPointF &p : polygon) {
        for (double value : { p.x(), p.y() }) {
            quint64 bits;
            // Copies the bits as they are, with no conversion of the value. As a result 0.0 and
            // -0.0, which compare equal as numbers, give different sums.
            std::memcpy(&bits, &value, sizeof bits);
            for (int i = 0; i < 8; ++i) {
                // Takes bytes by shifting, lowest first, so the sum does not depend on the byte
                // order of the machine. XOR has to come before the multiplication; the other order
                // would give different sums from the pinned ones.
                hash ^= (bits >> (8 * i)) & 0xff;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

} // namespace

// Qt Test calls the private slots in the order declared and, for each test, first runs the slot of
// the same name ending in _data to fill its table. Three tests share their name with the free
// function they check, so within this class those functions have to be called with a leading "::".
class TestOutlineTracer : public QObject
{
    Q_OBJECT

private slots:
    void trace_data();
    void trace();
    void tinySpritesInPixelFrame_data();
    void tinySpritesInPixelFrame();
    void noStartLeavesNoOutline_data();
    void noStartLeavesNoOutline();
    void givenStartMovesToTopOfRun();
    void readsEveryFormatLikePixel_data();
    void readsEveryFormatLikePixel();
    void retraceSeesChangedImage();
    void rotateToLongestEdge_data();
    void rotateToLongestEdge();
    void simplifyPolygon_data();
    void simplifyPolygon();
    void simplifiedOutline_data();
    void simplifiedOutline();
    void simplifiedOutlineKeepsTracer();
    void simplifiedOutlineOfRaggedSprite_data();
    void simplifiedOutlineOfRaggedSprite();
    void simplifiedOutlineKeepsOnlyCorners_data();
    void simplifiedOutlineKeepsOnlyCorners();
    void simplifiedOutlineIsUsable_data();
    void simplifiedOutlineIsUsable();
    void enclosesArea_data();
    void enclosesArea();
};

// Expected outlines are compared in order, starting point included. In these rows, an outline ends
// with the top of the start pixel: the midpoint of its top side in mode 0, its top left corner in
// mode 1. QPoint() stands for no choice: (0, 0) is transparent in several of these images and an
// outline is still found, while a transparent (1, 1) yields none.
void TestOutlineTracer::trace_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("threshold");
    // The mode is a plain int so that a row can also pass a value that is no mode at all.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPolygonF>("expected");

    const QImage diagonal = imageFromRows({ ".....", ".....", "..#..", "...#.", "....." });
    const QImage ring = imageFromRows({ "###", "#.#", "###" });
    const QImage block = imageFromRows({ "###", "###" });
    const QImage alphas = imageFromRows({ ".b#" });
    const QImage faint = imageFromRows({ "a.", ".c" });

    QTest::newRow("pixel natural") << singlePixel() << 0 << 0 << QPoint()
        << QPolygonF({ { 6, 7.5 }, { 5.5, 8 }, { 5, 7.5 }, { 5.5, 7 } });
    QTest::newRow("pixel straight") << singlePixel() << 0 << 1 << QPoint()
        << QPolygonF({ { 6, 7 }, { 6, 8 }, { 5, 8 }, { 5, 7 } });
    // Pixels that touch only at a corner belong to one outline. It passes the shared corner (3, 3)
    // on the way out and again on the way back, so the straight form lists that point twice.
    QTest::newRow("diagonal natural") << diagonal << 0 << 0 << QPoint()
        << QPolygonF({ { 3, 2.5 }, { 3.5, 3 }, { 4, 3.5 }, { 3.5, 4 }, { 3, 3.5 }, { 2.5, 3 },
                       { 2, 2.5 }, { 2.5, 2 } });
    QTest::newRow("diagonal straight") << diagonal << 0 << 1 << QPoint()
        << QPolygonF({ { 3, 2 }, { 3, 3 }, { 4, 3 }, { 4, 4 }, { 3, 4 }, { 3, 3 }, { 2, 3 }, { 2, 2 } });
    QTest::newRow("ring outer") << ring << 0 << 1 << QPoint()
        << QPolygonF({ { 3, 0 }, { 3, 3 }, { 0, 3 }, { 0, 0 } });
    // Pixel (1, 2) is the bottom middle of the ring and its upper side faces the hole. Starting
    // there follows the inner border, which turns the opposite way to the outer one because the
    // opaque pixels stay on the same hand.
    QTest::newRow("hole straight") << ring << 0 << 1 << QPoint(1, 2)
        << QPolygonF({ { 2, 2 }, { 2, 1 }, { 1, 1 }, { 1, 2 } });
    QTest::newRow("hole natural") << ring << 0 << 0 << QPoint(1, 2)
        << QPolygonF({ { 2, 1.5 }, { 1.5, 1 }, { 1, 1.5 }, { 1.5, 2 } });
    QTest::newRow("edge straight") << block << 0 << 1 << QPoint()
        << QPolygonF({ { 3, 0 }, { 3, 2 }, { 0, 2 }, { 0, 0 } });
    // The midpoint form has one point for each pixel side on the border: a 3 x 2 block has 2 * (3
    // + 2) = 10.
    QTest::newRow("edge natural") << block << 0 << 0 << QPoint()
        << QPolygonF({ { 1.5, 0 }, { 2.5, 0 }, { 3, 0.5 }, { 3, 1.5 }, { 2.5, 2 }, { 1.5, 2 },
                       { 0.5, 2 }, { 0, 1.5 }, { 0, 0.5 }, { 0.5, 0 } });
    // A pixel counts when its alpha is strictly greater than the threshold. The alphas in this row
    // are 0, 254 and 255, so 0 admits the last two, 254 only the last, 255 none, and -1 even the
    // transparent one.
    QTest::newRow("threshold 0") << alphas << 0 << 1 << QPoint()
        << QPolygonF({ { 3, 0 }, { 3, 1 }, { 1, 1 }, { 1, 0 } });
    QTest::newRow("threshold 254") << alphas << 254 << 1 << QPoint()
        << QPolygonF({ { 3, 0 }, { 3, 1 }, { 2, 1 }, { 2, 0 } });
    QTest::newRow("threshold 255") << alphas << 255 << 1 << QPoint() << QPolygonF();
    QTest::newRow("threshold -1") << alphas << -1 << 1 << QPoint()
        << QPolygonF({ { 3, 0 }, { 3, 1 }, { 0, 1 }, { 0, 0 } });
    // At threshold 0 the pixel of alpha 1 counts and joins its diagonal neighbour. At threshold 1
    // it drops out, and the trace begins at the pixel of alpha 128 instead.
    QTest::newRow("alpha 1 over 0") << faint << 0 << 1 << QPoint()
        << QPolygonF({ { 1, 0 }, { 1, 1 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 1, 1 }, { 0, 1 }, { 0, 0 } });
    QTest::newRow("alpha 128 over 1") << faint << 1 << 1 << QPoint()
        << QPolygonF({ { 2, 1 }, { 2, 2 }, { 1, 2 }, { 1, 1 } });
    // Without a chosen start, the pixel at the top right would come first in row order. Starting
    // at (0, 5) leads to the left column, and the outline begins at the top of that run, y = 4.
    QTest::newRow("start (0, 5) is chosen")
        << imageFromRows({ "..#", "...", "...", "...", "#..", "#..", "#..", "..." }) << 0 << 1
        << QPoint(0, 5) << QPolygonF({ { 1, 4 }, { 1, 7 }, { 0, 7 }, { 0, 4 } });
    // The image is 3 x 2, so x = 3 and y = 2 are the first coordinates outside it. A start out of
    // range leaves the outline empty and does not fall back to a search.
    QTest::newRow("start left of image") << block << 0 << 1 << QPoint(-1, 1) << QPolygonF();
    QTest::newRow("start right of image") << block << 0 << 1 << QPoint(3, 0) << QPolygonF();
    QTest::newRow("start below image") << block << 0 << 1 << QPoint(1, 2) << QPolygonF();
    QTest::newRow("start transparent") << ring << 0 << 1 << QPoint(1, 1) << QPolygonF();
    QTest::newRow("empty image") << imageFromRows({ "...", "..." }) << 0 << 0 << QPoint() << QPolygonF();
    // A threshold of -1 would accept any pixel, so the outline is empty here only because there
    // are no pixels to read.
    QTest::newRow("null image") << QImage() << -1 << 1 << QPoint() << QPolygonF();
    QTest::newRow("unknown mode") << block << 0 << 2 << QPoint() << QPolygonF();
}

void TestOutlineTracer::trace()
{
    QFETCH(QImage, image);
    QFETCH(int, threshold);
    QFETCH(int, mode);
    QFETCH(QPoint, start);
    QFETCH(QPolygonF, expected);

    OutlineTracer tracer;
    tracer.setStartPoint(start);
    tracer.trace(image, threshold, mode);
    QCOMPARE(tracer.outline(), expected);
    // Size, threshold and start are checked for the rows without an outline too. The start must
    // read back as it was given, even where the trace really began higher up the run.
    QCOMPARE(tracer.width(), image.width());
    QCOMPARE(tracer.height(), image.height());
    QCOMPARE(tracer.alphaThreshold(), threshold);
    QCOMPARE(tracer.startPoint(), start);
}

// Both modes put pixel (x, y) on the square (x, y)-(x + 1, y + 1), like the image and the editor:
// Natural gives the midpoints of the border sides, Straight the corners where the border turns.
void TestOutlineTracer::tinySpritesInPixelFrame_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPolygonF>("natural");
    QTest::addColumn<QPolygonF>("straight");

    QTest::newRow("single pixel") << singlePixel() << QPoint()
        << QPolygonF({ { 6, 7.5 }, { 5.5, 8 }, { 5, 7.5 }, { 5.5, 7 } })
        << QPolygonF({ { 6, 7 }, { 6, 8 }, { 5, 8 }, { 5, 7 } });

    // The block fills columns 2 to 5 and rows 1 to 6, so its border runs from (2, 1) to (6, 7): 20
    // pixel sides give 20 midpoints, but only 4 corners.
    QImage block(8, 8, QImage::Format_ARGB32);
    block.fill(Qt::transparent);
    for (int y = 1; y <= 6; ++y) {
        for (int x = 2; x <= 5; ++x)
            block.setPixel(x, y, qRgba(0, 0, 0, 255));
    }
    QTest::newRow("4 x 6 block") << block << QPoint()
        << QPolygonF({ { 3.5, 1 }, { 4.5, 1 }, { 5.5, 1 }, { 6, 1.5 }, { 6, 2.5 }, { 6, 3.5 },
                       { 6, 4.5 }, { 6, 5.5 }, { 6, 6.5 }, { 5.5, 7 }, { 4.5, 7 }, { 3.5, 7 },
                       { 2.5, 7 }, { 2, 6.5 }, { 2, 5.5 }, { 2, 4.5 }, { 2, 3.5 }, { 2, 2.5 },
                       { 2, 1.5 }, { 2.5, 1 } })
        << QPolygonF({ { 6, 1 }, { 6, 7 }, { 2, 7 }, { 2, 1 } });

    // Has an inward corner at (2, 3), where the border turns the other way. The straight form must
    // list it along with the five outward ones.
    const QImage lShape = imageFromRows({ "......", ".#....", ".#....", ".###..", "......" });
    QTest::newRow("L shape") << lShape << QPoint()
        << QPolygonF({ { 2, 1.5 }, { 2, 2.5 }, { 2.5, 3 }, { 3.5, 3 }, { 4, 3.5 }, { 3.5, 4 },
                       { 2.5, 4 }, { 1.5, 4 }, { 1, 3.5 }, { 1, 2.5 }, { 1, 1.5 }, { 1.5, 1 } })
        << QPolygonF({ { 2, 1 }, { 2, 3 }, { 4, 3 }, { 4, 4 }, { 1, 4 }, { 1, 1 } });

    const QImage ring = imageFromRows({ ".....", ".###.", ".#.#.", ".###.", "....." });
    QTest::newRow("ring, outer border") << ring << QPoint()
        << QPolygonF({ { 2.5, 1 }, { 3.5, 1 }, { 4, 1.5 }, { 4, 2.5 }, { 4, 3.5 }, { 3.5, 4 },
                       { 2.5, 4 }, { 1.5, 4 }, { 1, 3.5 }, { 1, 2.5 }, { 1, 1.5 }, { 1.5, 1 } })
        << QPolygonF({ { 4, 1 }, { 4, 4 }, { 1, 4 }, { 1, 1 } });
    // The start (2, 3) lies just below the hole at (2, 2), so the inner border is followed.
    QTest::newRow("ring, hole") << ring << QPoint(2, 3)
        << QPolygonF({ { 3, 2.5 }, { 2.5, 2 }, { 2, 2.5 }, { 2.5, 3 } })
        << QPolygonF({ { 3, 3 }, { 3, 2 }, { 2, 2 }, { 2, 3 } });
}

void TestOutlineTracer::tinySpritesInPixelFrame()
{
    QFETCH(QImage, image);
    QFETCH(QPoint, start);
    QFETCH(QPolygonF, natural);
    QFETCH(QPolygonF, straight);

    OutlineTracer tracer;
    tracer.setStartPoint(start);
    tracer.trace(image, 0, OutlineTracer::Natural);
    QCOMPARE(tracer.outline(), natural);
    // The same tracer is used again without setting the start, so the ring's hole also shows that
    // the start point outlasts a trace.
    tracer.trace(image, 0, OutlineTracer::Straight);
    QCOMPARE(tracer.outline(), straight);
    // Both outlines span the same pixels.
    QCOMPARE(natural.boundingRect(), straight.boundingRect());
}

void TestOutlineTracer::noStartLeavesNoOutline_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("start");

    // No alpha is greater than 255, so the search finds no pixel to start from.
    QTest::newRow("nothing opaque") << 255 << 0 << QPoint();
    QTest::newRow("start outside") << 0 << 1 << QPoint(40, 3);
    QTest::newRow("start transparent") << 0 << 0 << QPoint(1, 1);
    QTest::newRow("unknown mode") << 0 << -1 << QPoint();
}

void TestOutlineTracer::noStartLeavesNoOutline()
{
    QFETCH(int, threshold);
    QFETCH(int, mode);
    QFETCH(QPoint, start);

    OutlineTracer tracer;
    // The tracer has to hold a real outline first. Otherwise the empty result below could not show
    // that the second trace cleared the old points.
    tracer.trace(singlePixel(), 0, 1);
    QCOMPARE(tracer.outline().size(), 4);
    tracer.setStartPoint(start);
    tracer.trace(singlePixel(), threshold, mode);
    QVERIFY(tracer.outline().isEmpty());
    QVERIFY(tracer.simplifiedOutline(1).isEmpty());
}

void TestOutlineTracer::givenStartMovesToTopOfRun()
{
    const QImage bar = imageFromRows({ "....", ".#..", ".#..", ".##.", "...." });
    OutlineTracer automatic;
    automatic.trace(bar, 0, 0);
    // All three starts lie in the column x = 1, whose top is (1, 1), the pixel that the search
    // finds as well. The outlines must therefore agree in order and not just in their points.
    for (int y = 1; y <= 3; ++y) {
        OutlineTracer chosen;
        chosen.setStartPoint(QPoint(1, y));
        chosen.trace(bar, 0, 0);
        QCOMPARE(chosen.outline(), automatic.outline());
    }
    OutlineTracer tracer;
    // The pixel above (2, 3) is transparent, so the run is that one pixel and the list begins
    // elsewhere than above. The walk still goes round the whole shape: six corners, among them (2,
    // 1) at the top of the other column.
    tracer.setStartPoint(QPoint(2, 3));
    tracer.trace(bar, 0, 1);
    QVERIFY(!tracer.outline().isEmpty());
    QCOMPARE(tracer.outline().size(), 6);
    QVERIFY(tracer.outline().contains(QPointF(2, 1)));
}

void TestOutlineTracer::readsEveryFormatLikePixel_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
    QTest::newRow("RGBA64") << int(QImage::Format_RGBA64);
    QTest::newRow("Alpha8") << int(QImage::Format_Alpha8);
    QTest::newRow("Indexed8") << int(QImage::Format_Indexed8);
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
}

void TestOutlineTracer::readsEveryFormatLikePixel()
{
    QFETCH(int, format);
    QImage source(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        // Alpha is y * 16 + x, so each value from 0 to 255 occurs exactly once and an error of one
        // at a threshold shows. Pixel (13, 4) has alpha 77 and is rejected at threshold 77, while
        // (14, 4) with 78 is accepted.
        for (int x = 0; x < 16; ++x)
            source.setPixel(x, y, qRgba(x * 16, y * 16, 99, y * 16 + x));
    }
    const QImage image = source.convertToFormat(QImage::Format(format));
    OutlineTracer tracer;
    for (int threshold : { -1, 0, 1, 77, 128, 254, 255 }) {
        tracer.trace(image, threshold, 0);
        // Goes one pixel beyond each side. Positions outside must never count as opaque, not even
        // at threshold -1, where every position inside does.
        for (int y = -1; y <= 16; ++y) {
            for (int x = -1; x <= 16; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < 16 && y < 16;
                // The expectation is read from the converted image and not from the source,
                // because conversion can change alpha: formats without an alpha channel report 255
                // everywhere.
                const bool expected = inside && qAlpha(image.pixel(x, y)) > threshold;
                if (tracer.isOpaque(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2 threshold %3").arg(x).arg(y).arg(threshold)));
            }
        }
    }
}

void TestOutlineTracer::retraceSeesChangedImage()
{
    // A converted copy is reused between traces; changing the caller's image must show.
    QImage image = singlePixel().convertToFormat(QImage::Format_RGBA8888);
    OutlineTracer tracer;
    tracer.trace(image, 0, 1);
    QCOMPARE(tracer.outline(), QPolygonF({ { 6, 7 }, { 6, 8 }, { 5, 8 }, { 5, 7 } }));
    // Pixel (1, 1) comes before (5, 7) in row order, so the outline moves to it only if the second
    // trace reads the new contents.
    image.setPixel(1, 1, qRgba(0, 0, 0, 255));
    tracer.trace(image, 0, 1);
    QCOMPARE(tracer.outline(), QPolygonF({ { 2, 1 }, { 2, 2 }, { 1, 2 }, { 1, 1 } }));
    // A null image in between, then one of a different size: neither the old points nor the old
    // dimensions may carry over into the next trace.
    tracer.trace(QImage(), 0, 1);
    QVERIFY(tracer.outline().isEmpty());
    QImage other(3, 3, QImage::Format_RGBA8888);
    other.fill(Qt::black);
    tracer.trace(other, 0, 1);
    QCOMPARE(tracer.outline(), QPolygonF({ { 3, 0 }, { 3, 3 }, { 0, 3 }, { 0, 0 } }));
}

void TestOutlineTracer::rotateToLongestEdge_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QPolygonF>("expected");

    // The result begins at the end point of the longest edge, which so becomes the edge that
    // closes the ring. The order of the points around the ring does not change.
    QTest::newRow("empty") << QPolygonF() << QPolygonF();
    QTest::newRow("one point") << QPolygonF({ { 1, 2 } }) << QPolygonF({ { 1, 2 } });
    QTest::newRow("equal edges, first wins")
        << QPolygonF({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } })
        << QPolygonF({ { 2, 0 }, { 2, 2 }, { 0, 2 }, { 0, 0 } });
    QTest::newRow("closing edge longest")
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 5 } })
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 5 } });
    // The edges (1, 0)-(9, 0) and (9, 1)-(1, 1) are both 8 long. The earlier one decides, so the
    // ring starts at its end, (9, 0).
    QTest::newRow("middle edges longest")
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 9, 0 }, { 9, 1 }, { 1, 1 } })
        << QPolygonF({ { 9, 0 }, { 9, 1 }, { 1, 1 }, { 0, 0 }, { 1, 0 } });
    QTest::newRow("two equal longest")
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 1, 5 }, { 2, 5 }, { 2, 0 }, { 3, 0 }, { 3, -1 }, { 0, -1 } })
        << QPolygonF({ { 1, 5 }, { 2, 5 }, { 2, 0 }, { 3, 0 }, { 3, -1 }, { 0, -1 }, { 0, 0 }, { 1, 0 } });
}

void TestOutlineTracer::rotateToLongestEdge()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QPolygonF, expected);
    // The leading "::" is needed: without it the name would refer to this test slot, which takes
    // no arguments.
    QCOMPARE(::rotateToLongestEdge(polygon), expected);
}

void TestOutlineTracer::simplifyPolygon_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    // The column type is float, and Qt Test checks each streamed value against it, hence the f on
    // every tolerance below.
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<QPolygonF>("expected");

    const QPolygonF straightRun({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 3, 3 }, { 0, 3 } });
    const QPolygonF ragged({ { 0, 0 }, { 0.3, 0 }, { 1, 0.2 }, { 2, 0 }, { 3, 0 }, { 3, 3 }, { 0, 3 } });
    const QPolygonF square({ { 0, 0 }, { 3, 0 }, { 3, 3 }, { 0, 3 } });

    QTest::newRow("empty") << QPolygonF() << 1.0f << QPolygonF();
    QTest::newRow("one point") << QPolygonF({ { 4, 4 } }) << 1.0f << QPolygonF({ { 4, 4 } });
    QTest::newRow("two points, huge") << twoPoints({ 0, 0 }, { 1, 0 }) << 1e6f
                                      << twoPoints({ 0, 0 }, { 1, 0 });
    // At tolerance 0 a point goes only if it lies exactly on the line, as (1, 0) and (2, 0) do
    // here. In the ragged ring the bump at (1, 0.2) puts its neighbours off the line, so all of
    // them stay.
    QTest::newRow("tolerance 0 drops straight runs") << straightRun << 0.0f << square;
    QTest::newRow("tolerance 0 keeps ragged points") << ragged << 0.0f << ragged;
    QTest::newRow("tolerance 0.5") << ragged << 0.5f << square;
    // Two points far apart and the one farthest from the line through them.
    QTest::newRow("huge tolerance") << ragged << 1e6f << QPolygonF({ { 0, 0 }, { 3, 0 }, { 3, 3 } });
    QTest::newRow("duplicate points") << QPolygonF({ { 0, 0 }, { 0, 0 }, { 1, 0 }, { 1, 1 } }) << 0.0f
                                      << QPolygonF({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
    // Simplifying does not promise three points: a ring without extent comes back as two equal
    // ones.
    QTest::newRow("all coincident") << QPolygonF({ { 2, 2 }, { 2, 2 }, { 2, 2 } }) << 0.5f
                                    << twoPoints({ 2, 2 }, { 2, 2 });
    // The last point is a neighbour of the first one around the ring.
    QTest::newRow("last point next to the first")
        << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0.1, 0.1 } }) << 0.5f
        << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 4 } });
    // The last point is dropped by the radial pass and appended again.
    QTest::newRow("last point restored")
        << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 4.1, 4.1 } }) << 0.5f
        << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4.1, 4.1 } });
    // The first input point has no special standing. (2, 0) lies on the straight line from (0, 0)
    // to (4, 0) and is dropped.
    QTest::newRow("first point on a straight run")
        << QPolygonF({ { 2, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } }) << 0.5f
        << QPolygonF({ { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } });
    // 0.5 is exact in float and double, so these distances really equal the tolerance. (0.5, 0) is
    // still missing from the result, since it lies on the line from (0, 0) to (1, 0).
    QTest::newRow("distance equal to tolerance kept")
        << QPolygonF({ { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 1, 1 } }) << 0.5f
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
}

void TestOutlineTracer::simplifyPolygon()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(float, tolerance);
    QFETCH(QPolygonF, expected);
    QCOMPARE(::simplifyPolygon(polygon, tolerance), expected);
}

void TestOutlineTracer::simplifiedOutline_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<QPolygonF>("expected");

    // The traced corners (6, 7), (6, 8), (5, 8), (5, 7) flip to (6, 3), (6, 2), (5, 2), (5, 3).
    // All edges are equally long, so the first one decides and the ring starts at its end, (6, 2).
    QTest::newRow("pixel straight 0.5") << singlePixel() << 1 << 0.5f
        << QPolygonF({ { 6, 2 }, { 5, 2 }, { 5, 3 }, { 6, 3 } });
    QTest::newRow("pixel straight 0") << singlePixel() << 1 << 0.0f
        << QPolygonF({ { 6, 2 }, { 5, 2 }, { 5, 3 }, { 6, 3 } });
    QTest::newRow("pixel natural 0") << singlePixel() << 0 << 0.0f
        << QPolygonF({ { 5.5, 2 }, { 5, 2.5 }, { 5.5, 3 }, { 6, 2.5 } });
    // However large the tolerance, three of the four corners remain, so the result still encloses
    // an area.
    QTest::newRow("pixel straight huge") << singlePixel() << 1 << 1e9f
        << QPolygonF({ { 6, 2 }, { 5, 2 }, { 5, 3 } });
    // The ring starts at (2.5, 2), the end of the first traced edge of length 1. The points (3,
    // 1.5) and (3, 0.5) lie exactly 0.5 from the line x = 2.5 and are dropped: a point is kept
    // only if it is farther off than the tolerance.
    QTest::newRow("block natural 0.5") << imageFromRows({ "###", "###" }) << 0 << 0.5f
        << QPolygonF({ { 2.5, 2 }, { 2.5, 0 }, { 0, 0.5 }, { 0.5, 2 } });
}

void TestOutlineTracer::simplifiedOutline()
{
    QFETCH(QImage, image);
    QFETCH(int, mode);
    QFETCH(float, tolerance);
    QFETCH(QPolygonF, expected);

    OutlineTracer tracer;
    tracer.trace(image, 0, mode);
    QCOMPARE(tracer.simplifiedOutline(tolerance), expected);
}

void TestOutlineTracer::simplifiedOutlineKeepsTracer()
{
    OutlineTracer tracer;
    // A tracer that has not traced anything gives an empty result.
    QVERIFY(tracer.simplifiedOutline(1).isEmpty());
    tracer.trace(singlePixel(), 0, 0);
    const QPolygonF before = tracer.outline();
    // The result is flipped and starts at another point, so this shows that the work is done on a
    // copy and the stored outline keeps its order and frame.
    tracer.simplifiedOutline(2);
    QCOMPARE(tracer.outline(), before);
}

// The kept points of an ordinary sprite, pinned: faster ways to find them must find the same ones.
void TestOutlineTracer::simplifiedOutlineOfRaggedSprite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<int>("traced");
    QTest::addColumn<int>("kept");
    QTest::addColumn<quint64>("sum");

    // The sums cover order, starting point and exact coordinates, so they also change if
    // raggedSprite(), the threshold or checksum() is altered, not only when other points are kept.
    QTest::newRow("natural 0.5") << 0 << 0.5f << 360 << 116 << 0x36ea8ac72d067c18ull;
    QTest::newRow("natural 1") << 0 << 1.0f << 360 << 64 << 0x6913b8fb87cf1100ull;
    QTest::newRow("natural 2") << 0 << 2.0f << 360 << 24 << 0x98cc7f14ed75652eull;
    QTest::newRow("natural 4") << 0 << 4.0f << 360 << 8 << 0xf38efb8f15d25bdcull;
    QTest::newRow("straight 0.5") << 1 << 0.5f << 258 << 196 << 0xc456e56cb7d42a4bull;
    QTest::newRow("straight 1") << 1 << 1.0f << 258 << 78 << 0xa7acb1a32089945dull;
    QTest::newRow("straight 2") << 1 << 2.0f << 258 << 33 << 0x85b278eb4231e2d6ull;
    QTest::newRow("straight 4") << 1 << 4.0f << 258 << 9 << 0x9ee1a35266b8ade6ull;
}

void TestOutlineTracer::simplifiedOutlineOfRaggedSprite()
{
    QFETCH(int, mode);
    QFETCH(float, tolerance);
    QFETCH(int, traced);
    QFETCH(int, kept);
    QFETCH(quint64, sum);

    OutlineTracer tracer;
    tracer.trace(raggedSprite(64), 32, mode);
    QCOMPARE(tracer.outline().size(), traced);
    const QPolygonF simplified = tracer.simplifiedOutline(tolerance);
    // Compared before the checksum, since a wrong count says more about a failure than two
    // different hashes.
    QCOMPARE(simplified.size(), kept);
    QCOMPARE(checksum(simplified), sum);
    verifyUsableOutline(tracer, simplified);
}

// The start of the trace is a point like any other: a simplified sprite keeps no vertex just next
// to it.
void TestOutlineTracer::simplifiedOutlineKeepsOnlyCorners_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<int>("corners");

    QImage rectangle(60, 50, QImage::Format_ARGB32);
    rectangle.fill(Qt::transparent);
    // The painter is a temporary, so painting has ended by the end of the statement, before the
    // image is copied into the table.
    QPainter(&rectangle).fillRect(QRect(10, 10, 40, 30), Qt::black);

    QImage star(120, 120, QImage::Format_ARGB32);
    star.fill(Qt::transparent);
    {
        QPolygonF points;
        for (int k = 0; k < 10; ++k) {
            const double angle = M_PI * k / 5;
            // Ten points alternate between radius 50 for the tips and 20 for the notches, 36
            // degrees apart. The first tip is at (60, 10), straight above the centre, because y
            // points down.
            const double radius = k % 2 ? 20 : 50;
            points.append(QPointF(60 + radius * std::sin(angle), 60 - radius * std::cos(angle)));
        }
        QPainter painter(&star);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPolygon(points);
    }

    for (float tolerance : { 1.0f, 2.0f }) {
        const QString suffix = QStringLiteral(", tolerance %1").arg(tolerance);
        QTest::newRow(qPrintable("rectangle natural" + suffix)) << rectangle << 0 << tolerance << 4;
        QTest::newRow(qPrintable("rectangle straight" + suffix)) << rectangle << 1 << tolerance << 4;
    }
    // The painted tips are a few pixels wide; a larger tolerance makes each one vertex.
    QTest::newRow("star natural") << star << 0 << 3.0f << 10;
    QTest::newRow("star straight") << star << 1 << 3.0f << 10;
}

void TestOutlineTracer::simplifiedOutlineKeepsOnlyCorners()
{
    QFETCH(QImage, image);
    QFETCH(int, mode);
    QFETCH(float, tolerance);
    QFETCH(int, corners);

    OutlineTracer tracer;
    tracer.trace(image, 0, mode);
    const QPolygonF simplified = tracer.simplifiedOutline(tolerance);
    QCOMPARE(simplified.size(), corners);
    // Each kept vertex is a corner of the sprite: none sits on a straight stretch between two
    // others.
    const int n = int(simplified.size());
    for (int i = 0; i < n; ++i) {
        const QPointF a = simplified.at((i + n - 1) % n);
        const QPointF p = simplified.at(i);
        const QPointF b = simplified.at((i + 1) % n);
        const QPointF ab = b - a;
        // Twice the area of the triangle a, p, b; divided by the length of a-b it gives the
        // distance of p from the line through its neighbours. A corner of the 40 x 30 rectangle is
        // 40 * 30 / 50 = 24 away, while a leftover point on a side would be close to 0.
        const double cross = ab.x() * (p - a).y() - ab.y() * (p - a).x();
        QVERIFY2(std::abs(cross) / std::hypot(ab.x(), ab.y()) > tolerance,
                 qPrintable(QStringLiteral("vertex %1 (%2, %3)").arg(i).arg(p.x()).arg(p.y())));
    }
}

// However small or thin the sprite, however large the tolerance and however close far-apart
// stretches of its border come, the simplified outline is a usable polygon.
void TestOutlineTracer::simplifiedOutlineIsUsable_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("tolerance");

    const QList<QPair<const char *, QImage>> sprites = {
        { "pixel", singlePixel() },
        { "2 x 2 block", imageFromRows({ "....", ".##.", ".##.", "...." }) },
        { "column", imageFromRows({ "...", ".#.", ".#.", ".#.", ".#.", ".#.", "..." }) },
        { "row", imageFromRows({ ".......", ".#####.", "......." }) },
        { "diagonal", imageFromRows({ "......", ".#....", "..#...", "...#..", "....#.", "......" }) },
    };
    for (const auto &sprite : sprites) {
        for (int mode : { 0, 1 }) {
            for (float tolerance : { 0.5f, 1.0f, 2.0f, 1e6f }) {
                // %g writes the largest tolerance as 1e+06 and the others in short form, so each
                // combination has its own row name.
                QTest::addRow("%s %s %g", sprite.first, mode ? "straight" : "natural", tolerance)
                    << sprite.second << mode << tolerance;
            }
        }
    }

    // A chord across the gap of this comb would cut through its shorter tooth.
    QTest::newRow("two teeth") << imageFromRows({ "............", ".##########.", ".##########.", ".##...##....",
                                                  ".##...##....", ".##...##....", ".##...##....", ".##...##....",
                                                  ".##...##....", ".##...##....", ".##...##....", ".##...##....",
                                                  ".##...##....", ".##.........", "............" })
                               << 0 << 3.0f;

    // Combs with teeth of falling length, and thin painted strokes: narrow gaps and thin parts
    // where far-apart stretches of the border come close.
    for (int seed = 0; seed < 24; ++seed) {
        // Everything is derived from the seed by plain arithmetic, so a failing row can be
        // reproduced from its name. Seed 14 gives 6 teeth of width 2, gaps of 3 and a length of
        // 14, in an image of 32 x 20.
        const int teeth = 2 + seed % 5;
        const int gap = 1 + seed % 3;
        const int width = 1 + (seed / 3) % 3;
        const int length = 6 + (seed * 7) % 30;
        QImage comb(teeth * (width + gap) + 2, length + 6, QImage::Format_ARGB32);
        comb.fill(Qt::transparent);
        {
            QPainter painter(&comb);
            painter.fillRect(QRect(1, 1, comb.width() - 2, 2), Qt::black);
            // Each tooth is shorter than the one before by seed % 3 rows, so they are equal when
            // the seed is a multiple of 3. For seed 14 the lengths are 14, 12, 10, 8, 6 and 4. The
            // shortest tooth is 3 rows, for seed 13; a change to these formulas must keep the
            // lengths positive.
            for (int t = 0; t < teeth; ++t)
                painter.fillRect(QRect(1 + t * (width + gap), 3, width, length - (seed % 3) * t), Qt::black);
        }
        QImage stroke(60, 60, QImage::Format_ARGB32);
        stroke.fill(Qt::transparent);
        {
            QPainter painter(&stroke);
            painter.setPen(QPen(Qt::black, 1 + seed % 3));
            // Two curves joined at (30, 5 + seed), with end points that move with the seed, so the
            // bends open and close from one row to the next.
            QPainterPath path(QPointF(5 + seed, 50));
            path.quadTo(QPointF(55, 55 - seed), QPointF(30, 5 + seed));
            path.quadTo(QPointF(5, 10), QPointF(50 - seed, 30));
            painter.drawPath(path);
        }
        for (int mode : { 0, 1 }) {
            for (float tolerance : { 1.0f, 2.0f, 3.0f, 5.0f }) {
                QTest::addRow("comb %d %s %g", seed, mode ? "straight" : "natural", tolerance)
                    << comb << mode << tolerance;
                QTest::addRow("stroke %d %s %g", seed, mode ? "straight" : "natural", tolerance)
                    << stroke << mode << tolerance;
            }
        }
    }
}

void TestOutlineTracer::simplifiedOutlineIsUsable()
{
    QFETCH(QImage, image);
    QFETCH(int, mode);
    QFETCH(float, tolerance);

    OutlineTracer tracer;
    tracer.trace(image, 0, mode);
    verifyUsableOutline(tracer, tracer.simplifiedOutline(tolerance));
}

void TestOutlineTracer::enclosesArea_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QPolygonF() << false;
    QTest::newRow("two points") << twoPoints({ 0, 0 }, { 4, 1 }) << false;
    // The last point goes back along the line, so the ring has both extent and length but no area.
    QTest::newRow("on one line") << QPolygonF({ { 0, 0 }, { 2, 1 }, { 6, 3 }, { 4, 2 } }) << false;
    QTest::newRow("repeated point") << QPolygonF({ { 1, 1 }, { 1, 1 }, { 1, 1 } }) << false;
    // The triangle has area 1 and the next row the same points in reverse order, area -1. Either
    // way round has to count as enclosing an area.
    QTest::newRow("triangle") << QPolygonF({ { 0, 0 }, { 4, 0 }, { 0, 0.5 } }) << true;
    QTest::newRow("clockwise") << QPolygonF({ { 0, 0 }, { 0, 0.5 }, { 4, 0 } }) << true;
}

void TestOutlineTracer::enclosesArea()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, expected);
    QCOMPARE(::enclosesArea(polygon), expected);
}

// Runs the tests without creating an application object; tracing and painting plain shapes into a
// QImage need none, but drawing text would. The moc output is included below because the class
// with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestOutlineTracer)
#include "tst_outlinetracer.moc"
