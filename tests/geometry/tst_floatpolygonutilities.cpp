/*
 * Checks the float polygon type and the free functions around it against results worked out by
 * hand. Cases are written as QPolygonF; toFloat() narrows them for the call and toPolygon() widens
 * the answer again, so QCOMPARE sees point order as well as shape. Slots ending in _data fill a
 * table, and Qt Test runs the slot of the matching name once per row, where QFETCH reads the
 * columns by name. Printed diagnostics are caught by pointing standard output at a temporary file
 * while the call runs.
 */
#include "floatpolygonutilities.h"
#include "floattriangle.h"

#include <QPolygonF>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Corners are rounded from double to float here, so 0.01 is already slightly off before the tested
// code sees it. An empty polygon hands over a count of 0 with a data() pointer that may be null.
FloatPolygon toFloat(const QPolygonF &polygon)
{
    std::vector<FloatPoint> points;
    for (const QPointF &p : polygon)
        points.push_back({ float(p.x()), float(p.y()) });
    return FloatPolygon(points.data(), int(points.size()));
}

QPolygonF toPolygon(const FloatPolygon &polygon)
{
    QPolygonF result;
    for (const FloatPoint &p : polygon.points())
        result.append(QPointF(p.x, p.y));
    return result;
}

// What a function writes to standard output; the diagnostics print there, not through Qt.
QByteArray standardOutputOf(const std::function<void()> &call)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    // Text still waiting in the stdio buffer would otherwise be written after the switch and end
    // up in the captured file.
    std::fflush(stdout);
    // A second descriptor keeps the real standard output reachable, because the dup2() that
    // follows closes the one behind stdout.
    const int saved = dup(fileno(stdout));
    dup2(file.handle(), fileno(stdout));
    call();
    // The call's text may still sit in the buffer. It has to be flushed while stdout points at the
    // file, or the capture would come back short.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    // Both descriptors share one file position, which stands at the end after the writes, so
    // reading has to start with a rewind.
    file.seek(0);
    return file.readAll();
}

// Corners run counter-clockwise from (radius, 0) and the first is not repeated at the end. For 8
// corners and radius 10, corner 1 sits at 45 degrees, about (7.07, 7.07).
QPolygonF regularPolygon(int corners, double radius)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * M_PI * i / corners;
        polygon.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return polygon;
}

const QPolygonF unitSquare({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } });
const QPolygonF unitSquareClockwise({ { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } });

} // namespace

class TestFloatPolygonUtilities : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void area_data();
    void area();
    void reverse();
    void print();
    void removeCollinear_data();
    void removeCollinear();
    void centroid_data();
    void centroid();
    void segmentIntersection_data();
    void segmentIntersection();
    void isSimple_data();
    void isSimple();
    void isUsable_data();
    void isUsable();
    void polygonNode();
    void convexHull_data();
    void convexHull();
    void traceOuterBoundary_data();
    void traceOuterBoundary();
    void traceOuterBoundaryStaysBounded();
    void decomposeConvexFloat_data();
    void decomposeConvexFloat();
};

void TestFloatPolygonUtilities::construction()
{
    const float xs[] = { 1, 2, 3 };
    const float ys[] = { 4, 5, 6 };
    const FloatPolygon fromArrays(xs, ys, 3);
    QCOMPARE(toPolygon(fromArrays), QPolygonF({ { 1, 4 }, { 2, 5 }, { 3, 6 } }));

    const FloatPoint points[] = { { 1, 4 }, { 2, 5 }, { 3, 6 } };
    const FloatPolygon fromPoints(points, 3);
    QCOMPARE(fromPoints.count(), 3);
    QCOMPARE(toPolygon(fromPoints), toPolygon(fromArrays));

    // Read as x, y pairs, the corners (0, 0), (0, 1), (1, 0) run clockwise and would give an area
    // of -0.5. The check for a positive area therefore needs the order to be turned on the way
    // into the polygon.
    const FloatPolygon fromTriangle(FloatTriangle(0, 0, 0, 1, 1, 0));
    QCOMPARE(fromTriangle.count(), 3);
    FloatPolygon triangleCopy(fromTriangle);
    QVERIFY(triangleCopy.area() > 0);

    QCOMPARE(FloatPolygon(points, 0).count(), 0);
    QVERIFY(FloatPolygon().points().empty());
}

