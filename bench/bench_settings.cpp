// Settings objects on a settings file of 60 keys as the editor leaves it (window layout, recent
// files, tracer values): a short-lived object's read while the file is unchanged, the first read
// after another process wrote the file, and one key written and checked. Then the reset of
// --flush-settings and a read, one change and a write over 1,000, 10,000 and 100,000 keys, each
// beside Qt's own settings code doing the same on the same file.
#include "benchmarkmain.h"
#include "commandline.h"
#include "gsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The directory is made on the first call and removed with its contents when the static is
// destroyed at exit. Everything here shares it, so files with different content need different
// names.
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
    // These lines still belong to [General], as no other section has begun. The INI format reads
    // the backslash as a group separator: the first key is usageStatistics/counter0 with 0, the
    // last usageStatistics/counter39 with 273.
    for (int i = 0; i < 40; ++i)
        text += "usageStatistics\\counter" + QByteArray::number(i) + "=" + QByteArray::number(i * 7) + "\n";
    text += "\n[tracer]\n";
    for (int i = 0; i < 10; ++i)
        text += "value" + QByteArray::number(i) + "=" + QByteArray::number(i * 0.25) + "\n";
    text += "\n[windowSettings]\ngeometry=@ByteArray(" + QByteArray(400, 'g') + ")\nstate=@ByteArray(" + QByteArray(300, 's')
            + ")\n";
    return text;
}

// A new file renamed over path, as writers do.
void replaceFile(const QString &path, const QByteArray &text)
{
    QFile file(path + ".other");
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    // QFile::rename does not overwrite an existing file, so the old one has to go first; for a
    // moment no file stands at path.
    QFile::remove(path);
    QFile::rename(path + ".other", path);
}

QString storeFile()
{
    const QString path = folder().filePath("Ostrel.conf");
    // The library may call a benchmark function several times to settle its iteration count. Later
    // calls keep the file as earlier runs left it.
    static bool made = false;
    if (!made) {
        replaceFile(path, storeText(0));
        made = true;
    }
    // Set on each call, since the benchmarks over many keys point the settings at other files.
    GSettingsBase::setSettingsFile(path);
    return path;
}

void readWhileCurrent(benchmark::State &state)
{
    storeFile();
    // One read before the loop, so that the first load of the file is not timed.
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
        // The rising serial is the only line that changes, which is enough to give each iteration
        // a file with other content. The writing itself is not timed.
        replaceFile(path, storeText(++serial));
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

// A settings file of keys keys in groups of a hundred, as many tracer values and counters leave it;
// the kept keys of the reset among them.
QByteArray manyKeys(int keys)
{
    // These two keys come on top of the count asked for: keys = 1000 gives 1002.
    QByteArray text = "[General]\nfirstStart=false\nstatisticsUUID={1234}\n";
    for (int i = 0; i < keys; ++i) {
        // A header starts at i = 0, 100, 200 and so on, which puts key301 in group3 and key502 in
        // group5, the names used further down. The largest product below, 99999 * 7919 =
        // 791892081, still fits an int.
        if (i % 100 == 0)
            text += "[group" + QByteArray::number(i / 100) + "]\n";
        text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i * 7919) + "\n";
    }
    return text;
}

QString manyKeysFile(const char *name)
{
    return folder().filePath(QString::fromLatin1(name));
}

void flushSettings(benchmark::State &state)
{
    const QString path = manyKeysFile("flush.conf");
    const QByteArray text = manyKeys(int(state.range(0)));
    GSettingsBase::setSettingsFile(path);
    QString errors;
    QTextStream err(&errors);
    for (auto _ : state) {
        state.PauseTiming();
        // Each reset takes keys out of the file, so the full text is put back before the next one,
        // with the clock paused.
        replaceFile(path, text);
        state.ResumeTiming();
        // The leading :: picks the function outside this namespace, not this benchmark of the same
        // name.
        if (::flushSettings(err) != 0)
            state.SkipWithError("the reset failed");
    }
    GSettingsBase::setSettingsFile(QString());
}
BENCHMARK(flushSettings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Qt's own remove-all-and-sync of the same keys.
void flushByQt(benchmark::State &state)
{
    const QString path = manyKeysFile("flush-qt.conf");
    const QByteArray text = manyKeys(int(state.range(0)));
    const QStringList keep = GSettings::keysKeptOnFlush();
    for (auto _ : state) {
        state.PauseTiming();
        replaceFile(path, text);
        state.ResumeTiming();
        QSettings settings(path, QSettings::IniFormat);
        // allKeys returns a separate list, so removing keys in the loop does not disturb it. Keys
        // of [General] come without a group, as firstStart, others as group0/key5, and are
        // compared with the kept names in that form.
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys) {
            if (!keep.contains(key))
                settings.remove(key);
        }
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("the reset failed");
    }
}
BENCHMARK(flushByQt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void readChangeWrite(benchmark::State &state)
{
    const QString path = manyKeysFile("change.conf");
    replaceFile(path, manyKeys(int(state.range(0))));
    GSettingsBase::setSettingsFile(path);
    int serial = 0;
    for (auto _ : state) {
        GSettings settings;
        benchmark::DoNotOptimize(settings.value("group3/key301"));
        // key502 begins as "value 3975338" and then takes 1, 2, 3, so each sync has a change to
        // write while the number of keys stays the same.
        settings.setValue("group5/key502", ++serial);
        settings.sync();
        if (!settings.failureText().isEmpty())
            state.SkipWithError("the write failed");
    }
    GSettingsBase::setSettingsFile(QString());
}
BENCHMARK(readChangeWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void readChangeWriteByQt(benchmark::State &state)
{
    const QString path = manyKeysFile("change-qt.conf");
    replaceFile(path, manyKeys(int(state.range(0))));
    int serial = 0;
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.value("group3/key301"));
        settings.setValue("group5/key502", ++serial);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("the write failed");
    }
}
BENCHMARK(readChangeWriteByQt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HeapSettings::keepFreedMemoryForReuse();
    // Initialize takes the options it knows out of argv; anything left over ends the program with
    // 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
