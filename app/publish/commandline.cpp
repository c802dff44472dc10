#include "commandline.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "gsettings.h"
#include "projectfilereader.h"
#include "publisher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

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
        publishProject(document->exportFileName(), *document, {}, &warnings);
        // Shown once the publish has succeeded.
        for (const QString &warning : warnings)
            err << "WARNING: " << warning << Qt::endl;
        return 0;
    } catch (const Error &error) {
        err << "ERROR: " << error.text() << Qt::endl;
        return 10;
    }
}

int flushSettings(QTextStream &err)
{
    GSettings settings;
    settings.removeAllExcept(GSettings::keysKeptOnFlush());
    settings.sync();
    if (settings.failureText().isEmpty())
        return 0;
    err << "ERROR: " << settings.failureText() << Qt::endl;
    return 10;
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