// Areas are signed, positive for counter-clockwise order. The triangle gives half of 4 * 2, which
// is 4. Fewer than three corners, or corners all on one line or in one spot, have to yield 0.
void TestFloatPolygonUtilities::area_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<float>("area");

    QTest::newRow("ccw square") << unitSquare << 1.0f;
    QTest::newRow("cw square") << unitSquareClockwise << -1.0f;
    QTest::newRow("ccw triangle") << QPolygonF({ { 0, 0 }, { 4, 0 }, { 0, 2 } }) << 4.0f;
    QTest::newRow("empty") << QPolygonF() << 0.0f;
    QTest::newRow("one point") << QPolygonF({ { 3, 3 } }) << 0.0f;
    QTest::newRow("collinear") << QPolygonF({ { 0, 0 }, { 1, 1 }, { 2, 2 } }) << 0.0f;
    QTest::newRow("coincident") << QPolygonF({ { 2, 2 }, { 2, 2 }, { 2, 2 } }) << 0.0f;
}

void TestFloatPolygonUtilities::area()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(float, area);
    FloatPolygon floatPolygon = toFloat(polygon);
    QCOMPARE(floatPolygon.area(), area);
    QCOMPARE(floatPolygon.isCounterClockwiseFloat(), area > 0);
}

void TestFloatPolygonUtilities::reverse()
{
    FloatPolygon polygon = toFloat(unitSquare);
    QCOMPARE(polygon.area(), 1.0f);
    polygon.reverse();
    QCOMPARE(toPolygon(polygon), QPolygonF({ { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } }));
    // The area was already read once before the reversal; a value remembered from then would still
    // be 1 and fail here.
    QCOMPARE(polygon.area(), -1.0f);
    FloatPolygon empty;
    empty.reverse();
    QCOMPARE(empty.count(), 0);
}

void TestFloatPolygonUtilities::print()
{
    // Naming QList<QPointF> settles the overload: two brace pairs alone could also build a QRectF
    // from two corner points, which QPolygonF accepts as well.
    const FloatPolygon polygon = toFloat(QPolygonF(QList<QPointF>{ { 0, 1.5 }, { -2, 3 } }));
    QCOMPARE(standardOutputOf([&] { polygon.print(); }),
             QByteArray("float xv[] = {0.000000f,-2.000000f,};\nfloat yv[] = {1.500000f,3.000000f,};\n"));
    QCOMPARE(standardOutputOf([] { FloatPolygon().print(); }), QByteArray("float xv[] = {};\nfloat yv[] = {};\n"));
}

void TestFloatPolygonUtilities::removeCollinear_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<QPolygonF>("expected");

    // Two degrees in radians, 2 * pi / 180. The slight bend below turns by 0.005 on either side of
    // (2, 0.01), about 0.01 in all, so it falls under this limit but not under a tolerance of 0.
    const float twoDegrees = 0.03490659f;
    QTest::newRow("mid-side vertex") << QPolygonF({ { 0, 0 }, { 2, 0 }, { 4, 0 }, { 4, 2 }, { 0, 2 } }) << twoDegrees
                                     << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 0, 2 } });
    QTest::newRow("slight bend kept at zero") << QPolygonF({ { 0, 0 }, { 2, 0.01 }, { 4, 0 }, { 4, 2 }, { 0, 2 } })
                                              << 0.0f
                                              << QPolygonF({ { 0, 0 }, { 2, 0.01 }, { 4, 0 }, { 4, 2 }, { 0, 2 } });
    QTest::newRow("slight bend dropped") << QPolygonF({ { 0, 0 }, { 2, 0.01 }, { 4, 0 }, { 4, 2 }, { 0, 2 } })
                                         << twoDegrees << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 0, 2 } });
    QTest::newRow("triangle untouched") << QPolygonF({ { 0, 0 }, { 1, 0 }, { 2, 0 } }) << 1.0f
                                        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 2, 0 } });
    // With a tolerance this large the 45-degree turns of the octagon count as straight, and the
    // minimum of three corners stops the removal: corners 0 to 4 go, 5 to 7 stay.
    QTest::newRow("keeps three") << regularPolygon(8, 10) << 2.0f
                                 << QPolygonF(regularPolygon(8, 10).mid(5));
    // At (4, 0) the outline runs straight back, which gives a cross product of 0 just as a
    // straight line does. Without a look at the direction this corner would be lost.
    QTest::newRow("turning back kept") << QPolygonF({ { 0, 0 }, { 4, 0 }, { 2, 0 }, { 2, 3 } }) << 1.0f
                                       << QPolygonF({ { 0, 0 }, { 4, 0 }, { 2, 0 }, { 2, 3 } });
    QTest::newRow("zero-length edge kept") << QPolygonF({ { 0, 0 }, { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }) << 0.1f
                                           << QPolygonF({ { 0, 0 }, { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } });
}

