#include "commandline.h"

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
// same; the user learns which ones miss parts of their collision shape. The warnings come from
// the pieces the publish makes and are shown once it has succeeded.
QString uncoveredOutlineWarning(const FixturePolygon &polygon, const QList<QPolygonF> &pieces, bool coversOutline)
{
    if (coversOutline && !pieces.isEmpty())
        return QString();
    const Element *body = polygon.element();
    const int index = body ? int(body->fixtures().indexOf(const_cast<FixturePolygon *>(&polygon))) : -1;
    const QString where = QStringLiteral("WARNING: body \"%1\", fixture %2: ")
                              .arg(body ? body->name() : QString(), QString::number(index + 1));
    if (!coversOutline)
        return where + QStringLiteral("the convex pieces do not cover the outline (does it cross itself?)");
    return where + QCoreApplication::translate("CommandLine",
                                               "the outline is flat or too thin for the physics "
                                               "engine; it is published without convex pieces");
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
        QStringList warnings;
        publishProject(document->exportFileName(), *document, {},
                       [&warnings](const FixturePolygon &polygon, const QList<QPolygonF> &pieces, bool coversOutline) {
                           const QString warning = uncoveredOutlineWarning(polygon, pieces, coversOutline);
                           if (!warning.isEmpty())
                               warnings.append(warning);
                       });
        for (const QString &warning : warnings)
            err << warning << Qt::endl;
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
