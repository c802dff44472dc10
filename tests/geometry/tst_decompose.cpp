/*
 * Tests the convex decomposition on hand-made outlines, traced sprites and seeded shapes of up to
 * 20000 vertices. Pieces go through one of two checkers: violations allows straight corners and
 * some lost area, while engineViolations applies a physics engine's stricter rules with given
 * limits. Other tests compare the pieces bit for bit with the slow reference, or the coverage
 * answer with a plain search for crossing edges. Random shapes have fixed seeds, so a failing row
 * can be run again with the same outline.
 */
#include "convexdecomposition.h"
#include "error.h"
#include "outlinetracer.h"
#include "polygonhelpers.h"
#include "testsupportreference.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <cmath>

namespace {

// Shoelace sum over the edges, the closing one included. It is positive for counter-clockwise
// vertices, negative for clockwise ones and 0 for an empty polygon; the unit square (0,0), (1,0),
// (1,1), (0,1) gives 1.
double area(const QPolygonF &polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF &p = polygon[i];
        const QPointF &q = polygon[(i + 1) % polygon.size()];
        sum += p.x() * q.y() - q.x() * p.y();
    }
    return sum / 2;
}

// All vertices lie on one circle, which makes the circle tests of the edge flips near ties.
QPolygonF regular(int count, double radius, double cx = 0, double cy = 0)
{
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        result.append(QPointF(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
    }
    return result;
}

double totalArea(const QList<QPolygonF> &pieces)
{
    double total = 0;
    for (const QPolygonF &piece : pieces)
        total += area(piece);
    return total;
}

// The checks every decomposition must pass; empty text when all hold. Dropping a nearly straight
// vertex cuts a sliver off its piece, so the pieces may cover a little less than the polygon
// (on long thin pieces a few percent), never more than rounding adds.
QString violations(const QPolygonF &polygon, const QList<QPolygonF> &pieces)
{
    double total = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QPolygonF &piece = pieces[i];
        const int n = int(piece.size());
        if (n < 3 || n > 8)
            return QStringLiteral("piece %1 has %2 vertices").arg(i).arg(n);
        for (int k = 0; k < n; ++k) {
            const QPointF &prev = piece[(k + n - 1) % n];
            const QPointF &here = piece[k];
            const QPointF &next = piece[(k + 1) % n];
            // Worked out in single precision, and only a negative turn fails, so straight corners
            // are allowed here, unlike in engineViolations.
            const float turn = (float(here.x()) - float(prev.x())) * (float(next.y()) - float(here.y()))
                               - (float(here.y()) - float(prev.y())) * (float(next.x()) - float(here.x()));
            if (turn < 0)
                return QStringLiteral("piece %1 turns the wrong way at %2").arg(i).arg(k);
        }
        const double a = area(piece);
        if (a < 0)
            return QStringLiteral("piece %1 has negative area").arg(i);
        total += a;
    }
    const double expected = std::fabs(area(polygon));
    // An outline of area 32 accepts sums from 28.8 to 32.065. An outline with a real area but no
    // pieces fails here, while an empty one passes with 0 on both sides.
    if (total > expected * 1.002 + 1e-3 || total < expected * 0.9)
        return QStringLiteral("areas add up to %1 instead of %2").arg(total).arg(expected);
    return QString();
}

