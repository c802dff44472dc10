/*
 * Checks integer polygon and segment functions, where results can be compared exactly. Tables
 * filled by the _data slots are run row by row through the slot of the matching name. Several rows
 * use coordinates near two thousand million, whose differences and products leave the 32-bit and
 * even the 64-bit range, so they fail if a calculation is done too narrowly. Others pin down what
 * happens on empty, flat and degenerate input, and which corner a result starts with.
 */
#include "integerpolygontools.h"

#include <QTest>

using Polygons = QList<QPolygon>;
using Lines = QList<QLine>;

namespace {

const QPolygon unitSquare({ QPoint(0, 0), QPoint(1, 0), QPoint(1, 1), QPoint(0, 1) });
const QPolygon square4({ QPoint(0, 0), QPoint(4, 0), QPoint(4, 4), QPoint(0, 4) });

} // namespace

// Many slots bear the name of the free function they check and hide it inside the class. Those
// calls are written with a leading ::, without which the name would resolve to the slot.
class TestIntegerPolygonTools : public QObject
{
    Q_OBJECT

private slots:
    void area_data();
    void area();
    void orientationFixes();
    void sides_data();
    void sides();
    void pointOnSegment_data();
    void pointOnSegment();
    void sameDirection_data();
    void sameDirection();
    void segmentsIntersect_data();
    void segmentsIntersect();
    void collinearOverlap_data();
    void collinearOverlap();
    void segmentHitsPolygon_data();
    void segmentHitsPolygon();
    void isSelfIntersecting_data();
    void isSelfIntersecting();
    void overlappingEdges_data();
    void overlappingEdges();
    void splitAtDiagonal_data();
    void splitAtDiagonal();
    void splitByFirstDiagonal_data();
    void splitByFirstDiagonal();
    void rotatedToLowestPoint_data();
    void rotatedToLowestPoint();
    void rotatePolygon_data();
    void rotatePolygon();
    void scalePolygon_data();
    void scalePolygon();
    void segmentOutline_data();
    void segmentOutline();
    void pointSquare();
    void polygonToText_data();
    void polygonToText();
};

// Twice the area stays a whole number, so it is the value tabulated; the unit square gives 2, or
// -2 when reversed. In the last row 2000000000 * 2000000000 is 4e18, which still fits qint64 but
// not 32 bits.
void TestIntegerPolygonTools::area_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<qint64>("doubled");

    QTest::newRow("unit square ccw") << unitSquare << qint64(2);
    QTest::newRow("unit square cw") << reversedPolygon(unitSquare) << qint64(-2);
    QTest::newRow("empty") << QPolygon() << qint64(0);
    QTest::newRow("two points") << QPolygon({ QPoint(0, 0), QPoint(5, 5) }) << qint64(0);
    QTest::newRow("collinear") << QPolygon({ QPoint(0, 0), QPoint(1, 1), QPoint(3, 3) }) << qint64(0);
    QTest::newRow("coincident") << QPolygon({ QPoint(2, 2), QPoint(2, 2), QPoint(2, 2) }) << qint64(0);
    QTest::newRow("beyond 32 bits")
        << QPolygon({ QPoint(0, 0), QPoint(2000000000, 0), QPoint(0, 2000000000) })
        << qint64(4000000000000000000LL);
}

void TestIntegerPolygonTools::area()
{
    QFETCH(QPolygon, polygon);
    QFETCH(qint64, doubled);
    QCOMPARE(polygonDoubledArea(polygon), doubled);
    QCOMPARE(polygonArea(polygon), double(doubled) * 0.5);
    QCOMPARE(isCounterClockwisePolygon(polygon), doubled > 0);
}

