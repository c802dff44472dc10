#include "exportertemplateloader.h"

#include "exporter.h"
#include "filetools.h"

#include <grantlee/engine.h>
#include <grantlee/exception.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

struct ExporterTemplateLoaderTexts
{
    Q_DECLARE_TR_FUNCTIONS(ExporterTemplateLoader)
};

Grantlee::Exception refusal(const QString &text)
{
    return Grantlee::Exception(Grantlee::TagSyntaxError, text);
}

} // namespace

ExporterTemplateLoader::Found ExporterTemplateLoader::find(const QString &name) const
{
    for (const QString &folder : templateDirs()) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + themeName() + QLatin1Char('/') + name);
        if (QFileInfo::exists(path))
            return {folder, path};
    }
    return {};
}

void ExporterTemplateLoader::refuseIrregularFile(const QString &path) const
{
    const QString text = unreadableExporterFileText(path);
    if (!text.isEmpty())
        throw refusal(text);
}

void ExporterTemplateLoader::refuseNesting(const QString &name, const QString &file) const
{
    // An included or extended template is held only while it renders, so the templates still
    // held are exactly the chain that leads to this load; one rendered earlier is gone.
    m_loaded.erase(std::remove_if(m_loaded.begin(), m_loaded.end(),
                                  [](const Loaded &entry) { return entry.loaded.isNull(); }),
                   m_loaded.end());
    QStringList chain;
    for (const Loaded &entry : std::as_const(m_loaded))
        chain.append(entry.name);
    chain.append(name);
    const QString path = chain.join(QStringLiteral(" -> "));
    for (const Loaded &entry : std::as_const(m_loaded)) {
        if (entry.file == file) {
            throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 includes or extends itself: %2")
                              .arg(name, path));
        }
    }
    if (m_loaded.size() >= maximumNesting) {
        throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 is nested deeper than %2 levels: %3")
                          .arg(name, QString::number(maximumNesting), path));
    }
}

QString ExporterTemplateLoader::readBounded(QFile &file, const QString &path) const
{
    const QString tooLarge = ExporterTemplateLoaderTexts::tr("Can't read %1: it is larger than %2 MiB")
                                 .arg(path, QString::number(maximumFileSize / (1024 * 1024)));
    if (file.size() > maximumFileSize)
        throw refusal(tooLarge);
    // Read no further than the bound, also from a file that grows while it is read.
    QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        throw refusal(tooLarge);
    // Decoded as the file loader decodes: UTF-8, a byte-order mark dropped.
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

bool ExporterTemplateLoader::canLoadTemplate(const QString &name) const
{
    // The file loader's own check opens the file; the refusal comes from loadByName.
    const Found found = find(name);
    return !found.path.isEmpty() && (!FileTools::isRegularFile(found.path) || FileSystemTemplateLoader::canLoadTemplate(name));
}

Grantlee::Template ExporterTemplateLoader::loadByName(const QString &name, const Grantlee::Engine *engine) const
{
    const Found found = find(name);
    if (found.path.isEmpty())
        return {};
    refuseIrregularFile(found.path);
    // As the file loader does: a name that leads out of the exporter's folder is not found.
    const QString canonical = QFileInfo(found.path).canonicalFilePath();
    if (!canonical.contains(QDir(found.folder).canonicalPath()))
        return {};
    refuseNesting(name, canonical);
    QFile file(found.path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};

    Grantlee::Template loaded = engine->newTemplate(readBounded(file, found.path), name);
    m_loaded.append({name, canonical, loaded.toWeakRef()});
    return loaded;
}
