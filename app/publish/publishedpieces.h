#ifndef PUBLISHEDPIECES_H
#define PUBLISHEDPIECES_H

#include "convexdecomposition.h"

#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVariantHash>

class ElementListModel;
class Exporter;
class FixturePolygon;

// The convex pieces a polygon fixture is published with, in internal coordinates: decomposed so
// that the engine of the document's exporter takes every piece as it is. A decomposition failure
// is thrown as a TracerError that names the body and the fixture.
// With coverage given, also tells how much of the outline the pieces cover.
QList<QPolygonF> publishedPieces(const FixturePolygon &fixture, DecompositionCoverage *coverage = nullptr);
// The same for the outline of fixture number fixtureNumber (counted from 1) of the body named
// bodyName, with the limits of its document.
QList<QPolygonF> publishedPieces(const QPolygonF &outline, const PieceLimits &limits, const QString &bodyName,
                                 int fixtureNumber, DecompositionCoverage *coverage = nullptr);

// What the engines take of a piece at the exporter's pixels per meter (its global parameter
// "ptmRatio", or the 32 of the built-in Box2D exporter when it declares none): vertices at least
// half the engines' linear slop of 0.005 m apart, and an area above single-precision epsilon in
// square meters.
PieceLimits publishedPieceLimits(const ElementListModel &document);
PieceLimits publishedPieceLimits(const Exporter *exporter, const QVariantHash &globals);

// The warning publishing gives about a fixture whose pieces leave part of its outline out (the
// body, the fixture's number and what is missing), or an empty text when they cover it.
QString publishedPiecesWarning(const FixturePolygon &fixture, const QList<QPolygonF> &pieces,
                               const DecompositionCoverage &coverage);
QString publishedPiecesWarning(const QString &bodyName, int fixtureNumber, const QList<QPolygonF> &pieces,
                               const DecompositionCoverage &coverage);

#endif
