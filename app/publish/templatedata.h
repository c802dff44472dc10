#ifndef TEMPLATEDATA_H
#define TEMPLATEDATA_H

#include "publishedpieces.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class Element;
class ElementListModel;
class Fixture;
class GenericDataProvider;
class PointMapTable;
struct ExporterParameter;

// The tree of maps and lists an exporter's template sees: parameter values at project, body and
// fixture level plus the geometry in export coordinates. Built anew for every publish from a
// document that has an exporter; nothing is kept.

QVariantMap buildTemplateData(const ElementListModel &document);
// The root map without "bodies": the global parameters, then the bit-field names.
QVariantMap buildGlobalData(const ElementListModel &document);
QVariantMap buildBodyData(const Element &body, const PublishedPiecesObserver &piecesMade = PublishedPiecesObserver());
// The same with the point maps of a publish that builds its bodies one by one.
QVariantMap buildBodyData(const Element &body, const PublishedPiecesObserver &piecesMade, PointMapTable &points);
QVariantMap buildFixtureData(const Fixture &fixture,
                             const PublishedPiecesObserver &piecesMade = PublishedPiecesObserver());

// Stored values win; otherwise each parameter's own default. A number that is not finite throws
// Error with notFinite's text for the parameter's shown name.
using NotFiniteMessage = std::function<QString(const QString &parameter)>;
void addParameterValues(QVariantMap &map, const GenericDataProvider &store,
                        const QList<ExporterParameter *> &parameters, const NotFiniteMessage &notFinite);

// A point is {"x": double, "y": double}, a point list holds one per vertex in order, a size is
// {"width": int, "height": int}: plain maps, so every template construct treats them as numbers.
QVariantMap pointToVariant(const QPointF &point);
QVariantList polygonToVariant(const QPolygonF &polygon);
QVariantMap sizeToVariant(const QSize &size);

#endif
