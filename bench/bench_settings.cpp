// Settings objects on a settings file of 60 keys as the editor leaves it (window layout, recent
// files, tracer values): a short-lived object's read while the process's copy is current, the
// first read after another process wrote the file, and one key written and checked.
#include "benchmarkmain.h"
#include "gsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray storeText(int serial)
{
    QByteArray text = "[General]\nfirstStart=false\nfirstStartDate=@Variant(\\0\\0\\0\\xe\\0%\\x8b\\x1c)\n"
                      "recentFileList=/home/me/game/a.okr, /home/me/game/b.okr, /home/me/c d.okr\n"
                      "lastExporter=box2d-json\nuiLanguage=de\n";
    text += "serial=" + QByteArray::number(serial) + "\n";
    for (int i = 0; i < 40; ++i)
        text += "usageStatistics\\counter" + QByteArray::number(i) + "=" + QByteArray::number(i * 7) + "\n";
    text += "\n[tracer]\n";
    for (int i = 0; i < 10; ++i)
        text += "value" + QByteArray::number(i) + "=" + QByteArray::number(i * 0.25) + "\n";
    text += "\n[windowSettings]\ngeometry=@ByteArray(" + QByteArray(400, 'g') + ")\nstate=@ByteArray(" + QByteArray(300, 's')
            + ")\n";
    return text;
}

QString storeFile()
{
    const QString path = folder().filePath("Ostrel.conf");
    static bool made = false;
    if (!made) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(storeText(0));
        made = true;
    }
    GSettingsBase::setSettingsFile(path);
    return path;
}

void readWhileCurrent(benchmark::State &state)
{
    storeFile();
    GSettings().value("uiLanguage");
    for (auto _ : state)
        benchmark::DoNotOptimize(GSettings().value("uiLanguage"));
}
BENCHMARK(readWhileCurrent);

void readAfterAnotherWriter(benchmark::State &state)
{
    const QString path = storeFile();
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Another process's write: a new file renamed over the store, as writers do.
            QFile file(path + ".other");
            file.open(QIODevice::WriteOnly);
            file.write(storeText(++serial));
            file.close();
            QFile::remove(path);
            QFile::rename(path + ".other", path);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(GSettings().value("uiLanguage"));
    }
}
BENCHMARK(readAfterAnotherWriter);

void writeOneKey(benchmark::State &state)
{
    storeFile();
    int serial = 0;
    for (auto _ : state) {
        GSettings settings;
        settings.setValue("usageStatistics/publish", ++serial);
        settings.sync();
    }
}
BENCHMARK(writeOneKey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HeapSettings::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
