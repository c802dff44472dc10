#include "publisher.h"

#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "filetools.h"
#include "templatedata.h"

#include <grantlee_templates.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

const QRegularExpression &markerExpression()
{
    static const QRegularExpression expression(QStringLiteral("^--- (.+) ---$"));
    return expression;
}

// Leading line breaks, and the trailing ones beyond the first.
const QRegularExpression &trimExpression()
{
    static const QRegularExpression expression(QStringLiteral("^\\n*|(?<=\\n)\\n*$"));
    return expression;
}

// Marker names come from the template, which carries body names from the project: a name
// must stay inside the output folder.
bool staysInsideFolder(const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return false;
    const QString cleaned = QDir::cleanPath(name);
    return cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../"));
}

void checkMarkerNames(const QString &folder, const QStringList &parts)
{
    for (const QString &part : parts) {
        const QRegularExpressionMatch match = markerExpression().match(part);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        if (!staysInsideFolder(name))
            throw Error(Publisher::tr("Failed to write %1: %2")
                            .arg(folder + QLatin1Char('/') + name,
                                 Publisher::tr("the file name leaves the output folder")));
    }
}

} // namespace

void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress)
{
    const Exporter *exporter = document.exporter();
    if (!exporter)
        throw Error(Publisher::tr("The project has no exporter. Please choose an exporter before publishing."));

    Grantlee::Engine engine;
    auto loader = QSharedPointer<Grantlee::FileSystemTemplateLoader>::create();
    loader->setTemplateDirs({exporter->folder()});
    engine.addTemplateLoader(loader);
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    engine.addPluginPath(exporter->folder());
    engine.addPluginPath(applicationFolder + QStringLiteral("/../PlugIns"));
    engine.addPluginPath(applicationFolder + QStringLiteral("/import/grantlee-build/install/lib"));
    engine.addDefaultLibrary(QStringLiteral("grantlee_scriptabletags"));
    engine.loadDefaultLibraries();
    engine.setSmartTrimEnabled(true);

    Grantlee::Template compiled = engine.loadByName(exporter->templateName());
    if (compiled->error())
        throw Error(Publisher::tr("Failed to write %1: %2").arg(outputPath, compiled->errorString()));

    // Rendering and writing count as one more step after the bodies.
    const auto bodyDone = [&progress](int done, int total) {
        if (progress)
            progress(done, total + 1);
    };
    const QVariantMap data = buildTemplateData(document, bodyDone);
    Grantlee::Context context;
    context.insert(QStringLiteral("global"), data);
    context.insert(QStringLiteral("bodies"), data.value(QStringLiteral("bodies")));

    QString text;
    {
        QTextStream stream(&text, QIODevice::ReadWrite);
        Grantlee::OutputStream output(&stream);
        compiled->render(&output, &context);
        stream.flush();
    }
    if (compiled->error())
        throw Error(Publisher::tr("Failed to write %1: %2").arg(outputPath, compiled->errorString()));

    if (exporter->multiFileMode())
        writeMultiFileOutput(outputPath, text);
    else
        FileTools::writeFile(outputPath, text.toUtf8(), true);
    if (progress)
        progress(document.rowCount() + 1, document.rowCount() + 1);
}

void writeMultiFileOutput(const QString &folder, const QString &text)
{
    // Without a folder every name would be joined to "/" and land at the filesystem root.
    if (folder.isEmpty())
        throw Error(Publisher::tr("Failed to write %1: %2").arg(folder, Publisher::tr("no output folder given")));
    const QStringList parts = text.split(QLatin1Char('\n'));
    checkMarkerNames(folder, parts);

    QString currentFile;
    QStringList buffer;
    auto finish = [&]() {
        if (currentFile.isEmpty())
            return;
        QString content = buffer.join(QLatin1Char('\n'));
        content.remove(trimExpression());
        FileTools::writeFile(currentFile, content.toUtf8(), true);
    };

    const int last = parts.size() - 1;
    for (int i = 0; i < last; ++i) {
        const QString &part = parts.at(i);
        const QRegularExpressionMatch match = markerExpression().match(part);
        if (match.hasMatch()) {
            finish();
            currentFile = folder + QLatin1Char('/') + match.captured(1);
            buffer.clear();
        } else {
            buffer.append(part);
        }
    }
    const QString &tail = parts.at(last);
    if (!tail.isEmpty() && !markerExpression().match(tail).hasMatch())
        buffer.append(tail);
    finish();
}