// What the engines ask of a published piece, as their polygon set-up checks it: 3 to 8 vertices,
// none within the weld distance of another, none on the line of its neighbours, turning one way,
// and more than the smallest area.
QString engineViolations(const QList<QPolygonF> &pieces, const PieceLimits &limits)
{
    for (int i = 0; i < pieces.size(); ++i) {
        const QPolygonF &piece = pieces[i];
        const int n = int(piece.size());
        if (n < 3 || n > 8)
            return QStringLiteral("piece %1 has %2 vertices").arg(i).arg(n);
        for (int k = 0; k < n; ++k) {
            const QPointF &prev = piece[(k + n - 1) % n];
            const QPointF &here = piece[k];
            const QPointF &next = piece[(k + 1) % n];
            for (int l = k + 1; l < n; ++l) {
                // Every pair is measured, not just neighbours. QPointF compares with a tolerance,
                // so nearly equal points count as welded even at a weld distance of 0.
                if (QLineF(here, piece[l]).length() <= limits.weldDistance || here == piece[l])
                    return QStringLiteral("piece %1 welds vertices %2 and %3").arg(i).arg(k).arg(l);
            }
            // In double precision and strictly positive, so a straight corner fails, as does a
            // clockwise piece.
            const double turn = (here.x() - prev.x()) * (next.y() - here.y()) - (here.y() - prev.y()) * (next.x() - here.x());
            if (turn <= 0)
                return QStringLiteral("piece %1 is flat or turns back at %2").arg(i).arg(k);
        }
        // Written as a negation so that an area that is not a number fails as well.
        if (!(area(piece) > limits.smallestArea))
            return QStringLiteral("piece %1 has an area of only %2").arg(i).arg(area(piece));
    }
    return QString();
}

// Box2D's limits at 32 pixels per meter: half its linear slop, twice its epsilon in square meters.
PieceLimits box2dLimits()
{
    PieceLimits limits;
    // This is 0.08 pixels, and the area limit below comes to about 0.000244 square pixels. Several
    // rows of degenerateOutlines_data lie just to one side of these two values.
    limits.weldDistance = 0.0025 * 32;
    limits.smallestArea = 2 * FLT_EPSILON * 32 * 32;
    return limits;
}

// A star-shaped polygon whose vertices lie at seeded random distances between inner and outer
// from its centre.
QPolygonF thinStar(int count, double inner, double outer, quint32 seed)
{
    QRandomGenerator random(seed);
    QPolygonF result;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        // The angle only grows, so the outline does not cross itself however ragged the radii are.
        // A small range near the centre, such as 4 to 9, packs many edges into little space.
        const double radius = inner + random.bounded(outer - inner);
        result.append(QPointF(200 + radius * std::cos(angle), 200 + radius * std::sin(angle)));
    }
    return result;
}

// Whether two edges cross at a point inside both, every pair tried.
bool crossesPlainly(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    const auto side = [](const QPointF &a, const QPointF &b, const QPointF &c) {
        const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    };
    for (int e = 0; e < n; ++e) {
        const QPointF a = polygon[e];
        const QPointF b = polygon[(e + 1) % n];
        // Starts two edges on, and the test below skips the last edge against the first, since
        // neighbours share a vertex.
        for (int f = e + 2; f < n; ++f) {
            if ((f + 1) % n == e)
                continue;
            const QPointF c = polygon[f];
            const QPointF d = polygon[(f + 1) % n];
            const int s1 = side(a, b, c);
            const int s2 = side(a, b, d);
            const int s3 = side(c, d, a);
            const int s4 = side(c, d, b);
            // The ends of each edge must lie strictly on opposite sides of the other. A zero means
            // a vertex on the other edge's line, so edges that merely touch are no crossing here,
            // though Shapes::isSimple rejects them.
            if (s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0 && s1 != s2 && s3 != s4)
                return true;
        }
    }
    return false;
}

// Two crossing strokes of the given width at the angle, painted without antialiasing.
QImage diagonalSprite(int size, double angle, double width)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, width));
    // With the origin in the middle, the strokes end at most 0.4 of the size from the centre. At
    // size 96 that is 38.4 of 48 pixels, so the widths used here fit at every angle.
    painter.translate(size / 2.0, size / 2.0);
    painter.rotate(angle);
    painter.drawLine(QPointF(-size * 0.4, 0), QPointF(size * 0.4, 0));
    painter.drawLine(QPointF(0, -size * 0.3), QPointF(size * 0.1, size * 0.3));
    return image;
}

} // namespace