void TestFloatPolygonUtilities::removeCollinear()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(float, tolerance);
    QFETCH(QPolygonF, expected);
    FloatPolygon floatPolygon = toFloat(polygon);
    floatPolygon.removeCollinear(tolerance);
    // The expected corners take the same trip through float; the double 0.01 does not equal 0.01
    // rounded to float and widened again.
    QCOMPARE(toPolygon(floatPolygon), toPolygon(toFloat(expected)));
}

void TestFloatPolygonUtilities::centroid_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QPointF>("centre");

    QTest::newRow("square") << QPolygonF({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } }) << QPointF(1, 1);
    QTest::newRow("clockwise square") << QPolygonF({ { 10, 10 }, { 10, 12 }, { 12, 12 }, { 12, 10 } }) << QPointF(11, 11);
    QTest::newRow("triangle") << QPolygonF({ { 0, 0 }, { 3, 0 }, { 0, 3 } }) << QPointF(1, 1);
    // The 2 by 1 slab has its centre at (1, 0.5), the unit block above it at (0.5, 1.5). Weighted
    // by area, x is (2 * 1 + 1 * 0.5) / 3 = 5/6, and y likewise. The plain mean of the corners
    // would be (1, 1).
    QTest::newRow("L shape") << QPolygonF({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } })
                             << QPointF(5.0 / 6, 5.0 / 6);
}

void TestFloatPolygonUtilities::centroid()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QPointF, centre);
    const FloatPoint c = toFloat(polygon).centroid();
    QVERIFY2(qAbs(c.x - centre.x()) < 1e-5 && qAbs(c.y - centre.y()) < 1e-5,
             qPrintable(QString("%1,%2").arg(c.x).arg(c.y)));
}

// A crossing counts when it lies inside both segments; a shared end, an end resting on the other
// segment and a collinear overlap report false. In the last row the lines meet at (2, 2), past the
// end of both segments.
void TestFloatPolygonUtilities::segmentIntersection_data()
{
    QTest::addColumn<QLineF>("s");
    QTest::addColumn<QLineF>("t");
    QTest::addColumn<bool>("crossing");
    QTest::addColumn<QPointF>("point");

    QTest::newRow("diagonals") << QLineF(0, 0, 2, 2) << QLineF(0, 2, 2, 0) << true << QPointF(1, 1);
    QTest::newRow("off centre") << QLineF(0, 0, 4, 0) << QLineF(1, -1, 1, 3) << true << QPointF(1, 0);
    QTest::newRow("shared end") << QLineF(0, 0, 2, 2) << QLineF(2, 2, 4, 0) << false << QPointF();
    QTest::newRow("end on interior") << QLineF(0, 0, 4, 0) << QLineF(2, 0, 2, 3) << false << QPointF();
    QTest::newRow("parallel") << QLineF(0, 0, 4, 0) << QLineF(0, 1, 4, 1) << false << QPointF();
    QTest::newRow("collinear overlap") << QLineF(0, 0, 4, 0) << QLineF(2, 0, 6, 0) << false << QPointF();
    QTest::newRow("apart") << QLineF(0, 0, 1, 1) << QLineF(3, 0, 4, -1) << false << QPointF();
    QTest::newRow("crossing beyond ends") << QLineF(0, 0, 1, 1) << QLineF(0, 4, 1.5, 2.5) << false << QPointF();
}