void TestIntegerPolygonTools::orientationFixes()
{
    const QPolygon clockwise = reversedPolygon(unitSquare);
    QCOMPARE(clockwise, QPolygon({ QPoint(0, 1), QPoint(1, 1), QPoint(1, 0), QPoint(0, 0) }));
    QCOMPARE(makeCounterClockwisePolygon(unitSquare), unitSquare);
    // Turning the reversed square round again restores the original list, starting corner
    // included, so the comparison is with the same corner order and not just the same shape.
    QCOMPARE(makeCounterClockwisePolygon(clockwise), unitSquare);
    QCOMPARE(makeClockwisePolygon(unitSquare), clockwise);
    QCOMPARE(makeClockwisePolygon(clockwise), clockwise);
    // Zero area counts as not counter-clockwise for the one and as clockwise for the other.
    const QPolygon flat({ QPoint(0, 0), QPoint(1, 0), QPoint(2, 0) });
    QCOMPARE(makeCounterClockwisePolygon(flat), reversedPolygon(flat));
    QCOMPARE(makeClockwisePolygon(flat), flat);
    QCOMPARE(reversedPolygon(QPolygon()), QPolygon());
}

// Both columns are true when the point is on the line, because each function includes that case.
// The line has no ends here: (20, 0) counts as on it although the segment stops at 10. A segment
// without length has no direction, so the cross product is 0 for any point and both answers are
// true.
void TestIntegerPolygonTools::sides_data()
{
    QTest::addColumn<QLine>("segment");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("left");

    const QLine east(0, 0, 10, 0);
    QTest::newRow("left") << east << QPoint(5, 1) << false << true;
    QTest::newRow("right") << east << QPoint(5, -1) << true << false;
    QTest::newRow("on line") << east << QPoint(20, 0) << true << true;
    QTest::newRow("degenerate segment") << QLine(3, 3, 3, 3) << QPoint(9, 1) << true << true;
    // The product 3e9 does not fit 32 bits.
    QTest::newRow("wide left") << QLine(0, 0, 100000, 0) << QPoint(7, 30000) << false << true;
    QTest::newRow("wide right") << QLine(0, 0, 100000, 0) << QPoint(7, -30000) << true << false;
}

void TestIntegerPolygonTools::sides()
{
    QFETCH(QLine, segment);
    QFETCH(QPoint, point);
    QFETCH(bool, right);
    QFETCH(bool, left);
    QCOMPARE(isPointRightOfOrOn(segment, point), right);
    QCOMPARE(isPointLeftOfOrOn(segment, point), left);
}

void TestIntegerPolygonTools::pointOnSegment_data()
{
    QTest::addColumn<QLine>("segment");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("on");

    const QLine diagonal(0, 0, 4, 2);
    QTest::newRow("first end") << diagonal << QPoint(0, 0) << true;
    QTest::newRow("second end") << diagonal << QPoint(4, 2) << true;
    QTest::newRow("middle") << diagonal << QPoint(2, 1) << true;
    // (6, 3) lies on the line, since 4 * 3 - 2 * 6 is 0, so it takes a check against the ends to
    // reject it.
    QTest::newRow("beyond second end") << diagonal << QPoint(6, 3) << false;
    QTest::newRow("before first end") << diagonal << QPoint(-2, -1) << false;
    QTest::newRow("off the line") << diagonal << QPoint(2, 2) << false;
    QTest::newRow("degenerate, same point") << QLine(1, 1, 1, 1) << QPoint(1, 1) << true;
    // Here the cross product is 0 for any point, and the comparison with the ends alone decides.
    QTest::newRow("degenerate, other point") << QLine(1, 1, 1, 1) << QPoint(2, 2) << false;
    // Measured from the first end, the two cross products are 4000000000 * 3000000000 = 1.2e19
    // each, above the qint64 limit of about 9.2e18. In the next row the point is one unit off and
    // the products have to be told apart.
    QTest::newRow("full range on") << QLine(-2000000000, -2000000000, 2000000000, 2000000000)
                                   << QPoint(1000000000, 1000000000) << true;
    QTest::newRow("full range off by one") << QLine(-2000000000, -2000000000, 2000000000, 2000000000)
                                           << QPoint(1000000000, 1000000001) << false;
}

void TestIntegerPolygonTools::pointOnSegment()
{
    QFETCH(QLine, segment);
    QFETCH(QPoint, point);
    QFETCH(bool, on);
    QCOMPARE(::pointOnSegment(segment, point), on);
}