// QTest finds the private slots by name and calls a _data slot before the test it belongs to,
// which then runs once per row and fetches the columns by name. A new test has to be declared here
// to run.
class TestDecompose : public QObject
{
    Q_OBJECT

private slots:
    void examples_data();
    void examples();
    void rectangleDropsMidSideVertex();
    void unusableOutlines_data();
    void unusableOutlines();
    void mergeRules();
    void generated_data();
    void generated();
    void matchesReference_data();
    void matchesReference();
    void coversOutline_data();
    void coversOutline();
    void degenerateOutlines_data();
    void degenerateOutlines();
    void tracedDiagonals_data();
    void tracedDiagonals();
    void farOutCoordinates_data();
    void farOutCoordinates();
    void engineCoverage_data();
    void engineCoverage();
    void crossingCheck_data();
    void crossingCheck();
};

// The sizes column lists the expected vertex count of each piece, in order. An empty list means no
// pieces when the outline has fewer than three points, and otherwise more than one piece of any
// sizes.
void TestDecompose::examples_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("empty") << QPolygonF() << QList<int>();
    QTest::newRow("one point") << QPolygonF({{1, 1}}) << QList<int>();
    QTest::newRow("two points") << QPolygonF(QList<QPointF>{{1, 1}, {4, 2}}) << QList<int>();
    QTest::newRow("triangle") << QPolygonF({{0, 0}, {4, 0}, {0, 3}}) << QList<int>{3};
    QTest::newRow("triangle cw") << QPolygonF({{0, 0}, {0, 3}, {4, 0}}) << QList<int>{3};
    QTest::newRow("quadrilateral") << QPolygonF({{0, 0}, {4, 0}, {5, 3}, {1, 4}}) << QList<int>{4};
    // The vertex at (2, 0) lies on a straight side and cuts off nothing, so it goes and four
    // remain.
    QTest::newRow("mid-side vertex") << QPolygonF({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {0, 2}})
                                     << QList<int>{4};
    QTest::newRow("rectangle") << QPolygonF({{0, 0}, {8, 0}, {8, 4}, {0, 4}}) << QList<int>{4};
    // Both side vertices turn by about 1.1 degrees, yet each cuts off 10000 square pixels.
    QTest::newRow("long thin rhombus")
        << QPolygonF({{0, 0}, {1000, -10}, {2000, 0}, {1000, 10}}) << QList<int>{4};
    // The turn at (50, -0.8) has a sine of about 0.032, under the clean-up's 0.0349, but dropping
    // the vertex would cut off 40 square pixels where less than 0.5 is allowed, so all five stay.
    QTest::newRow("nearly straight side, large cut")
        << QPolygonF({{0, 0}, {50, -0.8}, {100, 0}, {100, 10}, {0, 10}}) << QList<int>{5};
    // Eight vertices are the most a piece may have: the octagon stays whole, while the next two
    // outlines have to be split.
    QTest::newRow("octagon") << regular(8, 50, 100, 100) << QList<int>{8};
    QTest::newRow("convex 12") << regular(12, 80, 100, 100) << QList<int>();
    QTest::newRow("convex 40") << regular(40, 300, 400, 400) << QList<int>();
    // The point (2, 2) occurs twice, where two squares meet, and each square comes out as its own
    // piece.
    QTest::newRow("pinch") << QPolygonF({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2},
                                         {0, 2}})
                           << QList<int>{4, 4};
    // Neighbouring edges turn by only 1.8 degrees, but each vertex cuts off some 6200 square
    // pixels, far more than the clean-up may take.
    QTest::newRow("cocircular large") << regular(200, 20000, 20000, 20000) << QList<int>();
}

void TestDecompose::examples()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QList<int>, sizes);
    const QList<QPolygonF> pieces = decomposeConvex(polygon);
    QCOMPARE(violations(polygon, pieces), QString());
    if (polygon.size() < 3) {
        QVERIFY(pieces.isEmpty());
        return;
    }
    if (sizes.isEmpty()) {
        QVERIFY(pieces.size() > 1);
        return;
    }
    QList<int> actual;
    for (const QPolygonF &piece : pieces)
        actual.append(int(piece.size()));
    QCOMPARE(actual, sizes);
    // Much tighter than violations, which works because the rows that get here lose next to no
    // area. The comparison is strict, so an outline of area 0 could not pass.
    QVERIFY(std::fabs(totalArea(pieces) - std::fabs(area(polygon))) < 1e-5 * std::fabs(area(polygon)));
}

