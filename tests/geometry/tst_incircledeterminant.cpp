/*
 * Draws sets of four integer points from a seeded generator and checks two functions on each set.
 * make() builds the points in the arrangement a row names, matrixDeterminant() gives the reference
 * value, and inCircleDeterminant() has to match it bit for bit. The sign of the reference,
 * combined with the turn of the first three points, then gives the answer expected from
 * inCircleTest().
 */
#include "trianglemesh.h"

#include <QMatrix4x4>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

// The in-circle test computes QMatrix4x4's determinant term for term without building the
// matrix. It must give the same bits as the matrix itself, above all where the points are nearly
// on one circle or one line and the order of the terms decides the sign.

namespace {

struct Points
{
    qint64 x[4];
    qint64 y[4];
};

double matrixDeterminant(const Points &p)
{
    float values[16];
    for (int i = 0; i < 4; ++i) {
        values[4 * i] = 1.0f;
        values[4 * i + 1] = float(p.x[i]);
        values[4 * i + 2] = float(p.y[i]);
        // The squares are added as unsigned numbers. At the lower end of the 32-bit range each
        // square is 2^62, and their sum 2^63 is one more than qint64 can hold.
        values[4 * i + 3] = float(quint64(p.x[i] * p.x[i]) + quint64(p.y[i] * p.y[i]));
    }
    return QMatrix4x4(values).determinant();
}

// Comparing the raw bits tells 0.0 from -0.0 and leaves no rounding tolerance, which comparing
// doubles would not do.
quint64 bits(double value)
{
    quint64 result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// The lattice points on the circle of the given squared radius about the origin.
QList<QPoint> latticeCircle(qint64 radius2)
{
    QList<QPoint> points;
    const qint64 radius = qint64(std::sqrt(double(radius2)));
    for (qint64 x = -radius; x <= radius; ++x) {
        const qint64 rest = radius2 - x * x;
        // The root is rounded and then squared again to keep exact hits. For 25, x = 3 leaves 16
        // and gives y = 4, while x = 2 leaves 21, rounds to 5 and is dropped.
        const qint64 y = qint64(std::llround(std::sqrt(double(rest))));
        if (y * y == rest) {
            points.append(QPoint(int(x), int(y)));
            if (y != 0)
                points.append(QPoint(int(x), int(-y)));
        }
    }
    return points;
}

qint64 coordinate(QRandomGenerator &random, qint64 reach)
{
    // Shifts a draw from 0 to 2 * reach down to -reach to reach, both ends included. The widest
    // reach gives a bound of 4294967295, more than an int holds, hence the 64-bit overload.
    return qint64(random.bounded(quint64(2 * reach + 1))) - reach;
}

Points make(const QString &kind, QRandomGenerator &random)
{
    Points p{};
    if (kind == QLatin1String("random") || kind == QLatin1String("image range") || kind == QLatin1String("saturated")) {
        const qint64 reach = kind == QLatin1String("random") ? 1000
                             : kind == QLatin1String("image range") ? 16384
                                                                    : qint64(std::numeric_limits<qint32>::max());
        for (int i = 0; i < 4; ++i) {
            p.x[i] = coordinate(random, reach);
            p.y[i] = coordinate(random, reach);
        }
        if (kind == QLatin1String("saturated")) {
            // Truncated coordinates saturate at the ends of the 32-bit range.
            const qint64 ends[] = { std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() };
            p.x[random.bounded(4)] = ends[random.bounded(2)];
            p.y[random.bounded(4)] = ends[random.bounded(2)];
        }
        return p;
    }
    if (kind.startsWith(QLatin1String("on a circle")) || kind.startsWith(QLatin1String("near a circle"))) {
        static const qint64 radii2[] = { 25, 625, 4225, 105625, 1221025, 30525625 };
        const QList<QPoint> circle = latticeCircle(radii2[random.bounded(int(std::size(radii2)))]);
        const qint64 centreX = coordinate(random, 12000);
        const qint64 centreY = coordinate(random, 12000);
        for (int i = 0; i < 4; ++i) {
            // The same lattice point may be drawn more than once, so some sets contain coincident
            // points.
            const QPoint q = circle.at(random.bounded(int(circle.size())));
            p.x[i] = centreX + q.x();
            p.y[i] = centreY + q.y();
        }
        if (kind.startsWith(QLatin1String("near"))) {
            // One coordinate of one point moves by a single unit, the smallest step that takes it
            // off the circle.
            const int i = random.bounded(4);
            (random.bounded(2) ? p.x[i] : p.y[i]) += random.bounded(2) ? 1 : -1;
        }
        return p;
    }
    if (kind == QLatin1String("on a line")) {
        const qint64 x0 = coordinate(random, 8000), y0 = coordinate(random, 8000);
        const qint64 dx = coordinate(random, 40), dy = coordinate(random, 40);
        for (int i = 0; i < 4; ++i) {
            const qint64 t = coordinate(random, 200);
            p.x[i] = x0 + t * dx;
            p.y[i] = y0 + t * dy;
        }
        return p;
    }
    // Repeated points.
    for (int i = 0; i < 4; ++i) {
        p.x[i] = coordinate(random, 3000);
        p.y[i] = coordinate(random, 3000);
    }
    const int from = random.bounded(4);
    // The offset of 1 to 3 modulo 4 can never lead back to from: from 3 with a draw of 0 gives 0.
    const int to = (from + 1 + random.bounded(3)) % 4;
    p.x[to] = p.x[from];
    p.y[to] = p.y[from];
    return p;
}

} // namespace

class TestInCircleDeterminant : public QObject
{
    Q_OBJECT

private slots:
    void matchesMatrix_data();
    void matchesMatrix();
};

void TestInCircleDeterminant::matchesMatrix_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint32>("seed");