void TestIntegerPolygonTools::sameDirection_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<bool>("same");

    // A zero cross product is not enough: the opposite vectors in the next row have one too, and
    // the sign of the dot product, 10 here and -5 there, separates the two.
    QTest::newRow("same") << QPoint(2, 4) << QPoint(1, 2) << true;
    QTest::newRow("opposite") << QPoint(1, 2) << QPoint(-1, -2) << false;
    QTest::newRow("not parallel") << QPoint(1, 2) << QPoint(2, 3) << false;
    QTest::newRow("zero vector") << QPoint(0, 0) << QPoint(1, 2) << false;
    // The cross product is exactly -1, the difference of two products near 4e18. Doubles of that
    // size are 512 apart, so a floating-point calculation could take the vectors for parallel.
    QTest::newRow("nearly parallel, large")
        << QPoint(2000000000, 1999999999) << QPoint(1999999999, 1999999998) << false;
}

void TestIntegerPolygonTools::sameDirection()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(bool, same);
    QCOMPARE(::sameDirection(a, b), same);
}

// The inclusive column allows contact at an end or along a stretch, the exclusive one asks for a
// crossing inside both segments. The two therefore differ for a shared end, an end on the
// interior, a collinear overlap and a segment that is a single point.
void TestIntegerPolygonTools::segmentsIntersect_data()
{
    QTest::addColumn<QLine>("s");
    QTest::addColumn<QLine>("t");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<bool>("exclusive");

    QTest::newRow("crossing") << QLine(0, 0, 4, 4) << QLine(0, 4, 4, 0) << true << true;
    QTest::newRow("shared end point") << QLine(0, 0, 4, 4) << QLine(4, 4, 8, 0) << true << false;
    QTest::newRow("end on interior") << QLine(0, 0, 4, 0) << QLine(2, 0, 2, 5) << true << false;
    QTest::newRow("apart") << QLine(0, 0, 1, 1) << QLine(3, 0, 4, -5) << false << false;
    QTest::newRow("would cross beyond ends") << QLine(0, 0, 1, 1) << QLine(0, 4, 4, 0) << false << false;
    QTest::newRow("collinear overlap") << QLine(0, 0, 4, 0) << QLine(2, 0, 6, 0) << true << false;
    QTest::newRow("collinear apart") << QLine(0, 0, 1, 0) << QLine(2, 0, 6, 0) << false << false;
    QTest::newRow("parallel") << QLine(0, 0, 4, 0) << QLine(0, 1, 4, 1) << false << false;
    QTest::newRow("point on segment") << QLine(2, 0, 2, 0) << QLine(0, 0, 4, 0) << true << false;
    // The products behind the side tests reach 4000000000 * 4000000000 = 1.6e19, beyond the range
    // of qint64.
    QTest::newRow("wide crossing") << QLine(-2000000000, -2000000000, 2000000000, 2000000000)
                                   << QLine(-2000000000, 2000000000, 2000000000, -2000000000) << true << true;
}

void TestIntegerPolygonTools::segmentsIntersect()
{
    QFETCH(QLine, s);
    QFETCH(QLine, t);
    QFETCH(bool, inclusive);
    QFETCH(bool, exclusive);
    QCOMPARE(::segmentsIntersect(s, t, true), inclusive);
    QCOMPARE(::segmentsIntersect(s, t, false), exclusive);
    // Swapping the two segments must not change either answer.
    QCOMPARE(::segmentsIntersect(t, s, true), inclusive);
    QCOMPARE(::segmentsIntersect(t, s, false), exclusive);
}

