/*
 * Exercises triangles and the mesh that flips shared edges until the triangulation is Delaunay, in
 * a double and an integer version. A mesh is built from a triangle list, and its constructor
 * already rejects an edge with three triangles; flipToDelaunay() then changes it, and triangles()
 * and the counters report the outcome. A shared edge is flipped when the in-circle test returns
 * false and the two triangles form a convex quadrilateral. Results are compared including triangle
 * and vertex order, so the layout a flip produces is fixed here as well.
 */
#include "error.h"
#include "testsupportreference.h"
#include "trianglemesh.h"

#include <QTest>

class TestTriangleMesh : public QObject
{
    Q_OBJECT

private slots:
    void triangleBasics();
    void oppositeVertex();
    void rotate_data();
    void rotate();
    void edgeOrder();
    void emptyAndSingle();
    void flipsIllegalDiagonal();
    void keepsCocircularDiagonal();
    void inCircleTruncates_data();
    void inCircleTruncates();
    void inCircleSaturated_data();
    void inCircleSaturated();
    void rejectsEdgeWithThreeTriangles();
    void repeatedTriangleStays();
    void flipCycleEnds();
    void nonConvexQuadrilateralStays();
    void integerTriangle();
    void integerMesh();
};

void TestTriangleMesh::triangleBasics()
{
    TriangleF t(QPointF(0, 0), QPointF(0, 2), QPointF(2, 0));
    QCOMPARE(t.doubledSignedArea(), -4.0);
    QCOMPARE(t.area(), -2.0);
    QVERIFY(!t.isCounterClockwise());
    t.makeCounterClockwise();
    QCOMPARE(t, TriangleF(QPointF(0, 0), QPointF(2, 0), QPointF(0, 2)));
    QVERIFY(t.isCounterClockwise());
    QCOMPARE(t.edge(2), QLineF(QPointF(0, 2), QPointF(0, 0)));
    // Equality tolerates tiny differences such as 1e-13 against 0, but not another vertex order:
    // the next line swaps b and c.
    QVERIFY(TriangleF() == TriangleF(QPointF(1e-13, 0), QPointF(), QPointF()));
    QVERIFY(t != TriangleF(t.a(), t.c(), t.b()));
    t.translate(3, -1);
    QCOMPARE(t.toPolygon(), QPolygonF({{3, -1}, {5, -1}, {3, 1}}));

    QString text;
    // The x shows that printing a triangle, which controls its own spaces, puts the stream's
    // automatic spacing back.
    QDebug(&text) << TriangleF(QPointF(1, 2), QPointF(3, 4), QPointF(5, 6)) << "x";
    QCOMPARE(text, QStringLiteral("TriangleF(1,2, 3,4, 5,6) x "));
}

void TestTriangleMesh::oppositeVertex()
{
    const QPointF a(0, 0), b(4, 0), c(0, 3);
    const TriangleF t(a, b, c);
    QCOMPARE(t.oppositeVertex(b, c), a);
    QCOMPARE(t.oppositeVertex(c, a), b);
    QCOMPARE(t.oppositeVertex(a, b), c);
    QCOMPARE(t.oppositeVertex(b, a), c);
}

void TestTriangleMesh::rotate_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPointF>("image");

    // The point (1, 2) turns with an image of 10 x 20: +90 maps (x, y) to (height - y, x), 180 to
    // (width - x, height - y) and -90 to (y, width - x).
    QTest::newRow("90") << 90 << QPointF(20 - 2, 1);
    QTest::newRow("180") << 180 << QPointF(10 - 1, 20 - 2);
    QTest::newRow("-90") << -90 << QPointF(2, 10 - 1);
    QTest::newRow("45 unchanged") << 45 << QPointF(1, 2);
}

void TestTriangleMesh::rotate()
{
    QFETCH(int, angle);
    QFETCH(QPointF, image);
    TriangleF t(QPointF(1, 2), QPointF(1, 2), QPointF(1, 2));
    t.rotate(angle, QSize(10, 20));
    QCOMPARE(t.a(), image);
}

