#include "commandline.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "filework.h"
#include "gsettings.h"
#include "heapsettings.h"
#include "projectfilereader.h"
#include "publishjob.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

struct CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// What stopped a publish, and where it was then.
struct Stop
{
    int signal = 0;
    bool afterCommit = false; // the files were being written, and the write went to its end
};

// Publishes on the event loop, so that a signal (QuitSignals) reaches the publish between its
// steps: before the commit nothing is replaced and what was staged goes; once the commit has
// begun the write goes to its end. Throws what the publish failed with.
Stop publishOnTheLoop(const QString &outputPath, const ElementListModel &document, QStringList *warnings)
{
    PublishJob job(outputPath, document);
    // Without a window to tell, the exporter's folder is waited for as long as it takes.
    job.setFolderAnswerBound(-1);
    // A signal taken before the files are written stops the publish even where the loop has not
    // heard of it yet: nothing is replaced.
    job.setMayWrite([] { return QuitSignals::received() == 0; });
    QEventLoop loop;
    QObject::connect(&job, &PublishJob::finished, &loop, &QEventLoop::quit);
    // The publish is this process's one job: what its reading freed goes back to the system.
    QObject::connect(&job, &PublishJob::renderingStarted, &job, [] { HeapSettings::giveBackFreed(); });
    Stop stop;
    if (QuitSignals *quit = QuitSignals::current()) {
        QObject::connect(quit, &QuitSignals::arrived, &job, [&](int signal) {
            stop.signal = signal;
            stop.afterCommit = job.isWriting();
            job.cancel();
            // A write under way goes on; finished tells its end.
            if (!stop.afterCommit)
                loop.quit();
        });
    }
    job.start();
    if (!job.isFinished())
        loop.exec();
    if (job.failure())
        std::rethrow_exception(job.failure());
    *warnings = job.warnings();
    return stop;
}

QString stoppedText(const Stop &stop)
{
    const QString name = QuitSignals::nameOf(stop.signal);
    return stop.afterCommit ? CommandLine::tr("Stopped by %1 once the published files were written.").arg(name)
                            : CommandLine::tr("Stopped by %1: nothing was published.").arg(name);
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
        if (const int signal = QuitSignals::received()) {
            err << "ERROR: " << stoppedText({signal, false}) << Qt::endl;
            return 10;
        }
        out << "   writing: " << document->exportFileName() << Qt::endl;
        QStringList warnings;
        const Stop stop = publishOnTheLoop(document->exportFileName(), *document, &warnings);
        if (stop.signal) {
            err << "ERROR: " << stoppedText(stop) << Qt::endl;
            return 10;
        }
        // Shown once the publish has succeeded.
        for (const QString &warning : warnings)
            err << "WARNING: " << warning << Qt::endl;
        return 0;
    } catch (const Error &error) {
        err << "ERROR: " << error.text() << Qt::endl;
        return 10;
    }
}

int runProcessCommand(const QString &path)
{
    const QuitSignals quit;
    const int result = processProjectFile(path);
    // What a failed or stopped publish staged goes on the file work's threads: it is gone
    // before the process ends, and nothing runs beside the end of the process.
    FileWork::waitForDone();
    if (const int signal = QuitSignals::received())
        QuitSignals::endBy(signal);
    return result;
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