// The united column is the whole stretch covered by both segments, not the part they share: 0 to 4
// and 2 to 6 give 0 to 6. It starts at the smaller x, or the smaller y when vertical, whichever
// way the inputs run. Contact in a single point is no overlap.
void TestIntegerPolygonTools::collinearOverlap_data()
{
    QTest::addColumn<QLine>("a");
    QTest::addColumn<QLine>("b");
    QTest::addColumn<bool>("overlap");
    QTest::addColumn<QLine>("united");

    QTest::newRow("partial") << QLine(0, 0, 4, 0) << QLine(2, 0, 6, 0) << true << QLine(0, 0, 6, 0);
    QTest::newRow("touching in a point") << QLine(0, 0, 2, 0) << QLine(2, 0, 4, 0) << false << QLine();
    QTest::newRow("contained") << QLine(0, 0, 6, 3) << QLine(2, 1, 4, 2) << true << QLine(0, 0, 6, 3);
    QTest::newRow("containing") << QLine(2, 1, 4, 2) << QLine(6, 3, 0, 0) << true << QLine(0, 0, 6, 3);
    QTest::newRow("equal") << QLine(0, 0, 4, 0) << QLine(0, 0, 4, 0) << true << QLine(0, 0, 4, 0);
    QTest::newRow("equal reversed") << QLine(0, 0, 4, 0) << QLine(4, 0, 0, 0) << true << QLine(0, 0, 4, 0);
    QTest::newRow("parallel off line") << QLine(0, 0, 4, 0) << QLine(1, 1, 3, 1) << false << QLine();
    // The first end of b is on a, but b leaves the line, so testing one end alone would give the
    // wrong answer.
    QTest::newRow("on line, not parallel") << QLine(0, 0, 4, 0) << QLine(2, 0, 3, 1) << false << QLine();
    QTest::newRow("vertical") << QLine(1, 0, 1, 4) << QLine(1, 3, 1, 9) << true << QLine(1, 0, 1, 9);
    QTest::newRow("vertical, other x") << QLine(1, 0, 1, 4) << QLine(2, 3, 2, 9) << false << QLine();
    QTest::newRow("vertical and slanted") << QLine(1, 0, 1, 4) << QLine(1, 1, 2, 3) << false << QLine();
}

void TestIntegerPolygonTools::collinearOverlap()
{
    QFETCH(QLine, a);
    QFETCH(QLine, b);
    QFETCH(bool, overlap);
    QFETCH(QLine, united);
    QLine out;
    QCOMPARE(::collinearOverlap(a, b, &out), overlap);
    // When there is no overlap, out has to keep the default QLine it was created with.
    QCOMPARE(out, united);
    QCOMPARE(::collinearOverlap(a, b), overlap);
}

void TestIntegerPolygonTools::segmentHitsPolygon_data()
{
    QTest::addColumn<QLine>("segment");
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<bool>("touching");
    QTest::addColumn<bool>("hit");

    QTest::newRow("through") << QLine(2, -1, 2, 5) << square4 << false << true;
    QTest::newRow("inside") << QLine(1, 1, 3, 3) << square4 << true << false;
    // The segment meets the square at two corners and nowhere else on its outline, so the flag
    // alone decides between this row and the next.
    QTest::newRow("diagonal, touching allowed") << QLine(0, 0, 4, 4) << square4 << true << true;
    QTest::newRow("diagonal, touching not allowed") << QLine(0, 0, 4, 4) << square4 << false << false;
    // Even with touching switched off, an end that lies inside an edge counts as a hit, unlike the
    // corner contacts of the diagonal.
    QTest::newRow("end on an edge") << QLine(2, 2, 2, 4) << square4 << false << true;
    // Only the edge from the last corner (0, 4) back to the first (0, 0) is crossed, so leaving
    // out the closing edge would miss it.
    QTest::newRow("closing edge") << QLine(-1, 2, 1, 2) << square4 << false << true;
    QTest::newRow("empty polygon") << QLine(0, 0, 1, 1) << QPolygon() << true << false;
    // The single corner forms an edge of length zero, which lies on the segment at (1, 1).
    QTest::newRow("one point") << QLine(0, 0, 2, 2) << QPolygon({ QPoint(1, 1) }) << true << true;
}

void TestIntegerPolygonTools::segmentHitsPolygon()
{
    QFETCH(QLine, segment);
    QFETCH(QPolygon, polygon);
    QFETCH(bool, touching);
    QFETCH(bool, hit);
    QCOMPARE(::segmentHitsPolygon(segment, polygon, touching), hit);
}