void TestDecompose::rectangleDropsMidSideVertex()
{
    // The turn at (2, -0.01) has a sine of about 0.01, and dropping the vertex cuts off 0.02
    // square pixels of 8.02. That is below both half a square pixel and a hundredth of the piece,
    // so the vertex goes.
    const QList<QPolygonF> pieces =
        decomposeConvex(QPolygonF({{0, 0}, {2, -0.01}, {4, 0}, {4, 2}, {0, 2}}));
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces[0].size(), 4);
    QVERIFY(!pieces[0].contains(QPointF(2, -0.01f)));
    QVERIFY(isCounterClockwise(pieces[0]));
}

void TestDecompose::unusableOutlines_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    // The bow tie crosses itself and its halves cancel to a signed area of 0, so it has no clear
    // direction. In the next row every corner is flat.
    QTest::newRow("bow tie") << QPolygonF({{0, 0}, {4, 4}, {4, 0}, {0, 4}});
    QTest::newRow("all on a line") << QPolygonF({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
}

void TestDecompose::unusableOutlines()
{
    QFETCH(QPolygonF, polygon);
    // Either nothing or pieces of the part that could be cut; never a crash or a bad piece.
    const QList<QPolygonF> pieces = decomposeConvex(polygon);
    for (const QPolygonF &piece : pieces)
        QVERIFY(piece.size() >= 3 && piece.size() <= 8);
}

void TestDecompose::mergeRules()
{
    // A nearly flat triangle stays a piece of 3; a degenerate one is never used.
    const FloatTriangle flat(0, 0, 10, 0.01f, 20, 0);
    // Two of its corners are equal. It comes first in the array, so the single piece has to start
    // from the second triangle.
    const FloatTriangle degenerate(0, 0, 0, 0, 5, 5);
    const FloatTriangle triangles[2] = {degenerate, flat};
    FloatPolygon pieces[2];
    QCOMPARE(mergeTrianglesConvex(triangles, 2, pieces, 2), 1);
    QCOMPARE(pieces[0].count(), 3);
    QCOMPARE(mergeTrianglesConvex(triangles, 0, pieces, 2), 0);

    // Two triangles of a square join across their shared edge.
    const FloatTriangle halves[2] = {FloatTriangle(0, 0, 1, 0, 1, 1), FloatTriangle(0, 0, 1, 1, 0, 1)};
    QCOMPARE(mergeTrianglesConvex(halves, 2, pieces, 2), 1);
    QCOMPARE(pieces[0].count(), 4);
    QVERIFY(pieces[0].isConvex());
    QVERIFY(!FloatPolygon(halves[0]).addTriangle(FloatTriangle(5, 5, 6, 5, 6, 6)));
}

void TestDecompose::generated_data()
{
    QTest::addColumn<QPolygonF>("polygon");

    QList<std::pair<QString, QPolygonF>> shapes;
    for (int n : {50, 137, 400, 1000})
        shapes.append({QStringLiteral("star %1").arg(n), Shapes::star(n, quint32(n) * 7)});
    for (int n : {60, 300, 1000})
        shapes.append({QStringLiteral("spiral %1").arg(n), Shapes::spiral(n)});
    for (int teeth : {12, 60, 240})
        shapes.append({QStringLiteral("comb %1").arg(teeth), Shapes::comb(teeth)});
    for (int n : {80, 250, 600, 1000})
        shapes.append({QStringLiteral("traced %1").arg(n), Shapes::traced(n, quint32(n))});
    for (const auto &shape : shapes) {
        // The area checks rely on outlines that do not cross themselves, so a generator that
        // breaks this is reported here and not as a failed decomposition.
        QVERIFY2(Shapes::isSimple(shape.second), qPrintable(shape.first));
        QTest::newRow(qPrintable(shape.first + " ccw")) << shape.second;
        QTest::newRow(qPrintable(shape.first + " cw")) << reversedPolygonF(shape.second);
    }
}

void TestDecompose::generated()
{
    QFETCH(QPolygonF, polygon);
    const QList<QPolygonF> pieces = decomposeConvex(polygon);
    QVERIFY(!pieces.isEmpty());
    QCOMPARE(violations(polygon, pieces), QString());
    // A second run must give the same bits, so the result may not depend on hash order or on
    // anything left from the first run.
    QVERIFY(Shapes::identical(pieces, decomposeConvex(polygon)));

    // The refined triangles themselves cover the polygon; flips judged on truncated coordinates
    // may overlap by a hair.
    double covered = 0;
    // Absolute values, so the direction of a triangle does not matter. Overlaps push the sum up
    // and gaps pull it down.
    for (const TriangleF &t : triangulateDelaunay(polygon))
        covered += std::fabs(t.area());
    const double expected = std::fabs(area(polygon));
    QVERIFY2(std::fabs(covered - expected) <= 2e-3 * expected,
             qPrintable(QStringLiteral("%1 instead of %2").arg(covered).arg(expected)));
}

void TestDecompose::matchesReference_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    // Gives 55 to 180 vertices. The reference scans all vertices again for every ear, so its
    // inputs are kept small.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("star %u", seed) << Shapes::star(30 + 25 * int(seed), seed);
    QTest::newRow("spiral") << Shapes::spiral(160);
    QTest::newRow("comb") << reversedPolygonF(Shapes::comb(40));
    QTest::newRow("traced") << Shapes::traced(200, 3);
    QTest::newRow("convex 40") << regular(40, 300, 400, 400);
    QTest::newRow("pinch") << QPolygonF({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2},
                                         {0, 2}});
}

