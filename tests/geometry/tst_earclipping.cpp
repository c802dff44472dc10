/*
 * Checks the ear clipper on small polygons worked out by hand, then compares it with a reference
 * implementation triangle by triangle. Polygons are turned into separate float x and y arrays,
 * which the clip helper passes on together with a large enough output buffer. The clipper expects
 * clockwise outlines, so most inputs are listed or reversed that way. Separate cases cover the ear
 * test, point containment and the splitting of outlines that touch themselves.
 */
#include "earclipping.h"
#include "floatpolygon.h"
#include "floattriangle.h"
#include "outlinetracer.h"
#include "polygonhelpers.h"
#include "testsupportreference.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Parallel coordinate arrays of equal length. The functions under test receive raw pointers into
// them, so the object must outlive the call.
struct Arrays
{
    std::vector<float> x;
    std::vector<float> y;
    int count() const { return int(x.size()); }
};

Arrays arrays(const QPolygonF &polygon)
{
    Arrays result;
    for (const QPointF &p : polygon) {
        result.x.push_back(float(p.x()));
        result.y.push_back(float(p.y()));
    }
    return result;
}

// Keeps the stored corner order, so comparisons also notice a triangle that starts at another
// corner.
QPolygonF toPolygon(const FloatTriangle &t)
{
    return QPolygonF({{t.x(0), t.y(0)}, {t.x(1), t.y(1)}, {t.x(2), t.y(2)}});
}

QPolygonF toPolygon(const FloatPolygon &p)
{
    QPolygonF result;
    for (int i = 0; i < p.count(); ++i)
        result.append(QPointF(p.x(i), p.y(i)));
    return result;
}

// Returns the buffer and reports the clipper's result through count. The buffer has one slot more
// than the n - 2 triangles needed, so it is never empty, even for two vertices. Only the first
// count entries are meaningful, and none when count is 0 or negative.
std::vector<FloatTriangle> clip(const QPolygonF &polygon, int &count)
{
    const Arrays a = arrays(polygon);
    std::vector<FloatTriangle> triangles(std::max(0, a.count() - 2) + 1);
    count = earClipTriangulate(a.x.data(), a.y.data(), a.count(), triangles.data());
    return triangles;
}

// Blocks of varied sizes along a diagonal, each touching the next at one corner: the Straight
// trace runs through every touching corner twice, so the outline is full of pinch points.
QPolygonF straightTracedStairs()
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    int corner = 1;
    for (int k = 0; corner < 100; ++k) {
        // Sizes run 3, 5, 7, 4, 6 and repeat. A block starts below 100 and is at most 7 wide, so
        // it stays within the 120 pixel image.
        const int size = 3 + (k * 7) % 5;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // A notch in every third block gives it reflex corners.
                if (k % 3 == 0 && x == size - 1 && y == 1)
                    continue;
                image.setPixelColor(corner + x, corner + y, Qt::black);
            }
        }
        // Moves to the pixel diagonally after the block's last one. The first block fills pixels 1
        // to 3 and the second starts at 4, so they share only the corner point (4, 4).
        corner += size;
    }
    OutlineTracer tracer;
    tracer.trace(image, 0, OutlineTracer::Straight);
    return ensureClockwise(tracer.outline());
}

// Skips directly following vertices, which form no pinch, but does compare the last vertex with
// the first.
bool hasCoincidingVertices(const QPolygonF &polygon)
{
    for (int i = 0; i < polygon.size(); ++i) {
        for (int j = i + 2; j < polygon.size(); ++j) {
            if (polygon[i] == polygon[j])
                return true;
        }
    }
    return false;
}

} // namespace

class TestEarClipping : public QObject
{
    Q_OBJECT

private slots:
    void triangleIsPositive();
    void containsPoint_data();
    void containsPoint();
    void isEarBounds();
    void vertexOnDiagonalBlocksEar();
    void squareCutsFirstVertex();
    void tooFewVertices();
    void wrongOrientationFails();
    void pinchSplit();
    void closingRepeatIsPinch();
    void neighboursAreNoPinch();
    void matchesReference_data();
    void matchesReference();
};