void TestIntegerPolygonTools::isSelfIntersecting_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<bool>("intersecting");

    QTest::newRow("empty") << QPolygon() << false;
    QTest::newRow("triangle") << QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(0, 4) }) << false;
    QTest::newRow("square") << square4 << false;
    QTest::newRow("bow tie") << QPolygon({ QPoint(0, 0), QPoint(2, 2), QPoint(2, 0), QPoint(0, 2) }) << true;
    // The crossing at (1, 1) is between the second edge and the closing edge from (2, 2) to (0,
    // 0).
    QTest::newRow("bow tie through closing edge")
        << QPolygon({ QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(2, 2) }) << true;
    QTest::newRow("pentagon")
        << QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(5, 3), QPoint(2, 5), QPoint(-1, 3) }) << false;
    QTest::newRow("star")
        << QPolygon({ QPoint(0, 0), QPoint(5, 3), QPoint(-1, 3), QPoint(4, 0), QPoint(2, 5) }) << true;
    QTest::newRow("concave")
        << QPolygon({ QPoint(0, 0), QPoint(6, 0), QPoint(6, 6), QPoint(3, 2), QPoint(0, 6) }) << false;
    // The corner (3, 0) rests on the bottom edge without passing through it; such contact already
    // counts.
    QTest::newRow("vertex on an edge")
        << QPolygon({ QPoint(0, 0), QPoint(6, 0), QPoint(6, 6), QPoint(3, 0), QPoint(0, 6) }) << true;
}

void TestIntegerPolygonTools::isSelfIntersecting()
{
    QFETCH(QPolygon, polygon);
    QFETCH(bool, intersecting);
    QCOMPARE(::isSelfIntersecting(polygon), intersecting);
}

void TestIntegerPolygonTools::overlappingEdges_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<Lines>("overlaps");

    QTest::newRow("square") << square4 << Lines();
    QTest::newRow("empty") << QPolygon() << Lines();
    // The second edge runs back from 4 to 2 over the first. The list holds the united stretch of
    // the pair, here 0 to 4, and not the doubled part.
    QTest::newRow("spike back")
        << QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(2, 0), QPoint(2, 2) }) << Lines({ QLine(0, 0, 4, 0) });
    // Three edges lie on x = 0: 0 to 4, 4 to 2, and the closing edge 3 to 0. Each of the three
    // pairs overlaps and unites to 0 to 4, so the same line is listed three times.
    QTest::newRow("closing edge back")
        << QPolygon({ QPoint(0, 0), QPoint(0, 4), QPoint(0, 2), QPoint(-3, 5), QPoint(0, 3) })
        << Lines({ QLine(0, 0, 0, 4), QLine(0, 0, 0, 4), QLine(0, 0, 0, 4) });
}

void TestIntegerPolygonTools::overlappingEdges()
{
    QFETCH(QPolygon, polygon);
    QFETCH(Lines, overlaps);
    QCOMPARE(::overlappingEdges(polygon), overlaps);
}

void TestIntegerPolygonTools::splitAtDiagonal_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<Polygons>("parts");

    // The points lie on one line with x equal to the index, so the expected parts can be read as
    // index lists. The first part keeps 0 to 1 and 4 to 5, the second 1 to 4; both ends of the
    // diagonal appear in both parts.
    const QPolygon hexagon({ QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(4, 0), QPoint(5, 0) });
    QTest::newRow("hexagon 1-4") << hexagon << 1 << 4
        << Polygons({ QPolygon({ QPoint(0, 0), QPoint(1, 0), QPoint(4, 0), QPoint(5, 0) }),
                      QPolygon({ QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(4, 0) }) });
    QTest::newRow("hexagon 4-1") << hexagon << 4 << 1
        << Polygons({ QPolygon({ QPoint(0, 0), QPoint(1, 0), QPoint(4, 0), QPoint(5, 0) }),
                      QPolygon({ QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(4, 0) }) });
    QTest::newRow("square 0-2") << square4 << 0 << 2
        << Polygons({ QPolygon({ QPoint(0, 0), QPoint(4, 4), QPoint(0, 4) }),
                      QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(4, 4) }) });
    QTest::newRow("neighbours") << square4 << 2 << 3 << Polygons({ square4 });
    QTest::newRow("same index") << square4 << 1 << 1 << Polygons({ square4 });
    // Corners 0 and 3 are neighbours through the closing edge. Like equal or out-of-range indices,
    // they give back the polygon whole as the single part.
    QTest::newRow("closing edge") << square4 << 0 << 3 << Polygons({ square4 });
    QTest::newRow("out of range") << square4 << 1 << 7 << Polygons({ square4 });
}

