#ifndef PUBLISHEDPIECES_H
#define PUBLISHEDPIECES_H

#include <QList>
#include <QPolygonF>

class ElementListModel;
class FixturePolygon;

// The convex pieces a polygon fixture is published with, in internal coordinates: decomposed so
// that the engine of the document's exporter takes every piece as it is. A decomposition failure
// is thrown as a TracerError that names the body and the fixture.
QList<QPolygonF> publishedPieces(const FixturePolygon &fixture);

// Pixels within which the engines weld two vertices into one: the engines' linear slop of
// 0.005 m at the exporter's pixels per meter (its global parameter "ptmRatio"), or at the
// 32 pixels per meter of the built-in Box2D exporter when it declares none.
double publishedWeldDistance(const ElementListModel &document);

#endif
