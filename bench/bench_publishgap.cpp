#include "benchmarkmain.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "publishjob.h"
#include "starbodies.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// How free the thread that publishes stays while a publish driven by its event loop renders and
// writes: the longest interval between two ticks of a 50 ms timer on that thread (the window's
// thread, which drives the publish job the same way), from the moment the job's start returns
// to its end. A 2001-file chipmunk publish over the files of an earlier one, and a single file
// of about 100 MB over an earlier one.

namespace {

// A single-file exporter whose template writes one line for every pair of bodies: about 100
// bytes a line, so 1000 bodies make about 100 MB.
QString writeLargeExporter(const QString &folder)
{
    const QString exporter = folder + QStringLiteral("/large-text");
    QDir().mkpath(exporter);
    QFile source(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/generic-json/exporter.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QByteArray definition = source.readAll();
    definition.replace("<name>generic-json</name>", "<name>large-text</name>");
    definition.replace("<aliases>json</aliases>", "<aliases>large</aliases>");
    definition.replace("<template>template.json</template>", "<template>template.txt</template>");
    definition.replace("<fileExtension>json</fileExtension>", "<fileExtension>txt</fileExtension>");
    QFile target(exporter + QStringLiteral("/exporter.xml"));
    QFile text(exporter + QStringLiteral("/template.txt"));
    if (!target.open(QIODevice::WriteOnly) || target.write(definition) != definition.size()
        || !text.open(QIODevice::WriteOnly))
        return QString();
    text.write("{% autoescape off %}{% for a in bodies %}{% for b in bodies %}{{ a.name }} and {{ b.name }}: "
               "....................................................................\n"
               "{% endfor %}{% endfor %}{% endautoescape %}\n");
    return exporter;
}

struct Project
{
    std::unique_ptr<Exporter> exporter;
    std::unique_ptr<ElementListModel> document;
    QString output;
};

Project makeProject(const QString &folder, const QString &exporterFolder, int bodies, const QString &output)
{
    Project project;
    project.exporter = Exporter::load(exporterFolder);
    project.document = std::make_unique<ElementListModel>();
    project.output = output;
    if (!project.exporter)
        return project;
    project.document->setExporter(project.exporter.get());
    StarBodies::add(*project.document, folder, bodies);
    return project;
}

// One publish driven by the event loop; the longest interval between ticks of a 50 ms timer
// from the return of start to the job's end, in milliseconds, or -1 when it failed.
double publishAndMeasure(const Project &project, QString *failure)
{
    PublishJob job(project.output, *project.document);
    QEventLoop loop;
    QObject::connect(&job, &PublishJob::finished, &loop, &QEventLoop::quit);
    QTimer ticks;
    ticks.setInterval(50);
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.restart());
    });
    job.start();
    if (!job.isFinished()) {
        sinceLast.start();
        ticks.start();
        loop.exec();
        longest = std::max(longest, sinceLast.elapsed());
    }
    if (const std::exception_ptr error = job.failure()) {
        try {
            std::rethrow_exception(error);
        } catch (const Error &e) {
            *failure = e.text();
        } catch (...) {
            *failure = QStringLiteral("the publish failed");
        }
        return -1;
    }
    return double(longest);
}

void publishGap(benchmark::State &state, bool large)
{
    QTemporaryDir dir;
    const QString exporterFolder = large ? writeLargeExporter(dir.path())
                                         : QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/chipmunk-json");
    const QString output = large ? dir.filePath(QStringLiteral("large.txt")) : dir.filePath(QStringLiteral("out"));
    if (!large)
        QDir().mkpath(output);
    const Project project = makeProject(dir.path(), exporterFolder, large ? 1000 : 2000, output);
    if (!project.exporter) {
        state.SkipWithError("the exporter did not load");
        return;
    }
    QString failure;
    // The files of an earlier publish are there.
    if (publishAndMeasure(project, &failure) < 0) {
        state.SkipWithError(failure.toUtf8().constData());
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        const double gap = publishAndMeasure(project, &failure);
        if (gap < 0) {
            state.SkipWithError(failure.toUtf8().constData());
            return;
        }
        longest = std::max(longest, gap);
    }
    qint64 bytes = 0;
    int files = 0;
    if (large) {
        bytes = QFileInfo(output).size();
        files = 1;
    } else {
        QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            bytes += it.nextFileInfo().size();
            ++files;
        }
    }
    state.counters["longest_tick_interval_ms"] = longest;
    state.counters["files"] = files;
    state.counters["bytes"] = double(bytes);
}

void BM_PublishGapChipmunk2001Files(benchmark::State &state)
{
    publishGap(state, false);
}

void BM_PublishGapSingle100MB(benchmark::State &state)
{
    publishGap(state, true);
}

} // namespace

BENCHMARK(BM_PublishGapChipmunk2001Files)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PublishGapSingle100MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
