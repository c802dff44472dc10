#ifndef PUBLISHSNAPSHOT_H
#define PUBLISHSNAPSHOT_H

#include "convexdecomposition.h"
#include "exportframe.h"
#include "gcircle.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QVariantHash>

#include <vector>

class Element;
class ElementListModel;
class Exporter;

// What a publish reads of the document, taken at its start on the document's thread: the
// document's own implicitly shared values (each store's values, each outline), so that taking it
// costs a reference for each, and the document is free to change while the publish reads its
// copy on a thread of its own. The exporter is read-only for the whole run (the registry owns it).

struct FixtureSnapshot
{
    enum class Shape { Polygon, Circle, Other };
    Shape shape = Shape::Other;
    QVariantHash values;
    QPolygonF outline; // a polygon's, in internal coordinates
    GCircle circle;
};

struct BodySnapshot
{
    QVariantHash values;
    QString name;
    QSize size;
    QPointF anchorPointAbs;
    // For the message of a body without a size.
    QString imageName;
    QString imageError;
    std::vector<FixtureSnapshot> fixtures;

    ExportFrame frame(const Exporter *exporter) const { return ExportFrame(exporter, size, anchorPointAbs); }
};

struct PublishSnapshot
{
    const Exporter *exporter = nullptr;
    QVariantHash globals;
    std::vector<BodySnapshot> bodies;
    // What the convex pieces must hold for the exporter's engine.
    PieceLimits pieceLimits;

    static PublishSnapshot of(const ElementListModel &document);
    static BodySnapshot ofBody(const Element &body);
    static FixtureSnapshot ofFixture(const class Fixture &fixture);
};

#endif
