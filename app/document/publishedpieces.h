#ifndef PUBLISHEDPIECES_H
#define PUBLISHEDPIECES_H

#include <QList>
#include <QPolygonF>

#include <functional>

class ElementListModel;
class FixturePolygon;

// The convex pieces a polygon fixture is published with, in internal coordinates: decomposed so
// that the engine of the document's exporter takes every piece as it is. A decomposition failure
// is thrown as a TracerError that names the body and the fixture.
// With coversOutline given, also tells whether the pieces cover the outline, as
// decompositionCoversOutline does.
QList<QPolygonF> publishedPieces(const FixturePolygon &fixture, bool *coversOutline = nullptr);

// Hears of each polygon fixture as publishing makes its pieces, and whether they cover its outline.
using PublishedPiecesObserver =
    std::function<void(const FixturePolygon &fixture, const QList<QPolygonF> &pieces, bool coversOutline)>;

// Pixels within which the engines weld two vertices into one: the engines' linear slop of
// 0.005 m at the exporter's pixels per meter (its global parameter "ptmRatio"), or at the
// 32 pixels per meter of the built-in Box2D exporter when it declares none.
double publishedWeldDistance(const ElementListModel &document);

#endif