void TestTriangleMesh::edgeOrder()
{
    QCOMPARE(normalizedEdge(QPointF(3, 1), QPointF(1, 5)), QLineF(1, 5, 3, 1));
    QCOMPARE(normalizedEdge(QPointF(1, 5), QPointF(1, 2)), QLineF(1, 2, 1, 5));
    QVERIFY(edgeLess(QLineF(0, 0, 1, 1), QLineF(0, 0, 1, 2)));
    // Endpoints are compared as stored, not normalised first: sorted, the left edge would start at
    // (0, 0) and be the smaller one.
    QVERIFY(!edgeLess(QLineF(0, 1, 0, 0), QLineF(0, 0, 5, 5)));
    // Fractions do not enter the hash: both edges reduce to (0, 0)-(2, 0). Equal hashes therefore
    // do not mean equal edges.
    QCOMPARE(qHash(QLineF(0.4, 0, 2, 0), 7), qHash(QLineF(0, 0, 2.2, 0.1), 7));
}

void TestTriangleMesh::emptyAndSingle()
{
    TriangleMesh empty({});
    empty.flipToDelaunay();
    QVERIFY(empty.triangles().isEmpty());

    const TriangleF t(QPointF(0, 0), QPointF(5, 1), QPointF(2, 7));
    TriangleMesh single({t});
    single.flipToDelaunay();
    QCOMPARE(single.triangles(), QList<TriangleF>({t}));
}

void TestTriangleMesh::flipsIllegalDiagonal()
{
    // (5, 1) lies inside the circle through (0, 0), (5, -1) and (10, 0).
    const QPointF a(0, 0), b(5, -1), c(10, 0), d(5, 1);
    TriangleMesh mesh({TriangleF(a, b, c), TriangleF(a, c, d)});
    mesh.flipToDelaunay();
    // Both new triangles run from d to b, so one is counter-clockwise (doubled area 10) and the
    // other clockwise (-10).
    QCOMPARE(mesh.triangles(), QList<TriangleF>({TriangleF(d, b, c), TriangleF(d, b, a)}));
}

// All four corners lie on one circle with centre (4, 2), so either diagonal is legal. A tie has to
// be kept: flipping it would leave another tie that could be flipped straight back.
void TestTriangleMesh::keepsCocircularDiagonal()
{
    const QList<TriangleF> rectangle{TriangleF(QPointF(0, 0), QPointF(8, 0), QPointF(8, 4)),
                                     TriangleF(QPointF(0, 0), QPointF(8, 4), QPointF(0, 4))};
    TriangleMesh mesh(rectangle);
    mesh.flipToDelaunay();
    QCOMPARE(mesh.triangles(), rectangle);
}

void TestTriangleMesh::inCircleTruncates_data()
{
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("c");
    QTest::addColumn<QPointF>("d");
    QTest::addColumn<bool>("stays");

    // As real numbers d lies outside the circle; truncated toward zero it lies inside.
    QTest::newRow("positive") << QPointF(4, 0) << QPointF(2, -2) << QPointF(2.9, 1.9) << false;
    // The circle has centre (-2, 0) and radius 2. Truncation gives (-2, -1), inside; rounding down
    // would give (-3, -2), outside, so this row tells the two apart.
    QTest::newRow("negative") << QPointF(-4, 0) << QPointF(-2, 2) << QPointF(-2.9, -1.9) << false;
    QTest::newRow("outside") << QPointF(4, 0) << QPointF(2, -2) << QPointF(2, 3.5) << true;
    // (2, 2.9) becomes (2, 2), exactly on the circle around (2, 0) with radius 2; only points
    // strictly inside ask for a flip.
    QTest::newRow("on circle") << QPointF(4, 0) << QPointF(2, -2) << QPointF(2, 2.9) << true;
    // Three collinear points have no circle, and the edge is then kept.
    QTest::newRow("degenerate") << QPointF(4, 0) << QPointF(2, 0) << QPointF(2, 1) << true;
}

void TestTriangleMesh::inCircleTruncates()
{
    QFETCH(QPointF, b);
    QFETCH(QPointF, c);
    QFETCH(QPointF, d);
    QFETCH(bool, stays);
    // True means the edge may stay, not that d is inside the circle.
    QCOMPARE(inCircleTest(QPointF(0, 0), b, c, d), stays);
}

