/*
 * Copies what a publish needs out of the live document, descending from the document through its
 * bodies to their fixtures, so that later steps read plain structs instead of Element and Fixture
 * objects. Only the exporter stays a pointer.
 */
#include "publishsnapshot.h"

#include "element.h"
#include "elementlistmodel.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "publishedpieces.h"

FixtureSnapshot PublishSnapshot::ofFixture(const Fixture &fixture)
{
    FixtureSnapshot taken;
    taken.values = fixture.values();
    // A fixture of neither type keeps Shape::Other, with its values but no outline or circle
    // taken.
    if (const auto *polygon = dynamic_cast<const FixturePolygon *>(&fixture)) {
        taken.shape = FixtureSnapshot::Shape::Polygon;
        taken.outline = polygon->points();
    } else if (const auto *circle = dynamic_cast<const FixtureCircle *>(&fixture)) {
        taken.shape = FixtureSnapshot::Shape::Circle;
        taken.circle = circle->circle();
    }
    return taken;
}

BodySnapshot PublishSnapshot::ofBody(const Element &body)
{
    BodySnapshot taken;
    taken.values = body.values();
    taken.name = body.name();
    taken.size = body.size();
    taken.anchorPointAbs = body.anchorPointAbs();
    taken.imageName = body.currentImageName();
    taken.imageError = body.imageError();
    const QList<Fixture *> fixtures = body.fixtures();
    taken.fixtures.reserve(size_t(fixtures.size()));
    for (const Fixture *fixture : fixtures)
        taken.fixtures.push_back(ofFixture(*fixture));
    return taken;
}

PublishSnapshot PublishSnapshot::of(const ElementListModel &document)
{
    PublishSnapshot taken;
    taken.exporter = document.exporter();
    taken.globals = document.values();
    taken.pieceLimits = publishedPieceLimits(document);
    const int rows = document.rowCount();
    // A negative count cast to size_t would ask for an enormous reservation.
    taken.bodies.reserve(size_t(std::max(rows, 0)));
    for (int row = 0; row < rows; ++row) {
        // Rows without an element are skipped: 3 rows with one null give 2 bodies, and PublishJob
        // then reports progress out of 3.
        if (const Element *body = document.elementAt(row))
            taken.bodies.push_back(ofBody(*body));
    }
    return taken;
}