void TestEarClipping::triangleIsPositive()
{
    const FloatTriangle positive(0, 0, 1, 0, 0, 1);
    QCOMPARE(toPolygon(positive), QPolygonF({{0, 0}, {1, 0}, {0, 1}}));
    // Given clockwise, so the constructor is expected to exchange the last two corners.
    const FloatTriangle swapped(0, 0, 0, 1, 1, 0);
    QCOMPARE(toPolygon(swapped), QPolygonF({{0, 0}, {1, 0}, {0, 1}}));

    int count = 0;
    const auto triangles = clip(QPolygonF({{0, 0}, {0, 1}, {1, 0}}), count);
    QCOMPARE(count, 1);
    // Built from (p1, p2, p0), then turned positive.
    QCOMPARE(toPolygon(triangles[0]), QPolygonF({{0, 1}, {0, 0}, {1, 0}}));
}

void TestEarClipping::containsPoint_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<bool>("inside");

    // The triangle has corners (0,0), (4,0) and (0,4), so its slanted edge is x + y = 4. The point
    // (2,2) lies on it and counts as inside; (3.5,3.5) sums to 7 and is outside although the
    // bounding box contains it.
    QTest::newRow("inside") << 1.0f << 1.0f << true;
    QTest::newRow("corner") << 0.0f << 0.0f << true;
    QTest::newRow("on edge") << 2.0f << 2.0f << true;
    QTest::newRow("outside box") << 5.0f << 1.0f << false;
    QTest::newRow("outside in box") << 3.5f << 3.5f << false;
    QTest::newRow("nan") << float(NAN) << 1.0f << false;
}

void TestEarClipping::containsPoint()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(bool, inside);
    QCOMPARE(FloatTriangle(0, 0, 4, 0, 0, 4).containsPoint(x, y), inside);
}

void TestEarClipping::isEarBounds()
{
    const Arrays a = arrays(QPolygonF({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    QVERIFY(isEar(0, a.x.data(), a.y.data(), 4));
    QVERIFY(!isEar(4, a.x.data(), a.y.data(), 4));
    QVERIFY(!isEar(-1, a.x.data(), a.y.data(), 4));
    // Index 0 is valid, but two vertices cannot form an ear.
    QVERIFY(!isEar(0, a.x.data(), a.y.data(), 2));
}

void TestEarClipping::vertexOnDiagonalBlocksEar()
{
    // Vertex 4 lies on the diagonal from 0 to 2 and on the one from 1 to 3.
    const Arrays a = arrays(QPolygonF({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2, 2}}));
    QVERIFY(!isEar(1, a.x.data(), a.y.data(), 5));
    QVERIFY(!isEar(2, a.x.data(), a.y.data(), 5));
    QVERIFY(!isEar(4, a.x.data(), a.y.data(), 5)); // reflex
    // The triangle (2,2), (0,0), (0,4) leaves the other two vertices outside, so this corner can
    // be cut.
    QVERIFY(isEar(0, a.x.data(), a.y.data(), 5));
}

void TestEarClipping::squareCutsFirstVertex()
{
    int count = 0;
    const auto triangles = clip(QPolygonF({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), count);
    QCOMPARE(count, 2);
    // Vertex 0 comes first, followed by its neighbours; (0,1) and (1,0) are exchanged to make the
    // triangle positive.
    QCOMPARE(toPolygon(triangles[0]), QPolygonF({{0, 0}, {1, 0}, {0, 1}}));
    // The remaining triangle starts at its middle vertex, (1,1), and is turned the same way.
    QCOMPARE(toPolygon(triangles[1]), QPolygonF({{1, 1}, {0, 1}, {1, 0}}));
}

void TestEarClipping::tooFewVertices()
{
    // Starts at a value the clipper should not return. Too few vertices give 0, which is distinct
    // from the -1 for a failure.
    int count = -5;
    clip(QPolygonF(QList<QPointF>{{0, 0}, {1, 1}}), count);
    QCOMPARE(count, 0);
}

// To a clipper expecting clockwise input, each corner of this counter-clockwise square looks
// reflex, so no ear is found and the result is -1.
void TestEarClipping::wrongOrientationFails()
{
    int count = 0;
    clip(QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), count);
    QCOMPARE(count, -1);
}

void TestEarClipping::pinchSplit()
{
    // Two squares touching at (2, 2), listed clockwise; vertices 2 and 6 coincide.
    const QPolygonF polygon({{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 0}});
    const Arrays a = arrays(polygon);
    FloatPolygon first, second;
    QVERIFY(splitAtPinchPoint(FloatPolygon(a.x.data(), a.y.data(), a.count()), first, second));
    // The first part takes vertices 2 to 5, the second takes 6 and 7 and wraps around to 0 and 1.
    // Each keeps one copy of the shared point.
    QCOMPARE(toPolygon(first), QPolygonF({{2, 2}, {2, 4}, {4, 4}, {4, 2}}));
    QCOMPARE(toPolygon(second), QPolygonF({{2, 2}, {2, 0}, {0, 0}, {0, 2}}));

    int count = 0;
    clip(polygon, count);
    // Two squares give 2 + 2 triangles, not the 6 that n - 2 would suggest for eight vertices.
    QCOMPARE(count, 4);
}

void TestEarClipping::closingRepeatIsPinch()
{
    // The last vertex is only close to the first, so this also shows that coincidence is judged
    // with a tolerance.
    const QPolygonF polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.0005, 0}});
    const Arrays a = arrays(polygon);
    FloatPolygon first, second;
    QVERIFY(splitAtPinchPoint(FloatPolygon(a.x.data(), a.y.data(), a.count()), first, second));
    QCOMPARE(first.count(), 4);
    // The leftover part is a single vertex and adds no triangle, so the total below is the 2 of
    // the square.
    QCOMPARE(second.count(), 1);
    int count = 0;
    clip(polygon, count);
    QCOMPARE(count, 2);
}