void TestFloatPolygonUtilities::segmentIntersection()
{
    QFETCH(QLineF, s);
    QFETCH(QLineF, t);
    QFETCH(bool, crossing);
    QFETCH(QPointF, point);
    auto fp = [](const QPointF &p) { return FloatPoint { float(p.x()), float(p.y()) }; };
    // The marker value shows whether the function wrote to the output; without a crossing it has
    // to be left alone.
    FloatPoint out { -99, -99 };
    QCOMPARE(segmentIntersectionFloat(fp(s.p1()), fp(s.p2()), fp(t.p1()), fp(t.p2()), &out), crossing);
    if (crossing) {
        QCOMPARE(out.x, float(point.x()));
        QCOMPARE(out.y, float(point.y()));
    } else {
        QCOMPARE(out.x, -99.0f);
    }
    QCOMPARE(segmentIntersectionFloat(fp(t.p1()), fp(t.p2()), fp(s.p1()), fp(s.p2()), nullptr), crossing);
}

void TestFloatPolygonUtilities::isSimple_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("simple");

    QTest::newRow("square") << unitSquare << true;
    QTest::newRow("triangle") << QPolygonF({ { 0, 0 }, { 1, 0 }, { 0, 1 } }) << true;
    QTest::newRow("bow tie") << QPolygonF({ { 0, 0 }, { 2, 2 }, { 2, 0 }, { 0, 2 } }) << false;
    QTest::newRow("star") << QPolygonF({ { 0, 0 }, { 5, 3 }, { -1, 3 }, { 4, 0 }, { 2, 5 } }) << false;
    QTest::newRow("concave") << QPolygonF({ { 0, 0 }, { 6, 0 }, { 6, 6 }, { 3, 2 }, { 0, 6 } }) << true;
    QTest::newRow("empty") << QPolygonF() << true;
}

void TestFloatPolygonUtilities::isSimple()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, simple);
    QCOMPARE(toFloat(polygon).isSimple(), simple);
}

// The printed column holds the full text expected when reporting is on. A bad shape prints a
// single line even where it breaks more than one rule, so these rows also fix which reason comes
// out.
void TestFloatPolygonUtilities::isUsable_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("ccw square") << unitSquare << true << QByteArray();
    QTest::newRow("ccw octagon") << regularPolygon(8, 10) << true << QByteArray();
    QTest::newRow("nine corners") << regularPolygon(9, 10) << false
        << QByteArray("Found invalid polygon, must have between 3 and 8 vertices.\n");
    QTest::newRow("thin") << QPolygonF({ { 0, 0 }, { 10, 0 }, { 10, 0.001 }, { 0, 0.001 } }) << false
        << QByteArray("Found invalid polygon, polygon is too thin.\n");
    QTest::newRow("nearly straight corner") << QPolygonF({ { 0, 0 }, { 10, 0 }, { 20, 0.1 }, { 10, 10 } }) << false
        << QByteArray("Found invalid polygon, sides are too close to parallel.\n");
    // The area check fails first, but the parallel-sides check that follows sees every corner of
    // a clockwise polygon turn the wrong way and ends with its own reason.
    QTest::newRow("cw square") << unitSquareClockwise << false
        << QByteArray("Found invalid polygon, sides are too close to parallel.\n");
    // The two halves turn in opposite directions and cancel to an area of 0, yet the line expected
    // is the one about the sides.
    QTest::newRow("bow tie") << QPolygonF({ { 0, 0 }, { 2, 2 }, { 2, 0 }, { 0, 2 } }) << false
        << QByteArray("Found invalid polygon, sides are too close to parallel.\n");
    QTest::newRow("empty") << QPolygonF() << false << QByteArray("Found invalid polygon, area is too small.\n");
}

void TestFloatPolygonUtilities::isUsable()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, usable);
    QFETCH(QByteArray, printed);
    FloatPolygon floatPolygon = toFloat(polygon);
    // Starting from the wrong answer makes the check fail if the captured call never assigns a
    // result.
    bool result = !usable;
    QCOMPARE(standardOutputOf([&] { result = floatPolygon.isUsable(true); }), printed);
    QCOMPARE(result, usable);
    QCOMPARE(standardOutputOf([&] { result = floatPolygon.isUsable(false); }), QByteArray());
    QCOMPARE(result, usable);
}

