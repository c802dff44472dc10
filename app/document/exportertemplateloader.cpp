#include "exportertemplateloader.h"

#include "filetools.h"

#include <grantlee/exception.h>

#include <QFileInfo>

QString ExporterTemplateLoader::existingPath(const QString &name) const
{
    for (const QString &folder : templateDirs()) {
        const QString path = folder + QLatin1Char('/') + themeName() + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

void ExporterTemplateLoader::refuseIrregularFile(const QString &name) const
{
    const QString path = existingPath(name);
    QString reason;
    if (!path.isEmpty() && !FileTools::isRegularFile(path, &reason))
        throw Grantlee::Exception(Grantlee::TagSyntaxError,
                                  QStringLiteral("Can't read %1: %2").arg(QFileInfo(path).absoluteFilePath(), reason));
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
