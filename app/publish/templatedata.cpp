#include "templatedata.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixture.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "genericdataprovider.h"
#include "pointmaptable.h"
#include "publishedpieces.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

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

namespace {

// Exporter defaults are single precision; widened as they are, 0.2 would be published as
// 0.20000000298023224. The double nearest to the float's shortest decimal reads as written.
QVariant publishedValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::Float)
        return value;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value.toFloat());
    *result.ptr = '\0';
    return QVariant(std::strtod(text, nullptr));
}

// The translation context of the messages below; lupdate finds them as TemplateData::tr.
struct TemplateData
{
    Q_DECLARE_TR_FUNCTIONS(TemplateData)
};

bool isFinite(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Sizes and coordinates go into the game's data as they are: a body without a size or a
// coordinate that is no number would be published as -1 or nan, so publishing stops instead.
void checkPublishable(const Element &body)
{
    if (body.size().isEmpty()) {
        const QString image = body.currentImageName();
        const QString reason = body.imageError().isEmpty() ? TemplateData::tr("no image is loaded") : body.imageError();
        throw Error(TemplateData::tr("Cannot publish body \"%1\": the image \"%2\" cannot be read (%3) and the project "
                                     "stores no valid size for it.")
                        .arg(body.name(), image, reason));
    }
    if (!isFinite(body.anchorPointAbs()))
        throw Error(TemplateData::tr("Cannot publish body \"%1\": its anchor point is not a finite number.")
                        .arg(body.name()));
}

QString bodyNameOf(const Fixture &fixture)
{
    return fixture.element() ? fixture.element()->name() : QString();
}

// The fixture's place in its body, counted from 1 as the user counts.
qsizetype numberOf(const Fixture &fixture)
{
    const Element *body = fixture.element();
    return body ? body->fixtures().indexOf(const_cast<Fixture *>(&fixture)) + 1 : 0;
}

void checkPublishable(const Fixture &fixture)
{
    bool finite = true;
    if (const auto *circle = dynamic_cast<const FixtureCircle *>(&fixture)) {
        finite = isFinite(circle->center()) && std::isfinite(circle->radius());
    } else if (const auto *polygon = dynamic_cast<const FixturePolygon *>(&fixture)) {
        const QPolygonF points = polygon->points();
        finite = std::all_of(points.cbegin(), points.cend(), [](const QPointF &point) { return isFinite(point); });
    }
    if (!finite)
        throw Error(TemplateData::tr("Cannot publish body \"%1\", fixture %2: a coordinate is not a finite number.")
                        .arg(bodyNameOf(fixture))
                        .arg(numberOf(fixture)));
}

} // namespace

