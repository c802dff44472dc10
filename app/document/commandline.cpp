#include "commandline.h"

#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "projectfilereader.h"
#include "publisher.h"

#include <QTextStream>

#include <cstdio>
#include <memory>

int processProjectFile(const QString &path)
{
    QTextStream out(stdout);
    try {
        out << "Processing " << path << Qt::endl;
        // The reader finds the project's exporter in the registry, so it is filled first.
        ExporterRegistry::loadAll();
        std::unique_ptr<ElementListModel> document = ProjectFileReader().load(path);
        out << "   writing: " << document->exportFileName() << Qt::endl;
        publishProject(document->exportFileName(), *document);
        return 0;
    } catch (const Error &error) {
        QTextStream err(stderr);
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
