#ifndef INTEGERPOLYGONTOOLS_H
#define INTEGERPOLYGONTOOLS_H

#include <QLine>
#include <QList>
#include <QPolygon>
#include <QSize>
#include <QString>

// Exact pixel-space geometry on integer polygons (open: the first point is not repeated) and
// segments. Products are formed in wide integers, so no predicate depends on rounding.

// Shoelace sum over all vertices including the closing pair; positive counter-clockwise in y-up.
qint64 polygonDoubledArea(const QPolygon &polygon);
double polygonArea(const QPolygon &polygon);
bool isCounterClockwisePolygon(const QPolygon &polygon);
QPolygon makeCounterClockwisePolygon(const QPolygon &polygon);
QPolygon makeClockwisePolygon(const QPolygon &polygon);
QPolygon reversedPolygon(const QPolygon &polygon);

bool isPointRightOfOrOn(const QLine &segment, const QPoint &point);
bool isPointLeftOfOrOn(const QLine &segment, const QPoint &point);

bool pointOnSegment(const QLine &segment, const QPoint &point);
// Parallel and pointing the same way.
bool sameDirection(const QPoint &a, const QPoint &b);
// Inclusive counts shared end points and touching; exclusive only proper crossings.
bool segmentsIntersect(const QLine &s, const QLine &t, bool inclusive);
// When the segments overlap on one line in more than a point, out (if given) becomes their union.
bool collinearOverlap(const QLine &a, const QLine &b, QLine *out = nullptr);
bool segmentHitsPolygon(const QLine &segment, const QPolygon &polygon, bool touchingAllowed);
bool isSelfIntersecting(const QPolygon &polygon);
QList<QLine> overlappingEdges(const QPolygon &polygon);

QList<QPolygon> splitAtDiagonal(const QPolygon &polygon, int a, int b);
QList<QPolygon> splitByFirstDiagonal(const QPolygon &polygon);

QPolygon rotatedToLowestPoint(const QPolygon &polygon);
// Quarter turns inside an image of the given size; other angles give an empty polygon.
QPolygon rotatePolygon(const QPolygon &polygon, int angle, const QSize &imageSize);
// Each coordinate scaled by a/c (x) or b/c (y), rounded half up toward zero.
QPolygon scalePolygon(const QPolygon &polygon, int a, int b, int c);

QPolygon segmentOutline(const QLine &segment, int halfWidth);
QPolygon pointSquare(const QPoint &point, int halfSize);

// "svg", "c++" or "json"; any other format gives an empty text.
QString polygonToText(const QPolygon &polygon, const QString &format);

#endif