    // Each kind gets its own fixed seed, so a failing set comes up again on the next run.
    quint32 seed = 4711;
    for (const char *kind : { "random", "image range", "saturated", "on a circle", "near a circle", "on a line",
                              "repeated point" })
        QTest::newRow(kind) << QString::fromLatin1(kind) << seed++;
}

void TestInCircleDeterminant::matchesMatrix()
{
    QFETCH(QString, kind);
    QFETCH(quint32, seed);

    QRandomGenerator random(seed);
    for (int n = 0; n < 20000; ++n) {
        const Points p = make(kind, random);
        const double expected = matrixDeterminant(p);
        const double actual = inCircleDeterminant(p.x, p.y);
        if (bits(actual) != bits(expected)) {
            QFAIL(qPrintable(QStringLiteral("(%1, %2) (%3, %4) (%5, %6) (%7, %8): %9, the matrix gives %10")
                                 .arg(p.x[0]).arg(p.y[0]).arg(p.x[1]).arg(p.y[1]).arg(p.x[2]).arg(p.y[2])
                                 .arg(p.x[3]).arg(p.y[3]).arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
        }
        // The edge stays when the determinant and the turn of the first triangle agree in sign.
        if (kind != QLatin1String("saturated")) {
            // The saturated kind is left out because its differences reach almost 2^32, and a
            // product of two of them does not fit qint64.
            const qint64 orient = (p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - (p.y[1] - p.y[0]) * (p.x[2] - p.x[0]);
            const QPoint a(int(p.x[0]), int(p.y[0])), b(int(p.x[1]), int(p.y[1]));
            const QPoint c(int(p.x[2]), int(p.y[2])), d(int(p.x[3]), int(p.y[3]));
            // Multiplying by the turn makes the answer independent of the order of a, b and c. A
            // product of 0, from points on one circle or one line, counts as true.
            QCOMPARE(inCircleTest(a, b, c, d), expected * double(orient) >= 0);
        }
    }
}

QTEST_APPLESS_MAIN(TestInCircleDeterminant)
#include "tst_incircledeterminant.moc"
