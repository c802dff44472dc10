/*
 * Decomposes fixture outlines into convex pieces under limits scaled from meters to pixels, and
 * words the warning about what those pieces miss. The overloads taking a FixturePolygon look up
 * its body, document and number, then pass plain values to the other overloads. The
 * DecompositionCoverage handed to the decomposition is what the warning functions judge
 * afterwards, so the same object has to go to both.
 */
#include "publishedpieces.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixturepolygon.h"

#include <QCoreApplication>

#include <cfloat>
#include <cmath>

namespace {

constexpr double weldMeters = 0.0025;
// The engines compare areas in single precision; twice their epsilon keeps rounding on our side.
constexpr double smallestSquareMeters = 2.0 * FLT_EPSILON;
constexpr double defaultPixelsPerMeter = 32.0;
// A loss below either is rounding of the welded vertices, or too small a part of the body for a
// game to notice: a large smooth outline loses a fraction of a pixel where nothing is missing.
constexpr double negligibleShare = 1e-4;
constexpr double negligibleArea = 0.01;

// The ratio counts only when the exporter declares the parameter; a value in globals under that
// name is otherwise ignored. Globals win over the declared default, and a value that is no number,
// not finite, zero or negative gives 32 instead.
double pixelsPerMeter(const Exporter *exporter, const QVariantHash &globals)
{
    if (!exporter)
        return defaultPixelsPerMeter;
    const QString name = QStringLiteral("ptmRatio");
    for (const ExporterParameter *parameter : exporter->globalParameters()) {
        if (parameter->name != name)
            continue;
        bool ok = false;
        const double ratio = globals.value(name, parameter->defaultValue).toDouble(&ok);
        return ok && std::isfinite(ratio) && ratio > 0.0 ? ratio : defaultPixelsPerMeter;
    }
    return defaultPixelsPerMeter;
}

// Three significant digits below 100 and whole numbers from there on: 'g' with three digits would
// print 12345 as 1.23e+04.
QString formatted(double value)
{
    return value >= 100.0 ? QString::number(value, 'f', 0) : QString::number(value, 'g', 3);
}

} // namespace

PieceLimits publishedPieceLimits(const Exporter *exporter, const QVariantHash &globals)
{
    const double ratio = pixelsPerMeter(exporter, globals);
    PieceLimits limits;
    // Lengths scale with the ratio, areas with its square. At 32 pixels per meter the weld
    // distance is 0.08 px and the smallest area 2 * 1.19e-7 * 1024, about 0.00024 px².
    limits.weldDistance = weldMeters * ratio;
    limits.smallestArea = smallestSquareMeters * ratio * ratio;
    return limits;
}

PieceLimits publishedPieceLimits(const ElementListModel &document)
{
    return publishedPieceLimits(document.exporter(), document.values());
}

QList<QPolygonF> publishedPieces(const QPolygonF &outline, const PieceLimits &limits, const QString &bodyName,
                                 int fixtureNumber, DecompositionCoverage *coverage)
{
    try {
        return decomposeConvex(outline, limits, coverage);
    } catch (const TracerError &error) {
        // All three texts go into one arg() call, so a "%2" inside a body's name is not taken for
        // a placeholder.
        throw TracerError(QCoreApplication::translate("PublishedPieces", "Cannot publish body \"%1\", fixture %2: %3")
                              .arg(bodyName, QString::number(fixtureNumber), error.text()));
    }
}

QList<QPolygonF> publishedPieces(const FixturePolygon &fixture, DecompositionCoverage *coverage)
{
    const Element *body = fixture.element();
    const ElementListModel *document = body ? body->model() : nullptr;
    // Numbers count from 1. A fixture its body does not list gives -1 + 1 = 0, the same number as
    // a fixture without a body.
    const int number = body ? int(body->fixtures().indexOf(const_cast<FixturePolygon *>(&fixture))) + 1 : 0;
    return publishedPieces(fixture.points(), document ? publishedPieceLimits(*document) : PieceLimits(),
                           body ? body->name() : QString(), number, coverage);
}

// Outlines that cross themselves, outlines too flat for any piece and parts finer than the
// engine holds are published all the same; the user learns which fixtures miss parts of their
// collision shape.
QString publishedPiecesWarning(const FixturePolygon &fixture, const QList<QPolygonF> &pieces,
                               const DecompositionCoverage &coverage)
{
    const Element *body = fixture.element();
    const int index = body ? int(body->fixtures().indexOf(const_cast<FixturePolygon *>(&fixture))) : -1;
    return publishedPiecesWarning(body ? body->name() : QString(), index + 1, pieces, coverage);
}

QString publishedPiecesWarning(const QString &bodyName, int fixtureNumber, const QList<QPolygonF> &pieces,
                               const DecompositionCoverage &coverage)
{
    // An outline without area gets share 0 instead of a division by zero, so it can only be
    // reported by the other two conditions.
    const double share = coverage.outlineArea > 0.0 ? coverage.lostArea / coverage.outlineArea : 0.0;
    // Both thresholds must be reached: 5 px² lost of 100000 px² is a share of 0.00005 and stays
    // silent, while 20 px² is 0.0002 and is reported.
    const bool lost = coverage.lostArea >= negligibleArea && share >= negligibleShare;
    if (coverage.coversOutline && !pieces.isEmpty() && !lost)
        return QString();
    const QString where = QCoreApplication::translate("PublishedPieces", "body \"%1\", fixture %2: ")
                              .arg(bodyName, QString::number(fixtureNumber));
    // Checked first, so an outline that is not covered gets this message even when it yielded no
    // pieces at all; the lost area is named only once both other causes are ruled out.
    if (!coverage.coversOutline)
        return where + QCoreApplication::translate("PublishedPieces",
                                                   "the convex pieces do not cover the outline (does it cross itself?)");
    if (pieces.isEmpty())
        return where + QCoreApplication::translate("PublishedPieces",
                                                   "the outline is flat or too thin for the physics "
                                                   "engine; it is published without convex pieces");
    return where + QCoreApplication::translate("PublishedPieces",
                                               "the convex pieces leave out %1 px² (%2 % of the outline), "
                                               "parts finer than the physics engine can hold")
                       .arg(formatted(coverage.lostArea), formatted(100.0 * share));
}