void TestFloatPolygonUtilities::polygonNode()
{
    PolygonNode node;
    QVERIFY(node.connect(3));
    QVERIFY(node.connect(5));
    QVERIFY(node.connect(3));
    QCOMPARE(node.connectionCount, 2);
    QVERIFY(node.connect(7));
    node.disconnect(3);
    QCOMPARE(node.connectionCount, 2);
    // Removing the first entry closes the gap and keeps the order: 3, 5, 7 becomes 5, 7.
    QCOMPARE(node.connected[0], 5);
    QCOMPARE(node.connected[1], 7);
    node.disconnect(42);
    QCOMPARE(node.connectionCount, 2);
    for (int i = 100; node.connectionCount < PolygonNode::maxConnections; ++i)
        QVERIFY(node.connect(i));
    QVERIFY(!node.connect(1000));
    // A full node refuses a new index but still accepts one it holds, since that needs no slot.
    QVERIFY(node.connect(5));
}

// The order of the hull is part of the expectation. A hull with an area runs clockwise and ends in
// the lowest input point, on a tie the one that comes first in the input: (0, 0) in the first row,
// (1, 0) in the shuffled one.
void TestFloatPolygonUtilities::convexHull_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<QPolygonF>("hull");

    QTest::newRow("square with inner point")
        << QPolygonF({ { 0, 0 }, { 1, 0 }, { 0.5, 0.5 }, { 1, 1 }, { 0, 1 } })
        << QPolygonF({ { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } });
    QTest::newRow("shuffled")
        << QPolygonF({ { 1, 1 }, { 0.2, 0.7 }, { 0, 1 }, { 1, 0 }, { 0, 0 } })
        << QPolygonF({ { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } });
    QTest::newRow("point on an edge")
        << QPolygonF({ { 0, 0 }, { 0, 0.5 }, { 0, 1 }, { 1, 1 }, { 1, 0 } })
        << QPolygonF({ { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } });
    QTest::newRow("collinear") << QPolygonF({ { 0, 0 }, { 1, 0 }, { 2, 0 } })
                               << QPolygonF({ { 1, 0 }, { 2, 0 }, { 0, 0 } });
    QTest::newRow("one point") << QPolygonF({ { 1, 1 } }) << QPolygonF();
    QTest::newRow("empty") << QPolygonF() << QPolygonF();
}

void TestFloatPolygonUtilities::convexHull()
{
    QFETCH(QPolygonF, points);
    QFETCH(QPolygonF, hull);
    const FloatPolygon input = toFloat(points);
    QCOMPARE(toPolygon(convexHullFloat(input.xData(), input.yData(), input.count())), hull);
}

// Boundaries run counter-clockwise from the lowest corner, the rightmost one on a tie, whatever
// the direction of the input.
void TestFloatPolygonUtilities::traceOuterBoundary_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QPolygonF>("boundary");

    const QPolygonF squareFromLowest({ { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } });
    QTest::newRow("ccw square") << QPolygonF({ { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } }) << squareFromLowest;
    QTest::newRow("cw square") << unitSquareClockwise << squareFromLowest;
    QTest::newRow("L shape") << QPolygonF({ { 0, 2 }, { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 } })
                             << QPolygonF({ { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 }, { 0, 0 } });
    QTest::newRow("bow tie") << QPolygonF({ { 0, 0 }, { 2, 2 }, { 2, 0 }, { 0, 2 } })
                             << QPolygonF({ { 2, 0 }, { 2, 2 }, { 1, 1 }, { 0, 2 }, { 0, 0 }, { 1, 1 } });
    // The edge from (4, 2) to (1, 2) is crossed at (3, 2) by the one from (3, 3) to (3, 1). The
    // outline rounds the upper loop and passes that point twice, so eight corners give ten.
    QTest::newRow("loop over the top")
        << QPolygonF({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 1, 2 }, { 1, 3 }, { 3, 3 }, { 3, 1 }, { 0, 1 } })
        << QPolygonF({ { 4, 0 }, { 4, 2 }, { 3, 2 }, { 3, 3 }, { 1, 3 }, { 1, 2 }, { 3, 2 }, { 3, 1 },
                       { 0, 1 }, { 0, 0 } });
    QTest::newRow("duplicate vertex merged") << QPolygonF({ { 0, 0 }, { 0, 0 }, { 1, 0 }, { 0, 1 } })
                                             << QPolygonF({ { 1, 0 }, { 0, 1 }, { 0, 0 } });
    QTest::newRow("too few after merge") << QPolygonF({ { 0, 0 }, { 0, 0 }, { 1, 0 } }) << QPolygonF();
    QTest::newRow("empty") << QPolygonF() << QPolygonF();
}