void TestIntegerPolygonTools::splitAtDiagonal()
{
    QFETCH(QPolygon, polygon);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(Polygons, parts);
    QCOMPARE(::splitAtDiagonal(polygon, a, b), parts);
}

// A split is taken when both parts run counter-clockwise. In the dented polygon the part (0, 0),
// (2, 1), (4, 0) cut off by 0-2 has a doubled area of -4, while 1-3 gives 6 and 6, which add up to
// the 12 of the whole.
void TestIntegerPolygonTools::splitByFirstDiagonal_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<Polygons>("parts");

    QTest::newRow("square") << square4
        << Polygons({ QPolygon({ QPoint(0, 0), QPoint(4, 4), QPoint(0, 4) }),
                      QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(4, 4) }) });
    // The diagonal 0-2 runs outside the dent and gives a clockwise part, so 1-3 is taken.
    QTest::newRow("dent") << QPolygon({ QPoint(0, 0), QPoint(2, 1), QPoint(4, 0), QPoint(2, 4) })
        << Polygons({ QPolygon({ QPoint(0, 0), QPoint(2, 1), QPoint(2, 4) }),
                      QPolygon({ QPoint(2, 1), QPoint(4, 0), QPoint(2, 4) }) });
    QTest::newRow("triangle") << QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(0, 4) })
                              << Polygons({ QPolygon({ QPoint(0, 0), QPoint(4, 0), QPoint(0, 4) }) });
    // The parts of a clockwise square are clockwise as well, so no diagonal qualifies and the
    // polygon comes back unsplit.
    QTest::newRow("clockwise") << reversedPolygon(square4) << Polygons({ reversedPolygon(square4) });
    // The result is a list holding one empty polygon, not an empty list.
    QTest::newRow("empty") << QPolygon() << Polygons({ QPolygon() });
}

void TestIntegerPolygonTools::splitByFirstDiagonal()
{
    QFETCH(QPolygon, polygon);
    QFETCH(Polygons, parts);
    QCOMPARE(::splitByFirstDiagonal(polygon), parts);
}

// The lowest y comes first, and on a tie the smallest x, so (1, 0) is chosen over (4, 0). The
// corners are moved round cyclically and their direction stays the same.
void TestIntegerPolygonTools::rotatedToLowestPoint_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<QPolygon>("rotated");

    QTest::newRow("tie on y") << QPolygon({ QPoint(3, 5), QPoint(4, 0), QPoint(1, 0), QPoint(2, 2) })
                              << QPolygon({ QPoint(1, 0), QPoint(2, 2), QPoint(3, 5), QPoint(4, 0) });
    // The start is the first of the two equal corners. Starting at the second would put the other
    // copy at the end of the list.
    QTest::newRow("duplicate lowest") << QPolygon({ QPoint(3, 5), QPoint(1, 0), QPoint(1, 0), QPoint(2, 2) })
                                      << QPolygon({ QPoint(1, 0), QPoint(1, 0), QPoint(2, 2), QPoint(3, 5) });
    QTest::newRow("already first") << unitSquare << unitSquare;
    QTest::newRow("empty") << QPolygon() << QPolygon();
}

void TestIntegerPolygonTools::rotatedToLowestPoint()
{
    QFETCH(QPolygon, polygon);
    QFETCH(QPolygon, rotated);
    QCOMPARE(::rotatedToLowestPoint(polygon), rotated);
}

