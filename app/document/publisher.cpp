#include "publisher.h"

#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exportertemplateloader.h"
#include "filetools.h"
#include "multifileoutput.h"
#include "publishjob.h"
#include "publishthread.h"
#include "templatedata.h"
#include "wholewritedevice.h"

#include <grantlee_templates.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextStream>

#include <memory>
#include <new>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

QString publishFailure(const QString &outputPath, const QString &reason)
{
    return Publisher::tr("Failed to write %1: %2").arg(outputPath, reason);
}

// The engine adds the place of every tag around an error (", line 3, name" once per level, a
// thousand times over for tags nested that deep); the first place says where the error is.
QString withInnermostPlace(QString text)
{
    static const QRegularExpression places(QStringLiteral("(, line \\d+, [^,]*)(?:, line \\d+, [^,]*)+$"));
    return text.replace(places, QStringLiteral("\\1"));
}

QString renderFailure(const QString &outputPath, const Grantlee::Template &compiled)
{
    return publishFailure(outputPath, withInnermostPlace(compiled->errorString()));
}

// Renders straight into device as UTF-8, without the whole text in memory. A template can ask
// for more memory than there is (a filter that pads to a billion characters); that fails the
// publish like any other error, so that the caller discards what was written.
void render(const Grantlee::Template &compiled, Grantlee::Context &context, QIODevice *device,
            const QString &outputPath)
{
    QTextStream stream(device);
    try {
        Grantlee::OutputStream output(&stream);
        compiled->render(&output, &context);
        stream.flush();
    } catch (const std::bad_alloc &) {
        // A failed stream writes nothing more, not even from its destructor.
        stream.setStatus(QTextStream::WriteFailed);
        throw OutOfMemoryError(outputPath);
    }
    if (compiled->error())
        throw Error(renderFailure(outputPath, compiled));
}

Error fileFailure(const QString &path, const QIODevice &device)
{
    return Error(FileTools::writeFailureText(path, device.errorString()));
}

void publishSingleFile(const QString &outputPath, const Grantlee::Template &compiled, Grantlee::Context &context)
{
    QSaveFile file(outputPath);
    FileTools::allowDirectWriteWhereNeeded(file);
    if (file.directWriteFallback()) {
        // Written in place: rendering must succeed before the file is touched.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        render(compiled, context, &buffer, outputPath);
        FileTools::writeFile(outputPath, buffer.data(), true);
        return;
    }
    OutputFolders folders;
    const QString notMade = folders.makeParentOf(outputPath);
    if (!notMade.isEmpty())
        throw Error(FileTools::writeFailureText(outputPath, notMade));
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw fileFailure(outputPath, file);
        // The text stream takes a short write for success; the device in between does not.
        WholeWriteDevice whole(&file);
        render(compiled, context, &whole, outputPath);
        if (whole.failed())
            throw Error(FileTools::writeFailureText(outputPath, whole.failure()));
        QString reason;
        if (!FileTools::commitWhole(file, &reason))
            throw Error(FileTools::writeFailureText(outputPath, reason));
    } catch (const Error &) {
        file.cancelWriting();
        folders.removeMade();
        throw;
    }
}

void checkOutputFolder(const QString &folder)
{
    // Without a folder every name would be joined to "/" and land at the filesystem root.
    if (folder.isEmpty())
        throw Error(publishFailure(folder, Publisher::tr("no output folder given")));
}

void publishMultiFile(const QString &folder, const Grantlee::Template &compiled, Grantlee::Context &context)
{
    checkOutputFolder(folder);
    MultiFileOutput output(folder);
    render(compiled, context, &output, folder);
    output.finish();
    output.commit();
}

// The template engine of one publish with the exporter's template loaded; made, used and
// deleted on the publish's thread.
struct LoadedTemplate
{
    std::unique_ptr<Grantlee::Engine> engine;
    QSharedPointer<ExporterTemplateLoader> loader;
    Grantlee::Template compiled;

    // The templates go while the engine and its script engine still stand.
    void release()
    {
        compiled.reset();
        loader.reset();
        engine.reset();
    }
};