void TestFloatPolygonUtilities::traceOuterBoundary()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QPolygonF, boundary);
    // The leading :: is needed because the slot of the same name hides the free function inside
    // the class.
    QCOMPARE(toPolygon(::traceOuterBoundary(toFloat(polygon))), boundary);
}

void TestFloatPolygonUtilities::traceOuterBoundaryStaysBounded()
{
    // Every edge runs through the centre, so the crossings pile up in one spot whose merged node
    // would need more connections than a node holds.
    QPolygonF spokes;
    // i / 2 is an integer division: corners 2k and 2k + 1 share the angle of 15k degrees, and the
    // odd one is turned to the opposite side. Corner 0 is (10, 0) and corner 1 is (-10, 0), so
    // twelve diameters meet in the centre.
    for (int i = 0; i < 24; ++i) {
        const double angle = M_PI * (i / 2) / 12 + (i % 2 ? M_PI : 0);
        spokes.append(QPointF(10 * std::cos(angle), 10 * std::sin(angle)));
    }
    const FloatPolygon boundary = ::traceOuterBoundary(toFloat(spokes));
    QVERIFY(boundary.count() <= 24 * 24);

    QPolygonF zigzag;
    for (int i = 0; i < 24; ++i)
        zigzag.append(QPointF(i, (i % 2) ? 10 : 0));
    zigzag.append(QPointF(23, -5));
    zigzag.append(QPointF(0, 15));
    const FloatPolygon outline = ::traceOuterBoundary(toFloat(zigzag));
    QVERIFY(outline.count() >= 3);
}

// A count of 0 stands for too few corners, -1 for no triangle at all. Sixteen corners make 14
// triangles and a piece of 8 corners holds 6, so three pieces would be the least possible; the 5
// fixes what the function yields, not an optimum.
void TestFloatPolygonUtilities::decomposeConvexFloat_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<int>("pieces");

    QTest::newRow("empty") << QPolygonF() << 0;
    QTest::newRow("two points") << QPolygonF(QList<QPointF>{ { 0, 0 }, { 1, 1 } }) << 0;
    QTest::newRow("triangle") << QPolygonF({ { 0, 0 }, { 1, 0 }, { 0, 1 } }) << 1;
    QTest::newRow("ccw square") << unitSquare << 1;
    QTest::newRow("cw square") << unitSquareClockwise << 1;
    QTest::newRow("L shape") << QPolygonF({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }) << 2;
    QTest::newRow("sixteen corners") << regularPolygon(16, 10) << 5;
    // Two pinches leave parts of two vertices each: no triangle at all.
    QTest::newRow("no triangle") << QPolygonF({ { 0, 0 }, { 1, 0 }, { 0, 0 }, { 1, 0 } }) << -1;
}

void TestFloatPolygonUtilities::decomposeConvexFloat()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(int, pieces);
    const FloatPolygon input = toFloat(polygon);
    // One slot per corner is enough, since n corners give at most n - 2 triangles. The minimum of
    // one keeps data() a real pointer for the empty polygon.
    std::vector<FloatPolygon> output(size_t(qMax(1, int(polygon.size()))));
    const int count = ::decomposeConvexFloat(input, output.data(), int(output.size()));
    QCOMPARE(count, pieces);
    float covered = 0;
    for (int i = 0; i < count; ++i) {
        FloatPolygon piece = output[size_t(i)];
        QVERIFY(piece.count() >= 3 && piece.count() <= 8);
        QVERIFY(piece.isConvex());
        QVERIFY(piece.area() > 0);
        covered += piece.area();
    }
    if (count > 0) {
        FloatPolygon whole = input;
        // The areas of the pieces have to add up to that of the input within 0.1 percent. The sign
        // is dropped because the clockwise square has area -1 while its piece must be positive.
        QVERIFY(qAbs(covered - qAbs(whole.area())) < 1e-3f * qAbs(whole.area()));
    }
    QCOMPARE(toPolygon(input), toPolygon(toFloat(polygon)));
}

QTEST_APPLESS_MAIN(TestFloatPolygonUtilities)
#include "tst_floatpolygonutilities.moc"
