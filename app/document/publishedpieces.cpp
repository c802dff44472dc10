/*
 * Decomposes a polygon fixture into convex pieces with a weld distance scaled by the exporter's
 * pixels per meter. The document's own ptmRatio value wins over the parameter's default, and a
 * result that is not a finite positive number gives 32. A decomposition error is rethrown with the
 * body's name and the fixture's position added.
 */
#include "publishedpieces.h"

#include "convexdecomposition.h"
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixturepolygon.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr double linearSlopMeters = 0.005;
constexpr double defaultPixelsPerMeter = 32.0;

double pixelsPerMeter(const ElementListModel &document)
{
    const Exporter *exporter = document.exporter();
    if (!exporter)
        return defaultPixelsPerMeter;
    const QString name = QStringLiteral("ptmRatio");
    for (const ExporterParameter *parameter : exporter->globalParameters()) {
        if (parameter->name != name)
            continue;
        const QVariantHash values = document.values();
        bool ok = false;
        const double ratio = values.value(name, parameter->defaultValue).toDouble(&ok);
        return ok && std::isfinite(ratio) && ratio > 0.0 ? ratio : defaultPixelsPerMeter;
    }
    return defaultPixelsPerMeter;
}

} // namespace

double publishedWeldDistance(const ElementListModel &document)
{
    // At 32 pixels per meter this is 0.005 * 32 = 0.16 pixels.
    return linearSlopMeters * pixelsPerMeter(document);
}

QList<QPolygonF> publishedPieces(const FixturePolygon &fixture, bool *coversOutline)
{
    const Element *body = fixture.element();
    const ElementListModel *document = body ? body->model() : nullptr;
    try {
        // A fixture outside a document has no scale to go by and gets a weld distance of 0.
        return decomposeConvex(fixture.points(), document ? publishedWeldDistance(*document) : 0.0,
                               coversOutline);
    } catch (const TracerError &error) {
        // indexOf counts from 0 and gives -1 for no match, so the first fixture is shown as 1 and
        // an unlisted one as 0.
        const int index = body ? int(body->fixtures().indexOf(const_cast<FixturePolygon *>(&fixture))) + 1 : 0;
        throw TracerError(QCoreApplication::translate("PublishedPieces",
                                                      "Cannot publish body \"%1\", fixture %2: %3")
                              .arg(body ? body->name() : QString(), QString::number(index), error.text()));
    }
}
