#include "commandline.h"

#include "convexdecomposition.h"
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "fixturepolygon.h"
#include "projectfilereader.h"
#include "publishedpieces.h"
#include "publisher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Outlines that cross themselves, and outlines too flat for any piece, are published all the
// same; the user learns which ones miss parts of their collision shape.
void warnAboutUncoveredOutlines(const ElementListModel &document, QTextStream &err)
{
    for (int row = 0; row < document.rowCount(); ++row) {
        const Element *body = document.elementAt(row);
        if (!body)
            continue;
        const QList<Fixture *> fixtures = body->fixtures();
        for (int index = 0; index < fixtures.size(); ++index) {
            const auto *polygon = dynamic_cast<const FixturePolygon *>(fixtures.at(index));
            if (!polygon)
                continue;
            if (!decompositionCoversOutline(polygon->points()))
                err << "WARNING: body \"" << body->name() << "\", fixture " << index + 1
                    << ": the convex pieces do not cover the outline (does it cross itself?)"
                    << Qt::endl;
            else if (publishedPieces(*polygon).isEmpty())
                err << "WARNING: body \"" << body->name() << "\", fixture " << index + 1 << ": "
                    << QCoreApplication::translate("CommandLine",
                                                   "the outline is flat or too thin for the physics "
                                                   "engine; it is published without convex pieces")
                    << Qt::endl;
        }
    }
}

} // namespace

int processProjectFile(const QString &path)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return processProjectFile(path, out, err);
}

int processProjectFile(const QString &path, QTextStream &out, QTextStream &err)
{
    try {
        out << "Processing " << path << Qt::endl;
        // The reader finds the project's exporter in the registry, so it is filled first.
        ExporterRegistry::loadAll();
        // Publishing needs each sprite's size, not its pixels.
        ProjectFileReader reader;
        reader.setImageContent(Element::ImageContent::SizeOnly);
        std::unique_ptr<ElementListModel> document = reader.load(path);
        out << "   writing: " << document->exportFileName() << Qt::endl;
        publishProject(document->exportFileName(), *document);
        warnAboutUncoveredOutlines(*document, err);
        return 0;
    } catch (const Error &error) {
        err << "ERROR: " << error.text() << Qt::endl;
        return 10;
    }
}

void printUsage()
{
    QTextStream out(stdout);
    out << "USAGE: Ostrel" << Qt::endl;
    out << "   --flush-settings      - restore all settinhs to default" << Qt::endl;
    out << "   --process <file.okr>  - process a .okr file" << Qt::endl;
    out << "   --tracing             - verbose log output" << Qt::endl;
    out << Qt::endl;
}