void TestDecompose::matchesReference()
{
    QFETCH(QPolygonF, polygon);
    const std::optional<QList<QPolygonF>> expected = Reference::decomposeConvex(polygon);
    // The reference returns nothing when its flips give up; the next line may only read the value
    // after this check.
    QVERIFY(expected);
    QVERIFY(Shapes::identical(decomposeConvex(polygon), *expected));
}

void TestDecompose::coversOutline_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    // Outlines that cross themselves expect false. One with fewer than three points expects true,
    // although it has no pieces.
    QTest::addColumn<bool>("covered");

    QTest::newRow("square") << QPolygonF({{0, 0}, {4, 0}, {4, 4}, {0, 4}}) << true;
    QTest::newRow("too few points") << QPolygonF(QList<QPointF>{{0, 0}, {4, 0}}) << true;
    QTest::newRow("pinched") << QPolygonF({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2},
                                           {0, 2}})
                             << true;
    QTest::newRow("spiky star") << Shapes::spikyStar(4000, 4) << true;
    QTest::newRow("figure eight") << QPolygonF({{10, 10}, {30, 30}, {30, 10}, {10, 30}}) << false;
    // Every corner turns the same way, so every cut looks like an ear; the middle is covered twice.
    QPolygonF pentagram;
    // Steps of 144 degrees go round the centre twice in five vertices.
    for (int i = 0; i < 5; ++i)
        pentagram << QPointF(100 * std::cos(4 * M_PI * i / 5), 100 * std::sin(4 * M_PI * i / 5));
    QTest::newRow("pentagram") << pentagram << false;
    QPolygonF crossedStar = Shapes::star(800, 3);
    // Vertices 100 and 500 of 800 lie in opposite directions from the centre, so the swap sends
    // four edges right across the star.
    std::swap(crossedStar[100], crossedStar[500]);
    QTest::newRow("star with two vertices swapped") << crossedStar << false;
}

