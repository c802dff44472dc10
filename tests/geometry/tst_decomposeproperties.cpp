/*
 * Runs the convex decomposition over generated simple polygons and checks geometric properties
 * instead of fixed results. The data function builds the shapes and adds each in both windings;
 * the test then follows one polygon through ear clipping, Delaunay refinement, merging and the
 * published pieces, comparing areas and overlaps at successive stages. The helpers at the top
 * measure signed area, overlap and containment, and expect counter-clockwise input where they
 * clip. The worst uncovered share is carried across rows in two file-level variables and printed
 * once at the end.
 */
#include "convexdecomposition.h"
#include "earclipping.h"
#include "polygonhelpers.h"
#include "testsupportreference.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Shoelace sum, positive for counter-clockwise outlines with y pointing up. For (0,0), (1,0),
// (0,1) the terms are 0, 1 and 0, giving 0.5. An empty polygon yields 0 because the loop never
// reaches the modulo.
double signedArea(const QPolygonF &polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF &p = polygon[i];
        const QPointF &q = polygon[(i + 1) % polygon.size()];
        sum += p.x() * q.y() - q.x() * p.y();
    }
    return sum / 2;
}

// Twice the signed area of triangle o, a, b: positive when b lies left of the line from o to a,
// zero when the three are collinear. With o (0,0), a (1,0) and b (0,1) it is 1.
double crossOf(const QPointF &o, const QPointF &a, const QPointF &b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

QPolygonF counterClockwise(const QPolygonF &polygon)
{
    return signedArea(polygon) < 0 ? reversedPolygonF(polygon) : polygon;
}

// Area shared by two convex polygons (both counter-clockwise): one clipped by every edge of the
// other.
double overlapArea(const QPolygonF &subject, const QPolygonF &clipper)
{
    QPolygonF output = subject;
    // Each pass cuts what is left by one clipper edge, so the result is right only if the clipper
    // is convex and its inside lies left of its edges.
    for (int e = 0; e < clipper.size() && !output.isEmpty(); ++e) {
        const QPointF a = clipper[e];
        const QPointF b = clipper[(e + 1) % clipper.size()];
        const QPolygonF input = output;
        output.clear();
        for (int i = 0; i < input.size(); ++i) {
            const QPointF p = input[i];
            const QPointF q = input[(i + 1) % input.size()];
            const double dp = crossOf(a, b, p);
            const double dq = crossOf(a, b, q);
            if (dp >= 0)
                output.append(p);
            // The edge p-q crosses the clip line. The signs differ, so dp - dq cannot be zero; dp
            // = 2 and dq = -1 put the crossing two thirds of the way to q. With dp = 0 and dq
            // negative, p is appended twice, which adds no area.
            if ((dp >= 0) != (dq >= 0))
                output.append(p + (q - p) * (dp / (dp - dq)));
        }
    }
    return output.size() < 3 ? 0.0 : std::fabs(signedArea(output));
}

struct Overlaps
{
    double largest = 0;
    double total = 0;
};

// The areas the convex polygons share two at a time: the largest and their sum. Bounding boxes
// sorted by their left side keep this near linear.
Overlaps overlapsOf(const QList<QPolygonF> &polygons)
{
    struct Box
    {
        QRectF rect;
        int index;
    };
    // Sorting reorders the boxes, so each keeps the index of its polygon.
    std::vector<Box> boxes;
    for (int i = 0; i < polygons.size(); ++i)
        boxes.push_back({polygons[i].boundingRect(), i});
    std::sort(boxes.begin(), boxes.end(),
              [](const Box &a, const Box &b) { return a.rect.left() < b.rect.left(); });
    Overlaps overlaps;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Boxes are ordered by left side, so once one starts at or beyond the right side of box i,
        // all later ones do too and the scan can stop. Boxes that merely touch are not compared.
        for (size_t j = i + 1; j < boxes.size() && boxes[j].rect.left() < boxes[i].rect.right();
             ++j) {
            if (boxes[j].rect.top() >= boxes[i].rect.bottom()
                || boxes[i].rect.top() >= boxes[j].rect.bottom())
                continue;
            const double shared =
                overlapArea(polygons[boxes[i].index], polygons[boxes[j].index]);
            overlaps.largest = std::max(overlaps.largest, shared);
            overlaps.total += shared;
        }
    }
    return overlaps;
}

