/*
 * Checks the polygon helpers on small shapes whose results can be worked out by hand: signed area,
 * winding, reversal, closing, mirroring and rotation. Positive area means counter-clockwise with y
 * pointing up, and the orientation and mirroring tests rely on that same sign. The tests share no
 * state and can run in any order.
 */
#include "polygonhelpers.h"

#include <QTest>

class TestPolygonHelpers : public QObject
{
    Q_OBJECT

private slots:
    void signedArea_data();
    void signedArea();
    void orientation();
    void shortPolygonCountsAsClockwise();
    void closing();
    void mirroring();
    void fromRect();
    void rotation();
};

void TestPolygonHelpers::signedArea_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<float>("area");

    QTest::newRow("empty") << QPolygonF() << 0.0f;
    // QPolygonF also converts from a QRectF, which two braced points can initialise, so the list
    // type is spelled out.
    QTest::newRow("two points") << QPolygonF(QList<QPointF>{{0, 0}, {5, 5}}) << 0.0f;
    QTest::newRow("clockwise square") << QPolygonF({{0, 0}, {0, 1}, {1, 1}, {1, 0}}) << -1.0f;
    QTest::newRow("ccw triangle") << QPolygonF({{0, 0}, {4, 0}, {0, 2}}) << 4.0f;
    QTest::newRow("collinear") << QPolygonF({{0, 0}, {1, 1}, {2, 2}}) << 0.0f;
}

void TestPolygonHelpers::signedArea()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(float, area);
    QCOMPARE(polygonSignedArea(polygon), area);
    // The comparison is strict: zero area, as for empty or collinear input, is not
    // counter-clockwise.
    QCOMPARE(isCounterClockwise(polygon), area > 0);
}

void TestPolygonHelpers::orientation()
{
    const QPolygonF square({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    const QPolygonF reversed({{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    QCOMPARE(ensureCounterClockwise(square), reversed);
    QCOMPARE(ensureClockwise(square), square);
    QCOMPARE(ensureClockwise(reversed), square);
    QCOMPARE(ensureCounterClockwise(reversed), reversed);
    QCOMPARE(reversedPolygonF(square), reversed);
}

void TestPolygonHelpers::shortPolygonCountsAsClockwise()
{
    const QPolygonF line(QList<QPointF>{{0, 0}, {3, 1}});
    QVERIFY(!isCounterClockwise(line));
    // Area 0 is not counter-clockwise, so the line gets reversed here, while ensureClockwise()
    // leaves it alone.
    QCOMPARE(ensureCounterClockwise(line), QPolygonF(QList<QPointF>{{3, 1}, {0, 0}}));
    QCOMPARE(ensureClockwise(line), line);
}

void TestPolygonHelpers::closing()
{
    QCOMPARE(closedPolygon(QPolygonF()), QPolygonF());
    QCOMPARE(closedPolygon(QPolygonF({{1, 2}, {3, 4}, {5, 0}})),
             QPolygonF({{1, 2}, {3, 4}, {5, 0}, {1, 2}}));
}

void TestPolygonHelpers::mirroring()
{
    const QPolygonF triangle({{0, 0}, {4, 0}, {0, 2}});
    // Within the bounding box 0..4, x becomes 4 - x, so (0, 2) lands on (4, 2). The point order is
    // kept, which is why mirroring turns the winding round.
    QCOMPARE(mirroredHorizontally(triangle), QPolygonF({{4, 0}, {0, 0}, {4, 2}}));
    QCOMPARE(mirroredVertically(triangle), QPolygonF({{0, 2}, {4, 2}, {0, 0}}));
    QVERIFY(isCounterClockwise(triangle));
    QVERIFY(!isCounterClockwise(mirroredHorizontally(triangle)));
}

void TestPolygonHelpers::fromRect()
{
    // Four corners only; the QPolygonF constructor for a rectangle would repeat the first one at
    // the end.
    QCOMPARE(polygonFromRect(QRectF(0, 0, 2, 1)), QPolygonF({{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
}

void TestPolygonHelpers::rotation()
{
    const QPolygonF square({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const QPolygonF rotated = rotatedPolygon(square, 90.0f);
    QCOMPARE(rotated.size(), 4);
    // QLineF angles run counter-clockwise in a y-down frame, so +90 degrees maps (0,0) to (0,2).
    const QPolygonF expected({{0, 2}, {0, 0}, {2, 0}, {2, 2}});
    // Rotation can leave tiny remainders where 0 is expected, hence the absolute tolerance.
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(qAbs(rotated[i].x() - expected[i].x()) < 1e-5, qPrintable(QString::number(i)));
        QVERIFY2(qAbs(rotated[i].y() - expected[i].y()) < 1e-5, qPrintable(QString::number(i)));
    }
}

QTEST_APPLESS_MAIN(TestPolygonHelpers)
#include "tst_polygonhelpers.moc"