void TestTriangleMesh::inCircleSaturated_data()
{
    QTest::addColumn<QPointF>("d");
    QTest::addColumn<bool>("stays");

    // Coordinates beyond the 32-bit range saturate; their squares and the orientation's products
    // then no longer fit in 64-bit signed integers.
    QTest::newRow("centre inside") << QPointF(0, 0) << false;
    // Clamped to the 32-bit limits, the four points are the corners of a rectangle, hence on one
    // circle, and the edge stays.
    QTest::newRow("fourth corner") << QPointF(-3e9, 3e9) << true;
}

void TestTriangleMesh::inCircleSaturated()
{
    QFETCH(QPointF, d);
    QFETCH(bool, stays);
    QCOMPARE(inCircleTest(QPointF(-3e9, -3e9), QPointF(3e9, -3e9), QPointF(3e9, 3e9), d), stays);
}

void TestTriangleMesh::rejectsEdgeWithThreeTriangles()
{
    const QPointF a(0, 0), b(4, 0);
    // The third triangle names the edge as b-a: direction must not matter when the triangles on an
    // edge are counted.
    const QList<TriangleF> fan{TriangleF(a, b, QPointF(2, 3)), TriangleF(a, b, QPointF(2, -3)),
                               TriangleF(b, a, QPointF(2, 6))};
    try {
        TriangleMesh mesh(fan);
        QFAIL("no error");
    } catch (const TracerError &error) {
        QCOMPARE(error.text(), QStringLiteral("Broken triangulation"));
    }
    QVERIFY_THROWS_EXCEPTION(TracerError, tracerAssert(false, QStringLiteral("x")));
    tracerAssert(true, QStringLiteral("x"));
}

void TestTriangleMesh::repeatedTriangleStays()
{
    const TriangleF t(QPointF(0, 0), QPointF(5, 1), QPointF(2, 7));
    // The copies share all three edges, two triangles on each, which the constructor accepts. The
    // vertex opposite a shared edge is the same in both, so there is no other diagonal to flip to.
    TriangleMesh mesh({t, t});
    mesh.flipToDelaunay();
    QCOMPARE(mesh.triangles(), QList<TriangleF>({t, t}));
}

void TestTriangleMesh::flipCycleEnds()
{
    // Two triangles on the same side of their shared edge, with coordinates whose squared lengths
    // exceed single precision: flipping them regardless of shape went round for ever. The pair is
    // no convex quadrilateral, so nothing flips and the loop ends at once.
    const QPointF p1(5582, 11946), p2(-2149, 12995), o1(-3198, 11946), o2(-3198, 5264);
    const QList<TriangleF> input{TriangleF(p1, p2, o1), TriangleF(p1, p2, o2)};
    const std::optional<QList<TriangleF>> expected = Reference::flipToDelaunay(input, 10000);
    QVERIFY(expected);
    QCOMPARE(*expected, input);
    TriangleMesh mesh(input);
    mesh.flipToDelaunay();
    QCOMPARE(mesh.triangles(), input);
    QVERIFY(!mesh.stoppedAtCycle());
    QCOMPARE(mesh.stepCount(), 1);
}

void TestTriangleMesh::nonConvexQuadrilateralStays()
{
    // On truncated coordinates o2 looks inside the circle through p1, p2, o1, but p1, o1, p2, o2
    // is not convex: the other diagonal o1-o2 runs outside the pair of triangles.
    const QPointF p1(1.9, 18.8), p2(4.9, 2.6), o1(1.1, 3.4), o2(5.5, 2.3);
    // Establishes that the in-circle test alone would ask for a flip, so it is the shape that
    // keeps the pair. The circle through the truncated points (1, 18), (4, 2) and (1, 3) has a
    // squared radius of about 73.6; (5, 2) lies at a squared distance of about 72.3 from its
    // centre.
    QVERIFY(!inCircleTest(p1, p2, o1, o2));
    const QList<TriangleF> input{TriangleF(p1, p2, o1), TriangleF(p1, p2, o2)};
    TriangleMesh mesh(input);
    mesh.flipToDelaunay();
    QCOMPARE(mesh.triangles(), input);
    QCOMPARE(mesh.flipCount(), 0);

    // A convex one with the same verdict is flipped.
    const QList<TriangleF> convex{TriangleF(QPointF(0, 0), QPointF(10, 0), QPointF(5, 1)),
                                  TriangleF(QPointF(0, 0), QPointF(10, 0), QPointF(5, -1))};
    TriangleMesh flipped(convex);
    flipped.flipToDelaunay();
    QCOMPARE(flipped.flipCount(), 1);
    QVERIFY(!flipped.stoppedAtCycle());
}

