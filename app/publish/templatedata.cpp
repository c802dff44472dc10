/*
 * Turns a document's bodies, fixtures and parameter values into the nested QVariant maps and lists
 * that a template reads. Data flows from a PublishSnapshot through buildGlobalData for the root
 * and buildBodyData for a body, which builds its fixtures in turn. Values are checked before they
 * enter a map, and one that cannot be published throws an Error that ends the build, whereas
 * decomposition problems only add a text to the caller's warnings list. The builders hand one
 * PointMapTable down to their fixtures, so it must outlive the calls that share it.
 */
#include "templatedata.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixture.h"
#include "genericdataprovider.h"
#include "pointmaptable.h"
#include "publishedpieces.h"
#include "publishsnapshot.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

// Takes no table, unlike the body and fixture builders below, which get their point maps from the
// PointMapTable passed to them.
QVariantMap pointToVariant(const QPointF &point)
{
    return PointMapTable::pointMap(point);
}

QVariantList polygonToVariant(const QPolygonF &polygon)
{
    QVariantList list;
    list.reserve(polygon.size());
    for (const QPointF &point : polygon)
        list.append(QVariant(PointMapTable::pointMap(point)));
    return list;
}

QVariantMap sizeToVariant(const QSize &size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

// Exporter defaults are single precision; widened as they are, 0.2 would be published as
// 0.20000000298023224. The double nearest to the float's shortest decimal reads as written.
QVariant publishedValue(const QVariant &value)
{
    // Only single precision needs the detour through text; doubles, integers, booleans and strings
    // come back with their type unchanged.
    if (value.typeId() != QMetaType::Float)
        return value;
    char text[32];
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // float. It adds no terminator, so one byte of the buffer is held back for the one strtod
    // needs.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value.toFloat());
    *result.ptr = '\0';
    return QVariant(std::strtod(text, nullptr));
}

// Only a damaged file holds such a value; the game would read "nan" or "inf".
bool isPublishable(const QVariant &value)
{
    // Only floating point types are tested: a string value passes even if its text is "nan".
    return (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float) || std::isfinite(value.toDouble());
}

namespace {

// The translation context of the messages below; lupdate finds them as TemplateData::tr.
struct TemplateData
{
    Q_DECLARE_TR_FUNCTIONS(TemplateData)
};

bool isFinite(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// The number counts from 1 and serves the messages only. With a null warnings list the pieces are
// still made, but no coverage is asked for and no warning is built.
QVariantMap fixtureData(const Exporter &exporter, const PieceLimits &limits, const BodySnapshot &body,
                        const FixtureSnapshot &fixture, int number, PointMapTable &points, QStringList *warnings)
{
    // Comes first so that decomposition and the export frame work on finite coordinates only.
    checkPublishable(body, fixture, number);
    QVariantMap map;
    // The exporter's parameters go in before the fixed keys, because insert replaces an equal key:
    // a parameter named "isCircle" gives way to the real flag. The lambda runs only if a value is
    // refused.
    addParameterValues(map, fixture.values, exporter.fixtureParameters(), [&body, number](const QString &parameter) {
        return notFiniteFixtureValue(body.name, number, parameter);
    });

    const ExportFrame frame = body.frame(&exporter);
    const bool circle = fixture.shape == FixtureSnapshot::Shape::Circle;
    // Both flags are set whatever the shape, so a template can test either one; a shape that is
    // neither gets no "type" and no geometry.
    map.insert(QStringLiteral("isCircle"), circle);
    if (circle) {
        map.insert(QStringLiteral("type"), QStringLiteral("CIRCLE"));
        map.insert(QStringLiteral("center"), points.map(frame.circleCenter(fixture.circle.center())));
        map.insert(QStringLiteral("radius"), fixture.circle.radius());
    }

    const bool polygon = fixture.shape == FixtureSnapshot::Shape::Polygon;
    map.insert(QStringLiteral("isPolygon"), polygon);
    if (polygon) {
        // The pieces and the hull are mapped with this same origin, which keeps them aligned with
        // each other.
        const QPointF origin = frame.fixtureOrigin();
        // Decomposition works in internal coordinates; only its pieces are mapped for export.
        DecompositionCoverage covered;
        const QList<QPolygonF> made =
            publishedPieces(fixture.outline, limits, body.name, number, warnings ? &covered : nullptr);
        if (warnings) {
            const QString warning = publishedPiecesWarning(body.name, number, made, covered);
            if (!warning.isEmpty())
                warnings->append(warning);
        }
        QVariantList pieces;
        pieces.reserve(made.size());
        // The QVariant wrapper keeps each piece as one entry; appending a bare QVariantList would
        // add its points singly and run the pieces together.
        for (const QPolygonF &piece : made)
            pieces.append(QVariant(points.list(frame.polygon(piece, origin))));
        map.insert(QStringLiteral("type"), QStringLiteral("POLYGON"));
        map.insert(QStringLiteral("polygons"), pieces);
        map.insert(QStringLiteral("hull"), points.list(frame.polygon(fixture.outline, origin)));
    }
    return map;
}

QVariantMap bodyData(const Exporter &exporter, const PieceLimits &limits, const BodySnapshot &body,
                     PointMapTable &points, QStringList *warnings)
{
    // Refuses the body before the work of decomposing its fixtures starts.
    checkPublishable(body);
    QVariantMap map;
    addParameterValues(map, body.values, exporter.bodyParameters(),
                       [&body](const QString &parameter) { return notFiniteBodyValue(body.name, parameter); });

    QVariantList fixtures;
    fixtures.reserve(qsizetype(body.fixtures.size()));
    int number = 0;
    // Incremented before use, so the first fixture is reported as 1.
    for (const FixtureSnapshot &fixture : body.fixtures)
        fixtures.append(fixtureData(exporter, limits, body, fixture, ++number, points, warnings));

    const ExportFrame frame = body.frame(&exporter);
    // Inserted after the parameters, so these keys win over a parameter of the same name, such as
    // "size".
    map.insert(QStringLiteral("name"), body.name);
    map.insert(QStringLiteral("anchorPointRel"), points.map(frame.anchorPointRel()));
    map.insert(QStringLiteral("anchorPointAbs"), points.map(frame.anchorPointAbs()));
    map.insert(QStringLiteral("size"), sizeToVariant(body.size));
    map.insert(QStringLiteral("fixtures"), fixtures);
    return map;
}

// A body that belongs to no document gets default-constructed limits.
PieceLimits limitsOf(const Element &body)
{
    const ElementListModel *document = body.model();
    return document ? publishedPieceLimits(*document) : PieceLimits();
}

} // namespace

QString notFiniteBodyValue(const QString &body, const QString &parameter)
{
    // Both texts go in with one arg call, so a body whose name contains "%2" is still shown as
    // named.
    return TemplateData::tr("Cannot publish body \"%1\": its value \"%2\" is not a finite number.").arg(body, parameter);
}

QString notFiniteFixtureValue(const QString &body, int fixtureNumber, const QString &parameter)
{
    return TemplateData::tr("Cannot publish body \"%1\", fixture %2: its value \"%3\" is not a finite number.")
        .arg(body)
        .arg(fixtureNumber)
        .arg(parameter);
}

QString notFiniteProjectValue(const QString &parameter)
{
    return TemplateData::tr("Cannot publish: the project's value \"%1\" is not a finite number.").arg(parameter);
}

// Sizes and coordinates go into the game's data as they are: a body without a size or a
// coordinate that is no number would be published as -1 or nan, so publishing stops instead.
void checkPublishable(const BodySnapshot &body)
{
    // QSize counts as empty when either side is zero or less, so 0 x 64 is refused as well as the
    // default -1 x -1.
    if (body.size.isEmpty()) {
        const QString reason = body.imageError.isEmpty() ? TemplateData::tr("no image is loaded") : body.imageError;
        throw Error(TemplateData::tr("Cannot publish body \"%1\": the image \"%2\" cannot be read (%3) and the project "
                                     "stores no valid size for it.")
                        .arg(body.name, body.imageName, reason));
    }
    if (!isFinite(body.anchorPointAbs))
        throw Error(TemplateData::tr("Cannot publish body \"%1\": its anchor point is not a finite number.").arg(body.name));
}

void checkPublishable(const BodySnapshot &body, const FixtureSnapshot &fixture, int fixtureNumber)
{
    bool finite = true;
    if (fixture.shape == FixtureSnapshot::Shape::Circle) {
        finite = isFinite(fixture.circle.center()) && std::isfinite(fixture.circle.radius());
    } else if (fixture.shape == FixtureSnapshot::Shape::Polygon) {
        // An outline without points passes, since all_of is true for an empty range.
        finite = std::all_of(fixture.outline.cbegin(), fixture.outline.cend(),
                             [](const QPointF &point) { return isFinite(point); });
    }
    if (!finite)
        throw Error(TemplateData::tr("Cannot publish body \"%1\", fixture %2: a coordinate is not a finite number.")
                        .arg(body.name)
                        .arg(fixtureNumber));
}

// Walks the exporter's parameters, not the stored values: a stored value with no matching
// parameter is left out, and a parameter with no stored value gets its default. The default is
// converted and checked in the same way. A throw leaves the earlier entries in the map.
void addParameterValues(QVariantMap &map, const QVariantHash &values, const QList<ExporterParameter *> &parameters,
                        const NotFiniteMessage &notFinite)
{
    for (const ExporterParameter *parameter : parameters) {
        const auto it = values.constFind(parameter->name);
        const QVariant value = publishedValue(it != values.constEnd() ? it.value() : parameter->defaultValue);
        // The message prefers the display name, while the map key is always the plain name.
        if (!isPublishable(value))
            throw Error(notFinite(parameter->displayName.isEmpty() ? parameter->name : parameter->displayName));
        map.insert(parameter->name, value);
    }
}

void addParameterValues(QVariantMap &map, const GenericDataProvider &store,
                        const QList<ExporterParameter *> &parameters, const NotFiniteMessage &notFinite)
{
    addParameterValues(map, store.values(), parameters, notFinite);
}

QVariantMap buildGlobalData(const PublishSnapshot &document)
{
    const Exporter *exporter = document.exporter;
    Q_ASSERT(exporter);
    QVariantMap root;
    // Bitfield parameters come second, so one sharing a global parameter's name replaces its
    // value.
    addParameterValues(root, document.globals, exporter->globalParameters() + exporter->bitfieldParameters(),
                       &notFiniteProjectValue);
    return root;
}

QVariantMap buildBodyData(const PublishSnapshot &document, const BodySnapshot &body, PointMapTable &points,
                          QStringList *warnings)
{
    return bodyData(*document.exporter, document.pieceLimits, body, points, warnings);
}

QVariantMap buildGlobalData(const ElementListModel &document)
{
    // Only the two fields that the snapshot overload reads are filled, which spares copying the
    // bodies.
    PublishSnapshot globals;
    globals.exporter = document.exporter();
    globals.globals = document.values();
    return buildGlobalData(globals);
}

QVariantMap buildTemplateData(const ElementListModel &document)
{
    const PublishSnapshot snapshot = PublishSnapshot::of(document);
    QVariantMap root = buildGlobalData(snapshot);
    // One table for the whole document lets equal points in different bodies share a map.
    PointMapTable points;
    QVariantList bodies;
    bodies.reserve(qsizetype(snapshot.bodies.size()));
    for (const BodySnapshot &body : snapshot.bodies)
        bodies.append(buildBodyData(snapshot, body, points));
    // Added last, so it replaces a global parameter that happens to be named "bodies".
    root.insert(QStringLiteral("bodies"), bodies);
    return root;
}

QVariantMap buildBodyData(const Element &body)
{
    PointMapTable points;
    return bodyData(*body.exporter(), limitsOf(body), PublishSnapshot::ofBody(body), points, nullptr);
}

QVariantMap buildFixtureData(const Fixture &fixture)
{
    const Element &body = *fixture.element();
    // A partial owner: its values, fixtures and image error stay unset, and the check of the body
    // itself is not run on this path.
    BodySnapshot owner;
    owner.name = body.name();
    owner.size = body.size();
    owner.anchorPointAbs = body.anchorPointAbs();
    // The const_cast only lets the pointer be compared with the list's entries. Index 2 becomes
    // fixture 3, matching the count in bodyData; a fixture missing from the list would be numbered
    // 0.
    const int number = int(body.fixtures().indexOf(const_cast<Fixture *>(&fixture))) + 1;
    PointMapTable points;
    return fixtureData(*fixture.exporter(), limitsOf(body), owner, PublishSnapshot::ofFixture(fixture), number, points,
                       nullptr);
}