// Even-odd test: counts the edges crossed by a ray going right from the point. Comparing with > on
// both ends counts a vertex level with the ray once for a passing outline, and skips horizontal
// edges, so the division never has a zero denominator.
bool insideOutline(const QPolygonF &outline, const QPointF &point)
{
    bool inside = false;
    for (int i = 0, j = int(outline.size()) - 1; i < outline.size(); j = i++) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[j];
        if ((a.y() > point.y()) != (b.y() > point.y())
            && point.x() < (b.x() - a.x()) * (point.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// Average of the vertices, not the area centroid. For a convex polygon with area it still falls
// inside, which is all the containment check needs. The polygon must not be empty.
QPointF centroidOf(const QPolygonF &polygon)
{
    QPointF sum;
    for (const QPointF &p : polygon)
        sum += p;
    return sum / double(polygon.size());
}

QPolygonF toPolygon(const FloatPolygon &polygon)
{
    QPolygonF result;
    for (int i = 0; i < polygon.count(); ++i)
        result.append(QPointF(polygon.x(i), polygon.y(i)));
    return result;
}

double largestShaving = 0;
QString largestShavingRow;

} // namespace

// Properties every decomposition of a simple polygon must have, over seeded random shapes.
class TestDecomposeProperties : public QObject
{
    Q_OBJECT

private slots:
    void simplePolygons_data();
    void simplePolygons();
    void cleanupTestCase();
};

void TestDecomposeProperties::simplePolygons_data()
{
    QTest::addColumn<QPolygonF>("polygon");

    QList<std::pair<QString, QPolygonF>> shapes;
    for (int n : {50, 333, 1000, 4000})
        shapes.append({QStringLiteral("spiky star %1").arg(n), Shapes::spikyStar(n, quint32(n))});
    for (int n : {80, 700, 2500, 5000})
        shapes.append({QStringLiteral("star %1").arg(n), Shapes::star(n, quint32(n) + 11)});
    for (int n : {50, 600, 2000, 5000})
        shapes.append({QStringLiteral("spiral %1").arg(n), Shapes::spiralBand(n, quint32(n))});
    for (int teeth : {12, 150, 1200})
        shapes.append({QStringLiteral("comb %1").arg(teeth), Shapes::comb(teeth)});
    for (int n : {64, 900, 5000})
        shapes.append({QStringLiteral("blob %1").arg(n), Shapes::blob(n, quint32(n))});
    for (int n : {120, 1500, 4000})
        shapes.append({QStringLiteral("traced %1").arg(n), Shapes::traced(n, quint32(n) + 5)});
    for (int size : {100, 400, 1600})
        shapes.append({QStringLiteral("sprite %1").arg(size), Shapes::tracedSprite(size, quint32(size))});

    // A failed check returns from this function, so a shape that is not simple or has the wrong
    // size also keeps the rows after it from being added.
    for (const auto &shape : shapes) {
        QVERIFY2(shape.second.size() >= 50 && shape.second.size() <= 5000,
                 qPrintable(shape.first + QStringLiteral(": %1 vertices").arg(shape.second.size())));
        QVERIFY2(Shapes::isSimple(shape.second), qPrintable(shape.first));
        QTest::newRow(qPrintable(shape.first + " ccw")) << counterClockwise(shape.second);
        QTest::newRow(qPrintable(shape.first + " cw")) << reversedPolygonF(counterClockwise(shape.second));
    }
}

void TestDecomposeProperties::simplePolygons()
{
    QFETCH(QPolygonF, polygon);
    // The outline as the decomposition sees it, in single precision.
    const FloatPolygon working = floatPolygonFromPolygon(polygon);
    // Measured on the rounded outline: rounding to float can shift the area by more than the 1e-9
    // tolerance used below.
    const double area = std::fabs(signedArea(toPolygon(working)));

    // Ear clipping alone: n - 2 triangles.
    std::vector<FloatTriangle> clipped(size_t(working.count()));
    QCOMPARE(earClipTriangulate(working.xData(), working.yData(), working.count(), clipped.data()),
             int(polygon.size()) - 2);

    // After the Delaunay flips the triangles still tile it.
    const QList<TriangleF> refined = triangulateDelaunay(polygon);
    QCOMPARE(refined.size(), polygon.size() - 2);
    QList<QPolygonF> triangles;
    double triangleArea = 0;
    for (const TriangleF &t : refined) {
        // The overlap test needs counter-clockwise triangles, so each is turned first.
        triangles.append(counterClockwise(t.toPolygon()));
        triangleArea += std::fabs(t.area());
    }
    QVERIFY2(std::fabs(triangleArea - area) <= 1e-9 * area,
             qPrintable(QStringLiteral("triangles cover %1 of %2").arg(triangleArea).arg(area)));
    // The area sum alone could hide a gap balanced by an equal overlap, so the pairs are checked
    // as well.
    QVERIFY(overlapsOf(triangles).largest <= 1e-9 * area);

    // The merged pieces before the clean-up tile the outline: convex, at most 8 vertices, no
    // overlaps, nothing missing.
    const std::vector<FloatPolygon> whole =
        Reference::mergeTrianglesConvex(listToTriangles(refined), false);
    QList<QPolygonF> wholePieces;
    double wholeArea = 0;
    for (const FloatPolygon &piece : whole) {
        wholePieces.append(toPolygon(piece));
        // Summed with its sign, so a clockwise piece would lower the total and fail the check
        // below.
        wholeArea += signedArea(wholePieces.last());
    }
    QVERIFY2(std::fabs(wholeArea - area) <= 1e-9 * area,
             qPrintable(QStringLiteral("pieces cover %1 of %2").arg(wholeArea).arg(area)));

    // The published pieces are those, less the vertices the clean-up drops.
    const QList<QPolygonF> pieces = decomposeConvex(polygon);
    // The loop below pairs both lists by index, so it relies on equal counts and the same order.
    QCOMPARE(pieces.size(), wholePieces.size());
    double pieceArea = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QPolygonF &piece = pieces[i];
        const int n = int(piece.size());
        QVERIFY2(n >= 3 && n <= 8, qPrintable(QStringLiteral("piece %1: %2 vertices").arg(i).arg(n)));
        for (int k = 0; k < n; ++k)
            QVERIFY2(crossOf(piece[(k + n - 1) % n], piece[k], piece[(k + 1) % n]) >= 0,
                     qPrintable(QStringLiteral("piece %1 is not convex at %2").arg(i).arg(k)));
        // Walks the uncleaned piece and advances on each match, so the published vertices must be
        // a subsequence of it. From A B C D, the piece A C D matches 3 of 3; C D A would stop at
        // 2, since a changed starting vertex is not accepted either.
        int matched = 0;
        for (const QPointF &p : wholePieces[i]) {
            if (matched < n && p == piece[matched])
                ++matched;
        }
        QVERIFY2(matched == n, qPrintable(QStringLiteral("piece %1 gained a vertex").arg(i)));
        // A flat piece of collinear outline vertices (the ear test takes straight corners) has
        // no inside to test.
        QVERIFY2(signedArea(piece) <= 1e-9 * area || insideOutline(polygon, centroidOf(piece)),
                 qPrintable(QStringLiteral("piece %1 lies outside").arg(i)));
        pieceArea += signedArea(piece);
    }
    const Overlaps overlaps = overlapsOf(pieces);
    QVERIFY(overlaps.largest <= 1e-9 * area);

    // What a physics engine gets is the union of the published pieces: at least their summed
    // area less what they share, and they lie inside the outline.
    const double united = pieceArea - overlaps.total;
    // Dropping vertices from a convex piece can only shrink it, so the sum may not exceed the
    // outline beyond rounding.
    QVERIFY2(pieceArea <= area * (1 + 1e-9),
             qPrintable(QStringLiteral("pieces sum to %1 of %2").arg(pieceArea).arg(area)));
    QVERIFY2(united >= 0.999 * area,
             qPrintable(QStringLiteral("pieces cover %1% of the outline")
                            .arg(100 * united / area, 0, 'f', 3)));
    const double shaving = (area - united) / area;
    // Reached only when the checks above passed, since a failed one returns early; failing rows do
    // not enter the record.
    if (shaving > largestShaving) {
        largestShaving = shaving;
        largestShavingRow = QString::fromLatin1(QTest::currentDataTag());
    }
}

void TestDecomposeProperties::cleanupTestCase()
{
    qInfo("largest share of the outline the pieces leave uncovered: %.4f%% (%s)", largestShaving * 100,
          qPrintable(largestShavingRow));
}

QTEST_APPLESS_MAIN(TestDecomposeProperties)
#include "tst_decomposeproperties.moc"
