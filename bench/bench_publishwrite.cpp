#include "benchmarkmain.h"

#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "multifileoutput.h"
#include "projectfilewriter.h"
#include "starbodies.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

// The write of a multi-file publish over the files an earlier publish left, against what a copy
// of the same bytes and a flush of its volume cost (cp -r, then sync -f). The folder is
// OSTREL_BENCH_FOLDER where set (scripts/bench-publish-write.sh mounts an ext4 image there),
// else a temporary folder. With --write-project=FOLDER BODIES the program instead writes a
// chipmunk project of that many bodies (one published file each, plus the space's file) into
// FOLDER, for the script's runs of the built programs.

namespace {

// A publish's text of files files, of the sizes a chipmunk publish writes (about 1 to 3 KiB,
// distinct per file and per round).
QByteArray publishText(int files, int round)
{
    QRandomGenerator random(quint32(files * 7919 + round));
    QByteArray text;
    for (int f = 0; f < files; ++f) {
        text += "--- body" + QByteArray::number(f) + ".json ---\n";
        const int lines = 30 + int(random.bounded(60));
        for (int l = 0; l < lines; ++l)
            text += "  {\"x\": " + QByteArray::number(random.bounded(100000) / 100.0) + ", \"y\": "
                    + QByteArray::number(random.bounded(100000) / 100.0) + ", \"round\": " + QByteArray::number(round)
                    + "},\n";
    }
    return text;
}

QString benchFolder(std::unique_ptr<QTemporaryDir> &owned)
{
    const QString given = qEnvironmentVariable("OSTREL_BENCH_FOLDER");
    if (!given.isEmpty())
        return given;
    owned = std::make_unique<QTemporaryDir>();
    return owned->path();
}

qint64 bytesBelow(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += it.nextFileInfo().size();
    return bytes;
}

// The publish's write: split, stage, flush together, read back, rename, flush the folder.
void BM_MultiFilePublishOverExisting(benchmark::State &state)
{
    const int files = int(state.range(0));
    std::unique_ptr<QTemporaryDir> owned;
    const QString folder = benchFolder(owned) + QStringLiteral("/publish-%1").arg(files);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray texts[2] = {publishText(files, 0), publishText(files, 1)};
    writeMultiFileBytes(folder, texts[1]);
    int round = 0;
    for (auto _ : state) {
        writeMultiFileBytes(folder, texts[round]);
        round = 1 - round;
    }
    state.counters["files"] = double(QDir(folder).entryList(QDir::Files).size());
    state.counters["bytes"] = double(bytesBelow(folder));
    QDir(folder).removeRecursively();
}

// The same bytes copied over an earlier copy with cp -r, then the volume flushed with sync -f.
void BM_CopyAndSyncOverExisting(benchmark::State &state)
{
    const int files = int(state.range(0));
    std::unique_ptr<QTemporaryDir> owned;
    const QString root = benchFolder(owned) + QStringLiteral("/copy-%1").arg(files);
    QDir(root).removeRecursively();
    // The sources: what the publish writes, as files.
    for (int round = 0; round < 2; ++round) {
        const QString source = root + QStringLiteral("/source%1").arg(round);
        QDir().mkpath(source);
        writeMultiFileBytes(source, publishText(files, round));
    }
    const QString target = root + QStringLiteral("/target");
    const auto copy = [&](int round) {
        QProcess shell;
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("cp -r \"$1\"/. \"$2\" && sync -f \"$2\""), QStringLiteral("sh"),
                     root + QStringLiteral("/source%1").arg(round), target});
        return shell.waitForFinished(600000) && shell.exitCode() == 0;
    };
    QDir().mkpath(target);
    if (!copy(1)) {
        state.SkipWithError("cp -r or sync -f failed");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        if (!copy(round)) {
            state.SkipWithError("cp -r or sync -f failed");
            break;
        }
        round = 1 - round;
    }
    state.counters["files"] = double(QDir(target).entryList(QDir::Files).size());
    state.counters["bytes"] = double(bytesBelow(target));
    QDir(root).removeRecursively();
}

} // namespace

BENCHMARK(BM_MultiFilePublishOverExisting)->Arg(1001)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAndSyncOverExisting)->Arg(1001)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

int writeProject(const QString &folder, int bodies)
{
    QDir().mkpath(folder + QStringLiteral("/out"));
    std::unique_ptr<Exporter> exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/chipmunk-json"));
    if (!exporter || !exporter->multiFileMode()) {
        std::fprintf(stderr, "the chipmunk exporter is not a multi-file exporter here\n");
        return 1;
    }
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setValueDirect(QStringLiteral("exportFileName"), folder + QStringLiteral("/out"));
    StarBodies::add(document, folder, bodies);
    return ProjectFileWriter().write(folder + QStringLiteral("/project.okr"), &document) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strncmp(argv[1], "--write-project=", 16) == 0)
        return writeProject(QString::fromLocal8Bit(argv[1] + 16), std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