void TestEarClipping::neighboursAreNoPinch()
{
    // Vertices 1 and 2 are equal but follow each other, so splitting there would separate no real
    // loop.
    const Arrays a = arrays(QPolygonF({{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}}));
    FloatPolygon first, second;
    QVERIFY(!splitAtPinchPoint(FloatPolygon(a.x.data(), a.y.data(), a.count()), first, second));
}

void TestEarClipping::matchesReference_data()
{
    QTest::addColumn<QPolygonF>("polygon");

    // Clockwise, as the clipper expects; some shapes repeat vertices so pinches appear.
    for (int n : {5, 40, 120, 300})
        QTest::addRow("star %d", n) << reversedPolygonF(Shapes::star(n, quint32(n)));
    QTest::newRow("comb") << reversedPolygonF(Shapes::comb(30));
    QTest::newRow("traced") << reversedPolygonF(Shapes::traced(300, 5));
    QTest::newRow("spiral") << reversedPolygonF(Shapes::spiral(200));
    QPolygonF pinched({{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 0}});
    QTest::newRow("pinched") << pinched;
    QTest::newRow("counter-clockwise") << Shapes::star(60, 9);
    const QPolygonF stairs = straightTracedStairs();
    // These two checks make sure the traced outline really is long and contains pinches; otherwise
    // the row could pass without testing them.
    QVERIFY(stairs.size() >= 64);
    QVERIFY(hasCoincidingVertices(stairs));
    QTest::newRow("straight trace with pinches") << stairs;
    // The plain containment test takes a triangle with a vertex inside it for an ear here.
    QTest::newRow("blob with a false ear") << reversedPolygonF(Shapes::blob(400, 2));
}

void TestEarClipping::matchesReference()
{
    QFETCH(QPolygonF, polygon);
    const Arrays a = arrays(polygon);
    std::vector<FloatTriangle> expected;
    const int expectedCount = Reference::earClipTriangulate(a.x.data(), a.y.data(), a.count(),
                                                            expected);
    int count = 0;
    const auto triangles = clip(polygon, count);
    // Compared first, so the loop runs only on a count both implementations agree on. If both
    // report failure with -1, no triangles are read.
    QCOMPARE(count, expectedCount);
    // Order matters as well as shape: triangle i must match the reference's triangle i, corner by
    // corner.
    for (int i = 0; i < count; ++i)
        QCOMPARE(toPolygon(triangles[i]), toPolygon(expected[i]));
}

QTEST_APPLESS_MAIN(TestEarClipping)
#include "tst_earclipping.moc"
