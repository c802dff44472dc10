#ifndef TEMPLATEDATA_H
#define TEMPLATEDATA_H

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class Element;
class ElementListModel;
class Fixture;
class GenericDataProvider;
class PointMapTable;
struct BodySnapshot;
struct FixtureSnapshot;
struct ExporterParameter;
struct PublishSnapshot;

// The tree of maps and lists an exporter's template sees: parameter values at project, body and
// fixture level plus the geometry in export coordinates. Built anew for every publish from a
// document that has an exporter; nothing is kept.

QVariantMap buildTemplateData(const ElementListModel &document);
// The root map without "bodies": the global parameters, then the bit-field names.
QVariantMap buildGlobalData(const ElementListModel &document);
QVariantMap buildBodyData(const Element &body);
QVariantMap buildFixtureData(const Fixture &fixture);

// The same from what a publish took of the document (PublishSnapshot), on the publish's thread.
// The warnings about fixtures whose pieces leave parts of their outline out go to warnings.
QVariantMap buildGlobalData(const PublishSnapshot &document);
QVariantMap buildBodyData(const PublishSnapshot &document, const BodySnapshot &body, PointMapTable &points,
                          QStringList *warnings = nullptr);

// Stored values win; otherwise each parameter's own default. A number that is not finite throws
// Error with notFinite's text for the parameter's shown name.
using NotFiniteMessage = std::function<QString(const QString &parameter)>;
void addParameterValues(QVariantMap &map, const GenericDataProvider &store,
                        const QList<ExporterParameter *> &parameters, const NotFiniteMessage &notFinite);
void addParameterValues(QVariantMap &map, const QVariantHash &values, const QList<ExporterParameter *> &parameters,
                        const NotFiniteMessage &notFinite);
// A value as it is published: a single-precision number as the double of its shortest digits.
QVariant publishedValue(const QVariant &value);
// False for a number that is not finite, which no game reads.
bool isPublishable(const QVariant &value);

// The texts of the failures the template data names, for the writers that build no data.
QString notFiniteBodyValue(const QString &body, const QString &parameter);
QString notFiniteFixtureValue(const QString &body, int fixtureNumber, const QString &parameter);
QString notFiniteProjectValue(const QString &parameter);
// Throws Error where the body or a fixture cannot be published: no size, a coordinate that is no
// number.
void checkPublishable(const BodySnapshot &body);
void checkPublishable(const BodySnapshot &body, const FixtureSnapshot &fixture, int fixtureNumber);

// A point is {"x": double, "y": double}, a point list holds one per vertex in order, a size is
// {"width": int, "height": int}: plain maps, so every template construct treats them as numbers.
QVariantMap pointToVariant(const QPointF &point);
QVariantList polygonToVariant(const QPolygonF &polygon);
QVariantMap sizeToVariant(const QSize &size);

#endif