void TestDecompose::coversOutline()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, covered);
    QCOMPARE(decompositionCoversOutline(polygon), covered);
    QCOMPARE(decompositionCoversOutline(reversedPolygonF(polygon)), covered);
    // The same answer comes with the pieces, from their own triangulation.
    bool fromPieces = !covered;
    const QList<QPolygonF> pieces = decomposeConvex(polygon, 0.0, &fromPieces);
    QCOMPARE(fromPieces, covered);
    QVERIFY(Shapes::identical(pieces, decomposeConvex(polygon)));
}

void TestDecompose::degenerateOutlines_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("box2d"); // Box2D's limits at 32 pixels per meter, else none
    QTest::addColumn<int>("pieceCount"); // -1: any number
    QTest::addColumn<double>("coveredArea");

    QTest::newRow("doubled vertex") << QPolygonF({{10, 10}, {50, 10}, {50, 10}, {50, 50}, {10, 50}}) << false << 1
                                    << 1600.0;
    QTest::newRow("doubled vertex, weld") << QPolygonF({{10, 10}, {50, 10}, {50, 10}, {50, 50}, {10, 50}})
                                          << true << 1 << 1600.0;
    QTest::newRow("start repeated at the end") << QPolygonF({{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}})
                                               << false << 1 << 1600.0;
    QTest::newRow("tripled vertex") << QPolygonF({{10, 10}, {50, 10}, {50, 50}, {50, 50}, {50, 50}, {10, 50}})
                                    << true << 1 << 1600.0;
    QTest::newRow("three collinear points") << QPolygonF({{0, 0}, {10, 0}, {20, 0}}) << false << 0 << 0.0;
    QTest::newRow("collinear run") << QPolygonF({{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {50, 50}, {10, 50}})
                                   << true << -1 << 1600.0;
    // The outline runs up to (51, 21.5) and back along x = 51. The spike has no area, which leaves
    // the rectangle of 51 by 9, or 459.
    QTest::newRow("zero-width spike") << QPolygonF({{0, 0.5}, {51, 0.5}, {51, 21.5}, {51, 9.5}, {0, 9.5}}) << false
                                      << -1 << 459.0;
    QTest::newRow("hair-wide spike") << QPolygonF({{0, 0.5}, {51, 0.5}, {51.01, 21.5}, {51, 9.5}, {0, 9.5}})
                                     << true << -1 << 459.06;
    QTest::newRow("sliver, no weld") << QPolygonF({{0, 0}, {100, 0.05}, {200, 0}}) << false << 1 << 5.0;
    // Thinner than the weld distance, but its vertices lie far apart: the engine takes it.
    QTest::newRow("sliver thinner than the weld") << QPolygonF({{0, 0}, {100, 0.05}, {200, 0}}) << true << 1 << 5.0;
    // The area is 0.0001, under the limit of about 0.000244, while the vertices are at least 0.1
    // apart and so beyond the weld distance of 0.08. The area alone rules the triangle out.
    QTest::newRow("sliver below the smallest area") << QPolygonF({{0, 0}, {0.1, 0.001}, {0.2, 0}}) << true << 0 << 0.0;
    // The second and third vertices are about 0.054 apart, within the weld distance of 0.08, so
    // they cannot both stay in one piece.
    QTest::newRow("vertex within the weld") << QPolygonF({{10, 10}, {50, 10}, {50.05, 10.02}, {50, 50}, {10, 50}})
                                            << true << 1 << 1600.0;
}

void TestDecompose::degenerateOutlines()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, box2d);
    QFETCH(int, pieceCount);
    QFETCH(double, coveredArea);
    const PieceLimits limits = box2d ? box2dLimits() : PieceLimits();
    for (const QPolygonF &outline : {polygon, reversedPolygonF(polygon)}) {
        const QList<QPolygonF> pieces = decomposeConvex(outline, limits);
        QCOMPARE(engineViolations(pieces, limits), QString());
        if (pieceCount >= 0)
            QCOMPARE(pieces.size(), pieceCount);
        // One percent plus a fixed 0.05, which leaves some room where the expected area is 0; an
        // area of 1600 allows 16.05.
        QVERIFY2(std::fabs(totalArea(pieces) - coveredArea) <= 0.01 * coveredArea + 0.05,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(totalArea(pieces)).arg(coveredArea)));
    }
}