// The polygon is turned within an area 10 wide and 20 high. At 90 degrees (x, y) becomes (20 - y,
// x), so (1, 2) gives (18, 1); at 180 it is (10 - x, 20 - y), at 270 (y, 10 - x). Angles wrap
// round at 360, and one that is no multiple of 90 gives an empty polygon.
void TestIntegerPolygonTools::rotatePolygon_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPolygon>("rotated");

    QTest::newRow("0") << 0 << QPolygon({ QPoint(1, 2), QPoint(4, 3) });
    QTest::newRow("90") << 90 << QPolygon({ QPoint(18, 1), QPoint(17, 4) });
    QTest::newRow("180") << 180 << QPolygon({ QPoint(9, 18), QPoint(6, 17) });
    QTest::newRow("270") << 270 << QPolygon({ QPoint(2, 9), QPoint(3, 6) });
    QTest::newRow("-90") << -90 << QPolygon({ QPoint(2, 9), QPoint(3, 6) });
    QTest::newRow("360") << 360 << QPolygon({ QPoint(1, 2), QPoint(4, 3) });
    QTest::newRow("450") << 450 << QPolygon({ QPoint(18, 1), QPoint(17, 4) });
    QTest::newRow("45") << 45 << QPolygon();
}

void TestIntegerPolygonTools::rotatePolygon()
{
    QFETCH(int, angle);
    QFETCH(QPolygon, rotated);
    QCOMPARE(::rotatePolygon(QPolygon({ QPoint(1, 2), QPoint(4, 3) }), angle, QSize(10, 20)), rotated);
}

void TestIntegerPolygonTools::scalePolygon_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QPolygon>("scaled");

    // Coordinates are multiplied by a or b and divided by c. Halves go up, not away from zero: 1.5
    // becomes 2, but -1.5 becomes -1.
    QTest::newRow("half") << QPolygon({ QPoint(3, -3) }) << 1 << 1 << 2 << QPolygon({ QPoint(2, -1) });
    QTest::newRow("mixed") << QPolygon({ QPoint(5, -7) }) << 3 << 2 << 4 << QPolygon({ QPoint(4, -3) });
    // The product 6000000000 leaves the 32-bit range although the result fits again.
    QTest::newRow("wide products") << QPolygon({ QPoint(2000000000, 3) }) << 3 << 3 << 3
                                   << QPolygon({ QPoint(2000000000, 3) });
    // A divisor of 0 returns the polygon unchanged.
    QTest::newRow("zero divisor") << QPolygon({ QPoint(5, 5) }) << 1 << 1 << 0 << QPolygon({ QPoint(5, 5) });
}

void TestIntegerPolygonTools::scalePolygon()
{
    QFETCH(QPolygon, polygon);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QPolygon, scaled);
    QCOMPARE(::scalePolygon(polygon, a, b, c), scaled);
}

