#include "exportertemplateloader.h"

#include "exporter.h"
#include "filetools.h"

#include <grantlee/exception.h>

#include <QDir>
#include <QFileInfo>

QString ExporterTemplateLoader::existingPath(const QString &name) const
{
    for (const QString &folder : templateDirs()) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + themeName() + QLatin1Char('/') + name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

void ExporterTemplateLoader::refuseIrregularFile(const QString &name) const
{
    const QString text = unreadableExporterFileText(existingPath(name));
    if (!text.isEmpty())
        throw Grantlee::Exception(Grantlee::TagSyntaxError, text);
}

bool ExporterTemplateLoader::canLoadTemplate(const QString &name) const
{
    // The file loader's own check opens the file; the refusal comes from loadByName.
    const QString path = existingPath(name);
    return !path.isEmpty() && (!FileTools::isRegularFile(path) || FileSystemTemplateLoader::canLoadTemplate(name));
}

Grantlee::Template ExporterTemplateLoader::loadByName(const QString &name, const Grantlee::Engine *engine) const
{
    refuseIrregularFile(name);
    return FileSystemTemplateLoader::loadByName(name, engine);
}