void TestDecompose::tracedDiagonals_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("straight") << int(OutlineTracer::Straight);
    QTest::newRow("natural") << int(OutlineTracer::Natural);
}

// Straight traces of thin diagonal sprites have one-pixel columns that simplify to spikes of no
// width; at the weld distance of 32 pixels per meter no piece of theirs may be flat.
void TestDecompose::tracedDiagonals()
{
    QFETCH(int, mode);
    int pieces = 0;
    for (int angle = 5; angle < 180; angle += 10) {
        for (double width : {1.0, 2.5, 6.0}) {
            OutlineTracer tracer;
            tracer.trace(diagonalSprite(96, angle, width), 0, mode);
            const QPolygonF outline = tracer.simplifiedOutline(1.0f);
            const QList<QPolygonF> result = decomposeConvex(outline, box2dLimits());
            const QString violations = engineViolations(result, box2dLimits());
            QVERIFY2(violations.isEmpty(), qPrintable(QStringLiteral("angle %1, width %2: %3")
                                                          .arg(angle).arg(width).arg(violations)));
            pieces += int(result.size());
        }
    }
    // Without this the test would pass on empty results. The 18 angles and 3 widths make 54
    // sprites per mode, which together must give more than 100 pieces.
    QVERIFY(pieces > 100);
}

void TestDecompose::farOutCoordinates_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("accepted");
    const QPolygonF star = Shapes::star(20, 11);
    // A product such as 1e308 * 10 overflows a double, so turns and areas of this outline cannot
    // be worked out.
    QTest::newRow("vertex at 1e308") << QPolygonF({{0, 0}, {1e308, 0}, {0, 10}}) << false;
    QTest::newRow("star moved far out") << star.translated(3e7, -2e7) << false;
    // The star's own x coordinates lie between 0 and 600, so this shift puts it past the limit. In
    // the next row the shift is 1000 smaller, and the whole star stays inside.
    QTest::newRow("star just beyond the limit") << star.translated(largestCoordinate, 0) << false;
    QTest::newRow("star within the limit") << star.translated(largestCoordinate - 1000, -(largestCoordinate - 1000))
                                           << true;
}

void TestDecompose::farOutCoordinates()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, accepted);
    // A refused outline throws, so both ways out are checked: returning is right only for accepted
    // rows, and the error only for the others and with the expected text.
    try {
        const QList<QPolygonF> pieces = decomposeConvex(polygon, box2dLimits());
        QVERIFY(accepted);
        QCOMPARE(engineViolations(pieces, box2dLimits()), QString());
        QVERIFY(!pieces.isEmpty());
    } catch (const TracerError &error) {
        QVERIFY2(!accepted, qPrintable(error.text()));
        QVERIFY2(error.text().contains("too far out"), qPrintable(error.text()));
    }
}

void TestDecompose::engineCoverage_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<double>("least"); // share of the outline the pieces must cover

    for (int n : {50, 200, 1000, 5000, 20000}) {
        const double least = n <= 1000 ? 0.999 : 0.99;
        const auto seed = quint32(n);
        QTest::addRow("star %d", n) << Shapes::star(n, seed) << least;
        QTest::addRow("thin star %d", n) << thinStar(n, 15, 150, seed + 1) << least;
        // A comb has 2 + 4 * teeth vertices, so n = 50 gives 12 teeth and exactly 50 vertices, and
        // n = 200 gives 49 teeth and 198.
        QTest::addRow("comb %d", n) << Shapes::comb(std::max(1, (n - 2) / 4)) << least;
        QTest::addRow("spiral %d", n) << Shapes::spiral(n) << least;
        // Few vertices can make a tight band cross itself; the first simple one is taken.
        quint32 bandSeed = seed + 2;
        // isSimple tries pairs of edges and gets slow for large outlines, so the search is limited
        // to fewer than 1000 vertices; above that the first seed is used as it is.
        while (n < 1000 && !Shapes::isSimple(Shapes::spiralBand(n, bandSeed)))
            ++bandSeed;
        QTest::addRow("spiral band %d", n) << Shapes::spiralBand(n, bandSeed) << least;
        QTest::addRow("blob %d", n) << Shapes::blob(n, seed + 3) << least;
        QTest::addRow("traced %d", n) << Shapes::traced(n, seed + 4) << least;
    }
}