// The shape depends on 100 * |dy| / |dx|: below 50 the segment is widened vertically, above 200
// horizontally, and from 50 to 200 along both axes. The rows named by class sit on either side of
// these limits.
void TestIntegerPolygonTools::segmentOutline_data()
{
    QTest::addColumn<QLine>("segment");
    QTest::addColumn<int>("w");
    QTest::addColumn<QPolygon>("outline");

    QTest::newRow("flat") << QLine(0, 0, 10, 0) << 2
        << QPolygon({ QPoint(-2, 2), QPoint(-2, -2), QPoint(12, -2), QPoint(12, 2) });
    // Swapping the ends gives the same outline in the same corner order as the row before.
    QTest::newRow("flat reversed") << QLine(10, 0, 0, 0) << 2
        << QPolygon({ QPoint(-2, 2), QPoint(-2, -2), QPoint(12, -2), QPoint(12, 2) });
    QTest::newRow("vertical") << QLine(0, 0, 0, 10) << 2
        << QPolygon({ QPoint(-2, -2), QPoint(2, -2), QPoint(2, 12), QPoint(-2, 12) });
    QTest::newRow("diagonal") << QLine(0, 0, 10, 10) << 2
        << QPolygon({ QPoint(-2, 0), QPoint(0, -2), QPoint(12, 10), QPoint(10, 12) });
    QTest::newRow("diagonal falling") << QLine(0, 10, 10, 0) << 2
        << QPolygon({ QPoint(10, -2), QPoint(12, 0), QPoint(0, 12), QPoint(-2, 10) });
    // The ends move outwards by 1 in x and are then widened by 1 up and down: (100, 49) gives
    // (101, 48) and (101, 50). The extension does not follow the slope.
    QTest::newRow("class 49 flat") << QLine(0, 0, 100, 49) << 1
        << QPolygon({ QPoint(-1, 1), QPoint(-1, -1), QPoint(101, 48), QPoint(101, 50) });
    // One step in slope further, the same width yields corners shifted along one axis at a time:
    // (0, 0) gives (-1, 0) and (0, -1).
    QTest::newRow("class 50 diagonal") << QLine(0, 0, 100, 50) << 1
        << QPolygon({ QPoint(-1, 0), QPoint(0, -1), QPoint(101, 50), QPoint(100, 51) });
    QTest::newRow("class 200 diagonal") << QLine(0, 0, 10, 20) << 1
        << QPolygon({ QPoint(-1, 0), QPoint(0, -1), QPoint(11, 20), QPoint(10, 21) });
    QTest::newRow("class 201 steep") << QLine(0, 0, 100, 201) << 1
        << QPolygon({ QPoint(-1, -1), QPoint(1, -1), QPoint(101, 202), QPoint(99, 202) });
    // A segment without length becomes the square of half width w around the point, 3 - 2 = 1 to 3
    // + 2 = 5.
    QTest::newRow("point") << QLine(3, 3, 3, 3) << 2
        << QPolygon({ QPoint(1, 1), QPoint(5, 1), QPoint(5, 5), QPoint(1, 5) });
}

void TestIntegerPolygonTools::segmentOutline()
{
    QFETCH(QLine, segment);
    QFETCH(int, w);
    QFETCH(QPolygon, outline);
    const QPolygon result = ::segmentOutline(segment, w);
    QCOMPARE(result, outline);
    // The direction has to hold for each row, falling and reversed segments included.
    QVERIFY(isCounterClockwisePolygon(result));
}

void TestIntegerPolygonTools::pointSquare()
{
    QCOMPARE(::pointSquare(QPoint(5, 5), 2),
             QPolygon({ QPoint(3, 3), QPoint(7, 3), QPoint(7, 7), QPoint(3, 7) }));
    // A half width of 0 still gives four corners, all in the same place.
    QCOMPARE(::pointSquare(QPoint(1, 1), 0), QPolygon({ QPoint(1, 1), QPoint(1, 1), QPoint(1, 1), QPoint(1, 1) }));
}

// In the svg text a space follows each pair, the last one too, while the other two formats put
// separators between pairs. Format names are matched by case, so "SVG" gives an empty string just
// as an unknown name does.
void TestIntegerPolygonTools::polygonToText_data()
{
    QTest::addColumn<QPolygon>("polygon");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    const QPolygon two({ QPoint(1, 2), QPoint(3, 4) });
    QTest::newRow("svg") << two << "svg"
        << "  <polygon points=\"1,2 3,4 \" style=\"fill:lime;stroke:purple;stroke-width:1\" />";
    QTest::newRow("c++") << two << "c++" << "{ {1,2}, {3,4} }";
    QTest::newRow("json") << two << "json" << "[ [1,2], [3,4] ]";
    QTest::newRow("negative") << QPolygon({ QPoint(-1, -20) }) << "c++" << "{ {-1,-20} }";
    // With no points the blank after the opening brace and the one before the closing brace meet,
    // hence two spaces.
    QTest::newRow("empty c++") << QPolygon() << "c++" << "{  }";
    QTest::newRow("upper case") << two << "SVG" << "";
    QTest::newRow("other") << two << "xml" << "";
}

void TestIntegerPolygonTools::polygonToText()
{
    QFETCH(QPolygon, polygon);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(::polygonToText(polygon, format), text);
}

// No application object is created, as the tests work on plain values. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestIntegerPolygonTools)
#include "tst_integerpolygontools.moc"