void loadTemplate(LoadedTemplate &loaded, const Exporter &exporter, const QString &outputPath)
{
    loaded.engine = std::make_unique<Grantlee::Engine>();
    Grantlee::Engine &engine = *loaded.engine;
    loaded.loader = QSharedPointer<ExporterTemplateLoader>::create();
    loaded.loader->setTemplateDirs({exporter.folder()});
    engine.addTemplateLoader(loaded.loader);
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    engine.addPluginPath(exporter.folder());
    engine.addPluginPath(applicationFolder + QStringLiteral("/../PlugIns"));
    engine.addPluginPath(applicationFolder + QStringLiteral("/import/grantlee-build/install/lib"));
    engine.addDefaultLibrary(QStringLiteral("grantlee_scriptabletags"));
    engine.setSmartTrimEnabled(true);

    try {
        // The default libraries are looked for in the exporter's folder first.
        ExporterTemplateLoader::refuseUnreadableLibraries(exporter.folder());
        engine.loadDefaultLibraries();
        loaded.compiled = engine.loadByName(exporter.templateName());
    } catch (const Grantlee::Exception &refused) {
        throw Error(publishFailure(outputPath, refused.what()));
    }
    if (loaded.compiled->error())
        throw Error(renderFailure(outputPath, loaded.compiled));
}

void renderAndWrite(const LoadedTemplate &loaded, const Exporter &exporter, const QString &outputPath,
                    Grantlee::Context &context)
{
    // Templates loaded while it renders hand the render's blocks back when they are done.
    loaded.loader->setRenderContext(&context);
    const auto noContext = qScopeGuard([&loaded] { loaded.loader->setRenderContext(nullptr); });
    if (exporter.multiFileMode())
        publishMultiFile(outputPath, loaded.compiled, context);
    else
        publishSingleFile(outputPath, loaded.compiled, context);
}

void publish(const QString &outputPath, const ElementListModel &document,
             const std::function<void(int done, int total)> &progress, const PublishedPiecesObserver &piecesMade)
{
    const Exporter *exporter = document.exporter();
    if (!exporter)
        throw Error(Publisher::tr("The project has no exporter. Please choose an exporter before publishing."));

    PublishThread thread;
    if (!thread.isRunning())
        throw OutOfMemoryError(outputPath);
    LoadedTemplate loaded;
    // Whatever happens, the engine goes on the thread that made it. (Should even that fail for
    // want of memory, the engine is left behind rather than deleted on the wrong thread.)
    const auto release = qScopeGuard([&thread, &loaded] {
        try {
            thread.run([&loaded] { loaded.release(); });
        } catch (const std::bad_alloc &) {
            loaded.engine.release();
        }
    });
    thread.run([&] { loadTemplate(loaded, *exporter, outputPath); });

    // Rendering and writing count as one more step after the bodies.
    const auto bodyDone = [&progress](int done, int total) {
        if (progress)
            progress(done, total + 1);
    };
    const QVariantMap data = buildTemplateData(document, bodyDone, piecesMade);
    Grantlee::Context context;
    context.insert(QStringLiteral("global"), data);
    context.insert(QStringLiteral("bodies"), data.value(QStringLiteral("bodies")));

    thread.run([&] { renderAndWrite(loaded, *exporter, outputPath, context); });
    if (progress)
        progress(document.rowCount() + 1, document.rowCount() + 1);
}

} // namespace

void publishProjectInProcess(const QString &outputPath, const ElementListModel &document,
                             const std::function<void(int done, int total)> &progress,
                             const PublishedPiecesObserver &piecesMade)
{
    // A large project or template data can exhaust memory outside the render as well; the
    // files already in place are only replaced once everything is written.
    try {
        publish(outputPath, document, progress, piecesMade);
    } catch (const std::bad_alloc &) {
        throw OutOfMemoryError(outputPath);
    }
}

void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress,
                    const PublishedPiecesObserver &piecesMade)
{
    PublishJob job(outputPath, document);
    job.setPiecesObserver(piecesMade);
    if (progress)
        QObject::connect(&job, &PublishJob::progress, &job, progress);
    job.run();
}

void writeMultiFileOutput(const QString &folder, const QString &text)
{
    writeMultiFileBytes(folder, text.toUtf8());
}

void writeMultiFileBytes(const QString &folder, const QByteArray &utf8)
{
    checkOutputFolder(folder);
    MultiFileOutput output(folder);
    output.write(utf8);
    output.finish();
    output.commit();
}

void writeSingleFileOutput(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    FileTools::allowDirectWriteWhereNeeded(file);
    if (file.directWriteFallback()) {
        FileTools::writeFile(path, bytes, true);
        return;
    }
    OutputFolders folders;
    const QString notMade = folders.makeParentOf(path);
    if (!notMade.isEmpty())
        throw Error(FileTools::writeFailureText(path, notMade));
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw fileFailure(path, file);
        WholeWriteDevice whole(&file);
        whole.write(bytes);
        if (whole.failed())
            throw Error(FileTools::writeFailureText(path, whole.failure()));
        QString reason;
        if (!FileTools::commitWhole(file, &reason))
            throw Error(FileTools::writeFailureText(path, reason));
    } catch (const Error &) {
        file.cancelWriting();
        folders.removeMade();
        throw;
    }
}