// Seeded families at Box2D's limits: every piece one the engine takes, and together they cover
// the outline but for what the engine cannot hold, which is what the coverage says is lost.
void TestDecompose::engineCoverage()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(double, least);
    DecompositionCoverage coverage;
    const QList<QPolygonF> pieces = decomposeConvex(polygon, box2dLimits(), &coverage);
    QCOMPARE(engineViolations(pieces, box2dLimits()), QString());
    const double outline = std::fabs(area(polygon));
    // The check above has ruled out clockwise pieces, so no negative area can lower this sum.
    const double covered = totalArea(pieces);
    QVERIFY2(covered >= least * outline,
             qPrintable(QStringLiteral("%1 % covered").arg(100 * covered / outline, 0, 'f', 3)));
    QVERIFY(coverage.coversOutline);
    QVERIFY(std::fabs(coverage.outlineArea - outline) <= 1e-5 * outline);
    // What is lost is part of what the pieces leave out (the rest is the nearly straight vertices).
    QVERIFY2(coverage.lostArea >= 0 && coverage.lostArea <= outline - covered + 1e-6 * outline,
             qPrintable(QStringLiteral("lost %1 of %2 left out").arg(coverage.lostArea).arg(outline - covered)));
}

void TestDecompose::crossingCheck_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    // Random swaps of two vertices make most of these cross; long edges meeting in a small area
    // pass through many cells of the check's grid.
    QRandomGenerator random(57);
    // The generator's fixed seed gives the same 24 rows in every run, with 20 to 419 vertices.
    // Even rounds use wide stars and odd rounds tight ones.
    for (int round = 0; round < 24; ++round) {
        const int n = 20 + int(random.bounded(400));
        QPolygonF polygon = round % 2 ? thinStar(n, 4, 9, quint32(round)) : Shapes::star(n, quint32(round));
        // Up to two swaps. Both indices may be the same, so a swap does not always change the
        // outline; that is why the test works out the expected answer and the row does not state
        // it.
        for (int swaps = int(random.bounded(3)); swaps > 0; --swaps)
            std::swap(polygon[int(random.bounded(n))], polygon[int(random.bounded(n))]);
        QTest::addRow("%d: %d vertices", round, n) << polygon;
    }
}

// The coverage answer follows from the crossing check for these outlines, which are simple but
// for the swaps: it must agree with trying every pair of edges.
void TestDecompose::crossingCheck()
{
    QFETCH(QPolygonF, polygon);
    // The plain search gets the coordinates in single precision, because the decomposition works
    // on those. Rounding can make edges cross, or stop them crossing, where they run very close
    // together.
    const QPolygonF single = [&] {
        QPolygonF rounded;
        for (const QPointF &p : polygon)
            rounded.append(QPointF(float(p.x()), float(p.y())));
        return rounded;
    }();
    const bool crossing = crossesPlainly(single);
    QCOMPARE(decompositionCoversOutline(polygon), !crossing);
    DecompositionCoverage coverage;
    // Only the coverage matters here, and the pieces are ignored. The answer has to be the same
    // with the engine's limits as without them.
    decomposeConvex(polygon, box2dLimits(), &coverage);
    QCOMPARE(coverage.coversOutline, !crossing);
}

// Runs the tests without an application object, which painting plain shapes into a QImage does not
// need.
QTEST_APPLESS_MAIN(TestDecompose)
#include "tst_decompose.moc"