void TestTriangleMesh::integerTriangle()
{
    Triangle t(QPoint(0, 0), QPoint(0, 2), QPoint(2, 0));
    QCOMPARE(t.doubledSignedArea(), qint64(-4));
    QCOMPARE(t.area(), -2.0);
    t.makeCounterClockwise();
    QCOMPARE(t, Triangle(QPoint(0, 0), QPoint(2, 0), QPoint(0, 2)));
    QCOMPARE(t.edge(2), QLine(QPoint(0, 2), QPoint(0, 0)));
    QCOMPARE(t.oppositeVertex(QPoint(2, 0), QPoint(0, 0)), QPoint(0, 2));
    QCOMPARE(t.toPolygon(), QPolygon({QPoint(0, 0), QPoint(2, 0), QPoint(0, 2)}));

    // The doubled area of coordinates near the 32-bit limit needs 64 bits.
    const Triangle wide(QPoint(-1000000000, -1000000000), QPoint(1000000000, -1000000000),
                        QPoint(-1000000000, 1000000000));
    // Both legs are 2 * 10^9 long, so the product is 4 * 10^18, within the signed 64-bit limit of
    // about 9.2 * 10^18.
    QCOMPARE(wide.doubledSignedArea(), qint64(4000000000000000000));
    // A flat triangle (area 0) is swapped, like a clockwise one.
    Triangle flat(QPoint(0, 0), QPoint(1, 1), QPoint(2, 2));
    flat.makeCounterClockwise();
    QCOMPARE(flat, Triangle(QPoint(0, 0), QPoint(2, 2), QPoint(1, 1)));

    // Exact equality, where the double triangle's is fuzzy.
    QVERIFY(Triangle() != Triangle(QPoint(1, 0), QPoint(), QPoint()));
    t.rotate(90, QSize(10, 20));
    QCOMPARE(t.a(), QPoint(20, 0));
    t.translate(-1, 2);
    QCOMPARE(t.a(), QPoint(19, 2));

    QString text;
    QDebug(&text) << Triangle(QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)) << "x";
    QCOMPARE(text, QStringLiteral("Triangle(1,2, 3,4, 5,6) x "));

    QCOMPARE(normalizedEdge(QPoint(3, 1), QPoint(1, 5)), QLine(1, 5, 3, 1));
    QVERIFY(edgeLess(QLine(0, 0, 1, 1), QLine(0, 0, 1, 2)));
    QCOMPARE(qHash(QLine(1, 2, 3, 4), 7), qHash(QLineF(1, 2, 3, 4), 7));
}

void TestTriangleMesh::integerMesh()
{
    // The same flip as the double mesh makes, on whole points; the in-circle test takes the
    // coordinates as they are.
    const QPoint a(0, 0), b(4, 0), c(4, 4), d(1, 3);
    // The circle through a, b and c has its centre at (2, 2); d is at squared distance 2 against a
    // squared radius of 8, so a-c has to be flipped.
    IntegerTriangleMesh mesh({Triangle(a, b, c), Triangle(a, c, d)});
    mesh.flipToDelaunay();
    TriangleMesh doubles({TriangleF(a, b, c), TriangleF(a, c, d)});
    doubles.flipToDelaunay();
    QCOMPARE(mesh.flipCount(), doubles.flipCount());
    const QList<Triangle> flipped = mesh.triangles();
    const QList<TriangleF> expected = doubles.triangles();
    QCOMPARE(flipped.size(), expected.size());
    // A flip only regroups the whole input points, so converting the double result to integer
    // polygons loses nothing.
    for (int i = 0; i < flipped.size(); ++i)
        QCOMPARE(flipped[i].toPolygon(), expected[i].toPolygon().toPolygon());

    QVERIFY_THROWS_EXCEPTION(TracerError,
                             IntegerTriangleMesh({Triangle(a, b, c), Triangle(b, a, d),
                                                  Triangle(a, b, QPoint(2, 9))}));
}

QTEST_APPLESS_MAIN(TestTriangleMesh)
#include "tst_trianglemesh.moc"