void addParameterValues(QVariantMap &map, const GenericDataProvider &store,
                        const QList<ExporterParameter *> &parameters, const NotFiniteMessage &notFinite)
{
    const QVariantHash values = store.values();
    for (const ExporterParameter *parameter : parameters) {
        const auto it = values.constFind(parameter->name);
        const QVariant value = publishedValue(it != values.constEnd() ? it.value() : parameter->defaultValue);
        // Only a damaged file holds such a value; the game would read "nan" or "inf".
        if ((value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            && !std::isfinite(value.toDouble()))
            throw Error(notFinite(parameter->displayName.isEmpty() ? parameter->name : parameter->displayName));
        map.insert(parameter->name, value);
    }
}

namespace {

QVariantMap fixtureData(const Fixture &fixture, const PublishedPiecesObserver &piecesMade, PointMapTable &points)
{
    checkPublishable(fixture);
    QVariantMap map;
    addParameterValues(map, fixture, fixture.exporter()->fixtureParameters(), [&fixture](const QString &parameter) {
        return TemplateData::tr("Cannot publish body \"%1\", fixture %2: its value \"%3\" is not a finite number.")
            .arg(bodyNameOf(fixture))
            .arg(numberOf(fixture))
            .arg(parameter);
    });

    const auto *circle = dynamic_cast<const FixtureCircle *>(&fixture);
    map.insert(QStringLiteral("isCircle"), circle != nullptr);
    if (circle) {
        map.insert(QStringLiteral("type"), QStringLiteral("CIRCLE"));
        map.insert(QStringLiteral("center"), points.map(circle->exportCenter()));
        map.insert(QStringLiteral("radius"), circle->radius());
    }

    const auto *polygon = dynamic_cast<const FixturePolygon *>(&fixture);
    map.insert(QStringLiteral("isPolygon"), polygon != nullptr);
    if (polygon) {
        const QPointF anchor = fixture.exportAnchorPoint();
        const QPolygonF outline = polygon->points();
        // Decomposition works in internal coordinates; only its pieces are mapped for export.
        DecompositionCoverage covered;
        const QList<QPolygonF> made = publishedPieces(*polygon, piecesMade ? &covered : nullptr);
        if (piecesMade)
            piecesMade(*polygon, made, covered);
        QVariantList pieces;
        pieces.reserve(made.size());
        for (const QPolygonF &piece : made)
            pieces.append(QVariant(points.list(polygon->exportPolygon(anchor, piece))));
        map.insert(QStringLiteral("type"), QStringLiteral("POLYGON"));
        map.insert(QStringLiteral("polygons"), pieces);
        map.insert(QStringLiteral("hull"), points.list(polygon->exportPolygon(anchor, outline)));
    }
    return map;
}

QVariantMap bodyData(const Element &body, const PublishedPiecesObserver &piecesMade, PointMapTable &points)
{
    checkPublishable(body);
    QVariantMap map;
    addParameterValues(map, body, body.exporter()->bodyParameters(), [&body](const QString &parameter) {
        return TemplateData::tr("Cannot publish body \"%1\": its value \"%2\" is not a finite number.")
            .arg(body.name(), parameter);
    });

    QVariantList fixtures;
    const QList<Fixture *> list = body.fixtures();
    fixtures.reserve(list.size());
    for (const Fixture *fixture : list)
        fixtures.append(fixtureData(*fixture, piecesMade, points));

    map.insert(QStringLiteral("name"), body.name());
    map.insert(QStringLiteral("anchorPointRel"), points.map(body.exportAnchorPointRel()));
    map.insert(QStringLiteral("anchorPointAbs"), points.map(body.exportAnchorPointAbs()));
    map.insert(QStringLiteral("size"), sizeToVariant(body.size()));
    map.insert(QStringLiteral("fixtures"), fixtures);
    return map;
}

} // namespace

QVariantMap buildGlobalData(const ElementListModel &document)
{
    const Exporter *exporter = document.exporter();
    Q_ASSERT(exporter);

    QVariantMap root;
    addParameterValues(root, document, exporter->globalParameters() + exporter->bitfieldParameters(),
                       [](const QString &parameter) {
                           return TemplateData::tr("Cannot publish: the project's value \"%1\" is not a finite number.")
                               .arg(parameter);
                       });
    return root;
}

QVariantMap buildTemplateData(const ElementListModel &document)
{
    QVariantMap root = buildGlobalData(document);
    PointMapTable points;
    QVariantList bodies;
    const int rows = document.rowCount();
    bodies.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        if (const Element *body = document.elementAt(row))
            bodies.append(bodyData(*body, PublishedPiecesObserver(), points));
    }
    root.insert(QStringLiteral("bodies"), bodies);
    return root;
}

QVariantMap buildBodyData(const Element &body, const PublishedPiecesObserver &piecesMade)
{
    PointMapTable points;
    return bodyData(body, piecesMade, points);
}

QVariantMap buildBodyData(const Element &body, const PublishedPiecesObserver &piecesMade, PointMapTable &points)
{
    return bodyData(body, piecesMade, points);
}

QVariantMap buildFixtureData(const Fixture &fixture, const PublishedPiecesObserver &piecesMade)
{
    PointMapTable points;
    return fixtureData(fixture, piecesMade, points);
}
