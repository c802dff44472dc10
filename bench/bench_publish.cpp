#include "convexdecomposition.h"
#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "fixturepolygon.h"
#include "heapsettings.h"
#include "polygonhelpers.h"
#include "projectfilewriter.h"
#include "publishednumber.h"
#include "publisher.h"
#include "processproject.h"
#include "templatedata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString exporterFolder = QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/box2d-json");

// A star of `points` tips around (cx, cy): concave, so every fixture needs several pieces.
QPolygonF star(double cx, double cy, double radius, int points, double turn)
{
    QPolygonF polygon;
    for (int i = 0; i < points * 2; ++i) {
        const double angle = turn + M_PI * i / points;
        const double r = (i % 2 == 0) ? radius : radius * 0.45;
        polygon << QPointF(std::round(cx + r * std::cos(angle)), std::round(cy + r * std::sin(angle)));
    }
    return polygon;
}

struct Project
{
    std::unique_ptr<Exporter> exporter;
    std::unique_ptr<ElementListModel> document;
};

// 500 bodies of 5 polygon fixtures each, like a large sprite sheet.
Project makeProject(int bodies, int fixtures)
{
    Project project;
    project.exporter = Exporter::load(exporterFolder);
    project.document = std::make_unique<ElementListModel>();
    project.document->setExporter(project.exporter.get());
    for (int b = 0; b < bodies; ++b) {
        auto *body = new Element(project.document.get());
        body->setNameDirect(QStringLiteral("sprite %1").arg(b));
        body->setSizeDirect(QSize(256, 256));
        body->setAnchorPointAbs(QPointF(128, 128));
        project.document->appendRow(body);
        for (int f = 0; f < fixtures; ++f) {
            auto *fixture = new FixturePolygon(body);
            fixture->setPoints(star(40 + 40 * f, 60 + 30 * (f % 3), 30 + (b % 7), 5 + (b + f) % 4, 0.1 * f));
            body->addFixture(fixture);
        }
    }
    return project;
}

void BM_PublishBox2d(benchmark::State &state)
{
    const Project project = makeProject(int(state.range(0)), 5);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("bodies.json"));
    for (auto _ : state)
        publishProject(output, *project.document);
    state.counters["bytes"] = double(QFileInfo(output).size());
}
BENCHMARK(BM_PublishBox2d)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_TemplateDataOnly(benchmark::State &state)
{
    const Project project = makeProject(int(state.range(0)), 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTemplateData(*project.document));
}
BENCHMARK(BM_TemplateDataOnly)->Arg(500)->Unit(benchmark::kMillisecond);

// --process of a project file on disk: N bodies on 256 by 256 sprites, 5 polygons of 50 vertices
// each, every outline its own.
using ProcessProject::processFixtures;
using ProcessProject::processPolygon;
constexpr int spriteCount = 8;

struct WrittenProject
{
    std::unique_ptr<QTemporaryDir> dir;
    QString projectFile;
    QString output;
    std::unique_ptr<Exporter> exporter;
    std::unique_ptr<ElementListModel> document; // what the project file holds
};

// A project in folder (a new temporary folder when empty) for the exporter in exporterFolder,
// published to "bodies.<extension>", or into the folder "bodies" for a multi-file exporter.
WrittenProject writeProcessProject(int bodies, const QString &folder = QString(),
                                   const QString &exporterPath = exporterFolder)
{
    WrittenProject project;
    if (folder.isEmpty())
        project.dir = std::make_unique<QTemporaryDir>();
    const QString root = folder.isEmpty() ? project.dir->path() : folder;
    const auto filePath = [&root](const QString &name) { return root + QLatin1Char('/') + name; };
    QDir().mkpath(filePath(QStringLiteral("home/.config")));
    QStringList sprites;
    for (int i = 0; i < spriteCount; ++i) {
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv(i * 40, 200, 200));
        painter.drawEllipse(QRect(8 + i, 8, 240 - 2 * i, 240));
        painter.end();
        sprites << filePath(QStringLiteral("sprite%1.png").arg(i));
        image.save(sprites.last());
    }
    project.exporter = Exporter::load(exporterPath);
    project.document = std::make_unique<ElementListModel>();
    ElementListModel &document = *project.document;
    document.setExporter(project.exporter.get());
    project.output = project.exporter->multiFileMode()
                             ? filePath(QStringLiteral("bodies"))
                             : filePath(QStringLiteral("bodies") + project.exporter->fileSuffix());
    if (project.exporter->multiFileMode())
        QDir().mkpath(project.output);
    document.setValueDirect(QStringLiteral("exportFileName"), project.output);
    for (int b = 0; b < bodies; ++b) {
        auto *body = new Element(&document);
        body->setNameDirect(QStringLiteral("sprite %1").arg(b));
        const QString sprite = sprites.at(b % spriteCount);
        // Stored as the reader finds them, without decoding the sprite here.
        body->setValueDirect(QStringLiteral("imageFileNames"), QStringList({sprite}));
        body->setValueDirect(QStringLiteral("currentImageName"), sprite);
        body->setSizeDirect(QSize(256, 256));
        body->setAnchorPointAbs(QPointF(128, 128));
        document.appendRow(body);
        for (int f = 0; f < processFixtures; ++f) {
            auto *fixture = new FixturePolygon(body);
            fixture->setPoints(processPolygon(b, f));
            body->addFixture(fixture);
        }
    }
    project.projectFile = filePath(QStringLiteral("project.okr"));
    ProjectFileWriter().write(project.projectFile, &document);
    return project;
}

// Processor time used so far by this process, or by the processes it waited for and theirs.
double cpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ChildRun
{
    int exitCode = -1;
    double seconds = 0.0;
    // VmHWM of the program and of the processes it starts (its renderer), read from their
    // /proc/<pid>/status as they exit.
    long peakKilobytes = -1;
    long startedPeakKilobytes = -1;
};

// A field of /proc/<pid>/status, in its own unit; -1 when it is not there.
long statusField(pid_t pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Runs the program as a traced child, with every process and thread it starts traced as well:
// each stops once more when it exits, while its memory is still there to be read.
ChildRun runTraced(const std::vector<std::string> &arguments, const std::string &home)
{
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("TOV_LOG_FILE");
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0); // stopped at the exec
    const long options = PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK
                         | PTRACE_O_TRACEVFORK;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(options));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;) {
        const pid_t task = waitpid(-1, &status, __WALL);
        if (task < 0)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (task == pid)
                break;
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) {
            const long peak = statusField(task, "VmHWM");
            long &kept = statusField(task, "Tgid") == pid ? run.peakKilobytes : run.startedPeakKilobytes;
            kept = std::max(kept, peak);
        }
        // Events and the stop that starts a new task are the tracer's own.
        if (event != 0 || signal == SIGTRAP || signal == SIGSTOP)
            signal = 0;
        ptrace(PTRACE_CONT, task, nullptr, reinterpret_cast<void *>(intptr_t(signal)));
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return run;
}

void BM_ProcessBox2d(benchmark::State &state)
{
    const WrittenProject project = writeProcessProject(int(state.range(0)));
    const std::string home = QFile::encodeName(project.dir->filePath(QStringLiteral("home"))).toStdString();
    const std::vector<std::string> arguments = {OSTREL_BINARY, "--process",
                                                QFile::encodeName(project.projectFile).toStdString()};
    long peak = 0;
    long rendererPeak = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const ChildRun run = runTraced(arguments, home);
        if (run.exitCode != 0) {
            state.SkipWithError("ostrel --process failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKilobytes);
        rendererPeak = std::max(rendererPeak, run.startedPeakKilobytes);
    }
    state.counters["cpu_s"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations());
    state.counters["VmHWM_MB"] = peak / 1024.0;
    state.counters["renderer_VmHWM_MB"] = rendererPeak / 1024.0;
    state.counters["bytes"] = double(QFileInfo(project.output).size());
}
BENCHMARK(BM_ProcessBox2d)->Arg(1000)->Arg(5000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The template engine's share of BM_ProcessBox2d: the same document published from this process
// through its renderer, timed from the moment the last body's data is ready until the file is
// written.
void BM_ProcessRenderOnly(benchmark::State &state)
{
    const WrittenProject project = writeProcessProject(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        publishProject(project.output, *project.document, [&timer](int done, int total) {
            if (done == total - 1)
                timer.start();
        });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["bytes"] = double(QFileInfo(project.output).size());
}
BENCHMARK(BM_ProcessRenderOnly)->Arg(1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// What any program must do for the same file: decompose the same polygons with our own
// decomposition and write the same JSON, numbers through std::to_chars.
class JsonWriter
{
public:
    explicit JsonWriter(const QString &path) : m_file(std::fopen(QFile::encodeName(path).constData(), "wb")) {}
    ~JsonWriter() { std::fclose(m_file); }
    void text(const char *text) { std::fputs(text, m_file); }
    void number(double value)
    {
        char buffer[PublishedNumber::maxLength];
        std::fwrite(buffer, 1, size_t(PublishedNumber::format(value, buffer)), m_file);
    }

private:
    std::FILE *m_file;
};

void writeBaselineJson(const QString &path, int bodies)
{
    JsonWriter out(path);
    ProcessProject::writeBox2dBodies(out, bodies);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ProcessBaseline(benchmark::State &state)
{
    const int bodies = int(state.range(0));
    const WrittenProject project = writeProcessProject(bodies);
    const QString output = project.dir->filePath(QStringLiteral("baseline.json"));
    for (auto _ : state)
        writeBaselineJson(output, bodies);
    // The comparison is fair only while both write the same bytes.
    runTraced({OSTREL_BINARY, "--process", QFile::encodeName(project.projectFile).toStdString()},
              QFile::encodeName(project.dir->filePath(QStringLiteral("home"))).toStdString());
    if (fileBytes(output) != fileBytes(project.output))
        state.SkipWithError("the baseline does not write what the program publishes");
    state.counters["bytes"] = double(QFileInfo(output).size());
}
BENCHMARK(BM_ProcessBaseline)->Arg(1000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The most memory the editor's side of a publish holds beyond what it held before, against the
// size of the renderer's answer: 1 GiB from 1024 bodies, published as one file or as 1024 files
// of 1 MiB, under the default bounds. Each run is a child of its own, so that VmHWM is its peak.
void BM_PublishHoldsAnswerOnce(benchmark::State &state)
{
    const bool multiFile = state.range(0) != 0;
    constexpr int bodies = 1024;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("exporter"));
    QDir().mkpath(folder);
    QFile definition(folder + QStringLiteral("/exporter.xml"));
    definition.open(QIODevice::WriteOnly);
    definition.write(QStringLiteral("<exporter><name>held-once</name><displayName>held once</displayName>"
                                    "<template>template.txt</template><fileExtension>txt</fileExtension>"
                                    "<multiFileMode>%1</multiFileMode><yAxisDirection>up</yAxisDirection>"
                                    "<physicsEngine>generic</physicsEngine><origin><type>anchorpoint</type></origin>"
                                    "</exporter>")
                             .arg(multiFile ? QStringLiteral("true") : QStringLiteral("false"))
                             .toUtf8());
    definition.close();
    QFile templateFile(folder + QStringLiteral("/template.txt"));
    templateFile.open(QIODevice::WriteOnly);
    templateFile.write(multiFile ? "{% for a in bodies %}--- {{ forloop.counter }}.txt ---\n"
                                   "{% for b in bodies %}{{ a.name }}\n{% endfor %}{% endfor %}"
                                 : "{% for a in bodies %}{% for b in bodies %}{{ a.name }}\n{% endfor %}{% endfor %}");
    templateFile.close();
    const QString output = dir.filePath(multiFile ? QStringLiteral("out") : QStringLiteral("out.txt"));
    double answerMegabytes = 0;
    double peakMegabytes = 0;
    double beforeMegabytes = 0;
    for (auto _ : state) {
        int results[2];
        if (pipe(results) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const pid_t child = fork();
        if (child == 0) {
            const std::unique_ptr<Exporter> exporter = Exporter::load(folder);
            ElementListModel document;
            document.setExporter(exporter.get());
            for (int b = 0; b < bodies; ++b) {
                auto *body = new Element(&document);
                // 1023 characters and the line break: 1 KiB a line.
                body->setNameDirect(QString::number(b).leftJustified(1023, QLatin1Char('x')));
                body->setSizeDirect(QSize(16, 16));
                document.appendRow(body);
            }
            const long before = statusField(getpid(), "VmRSS");
            long code = 0;
            try {
                publishProject(output, document);
            } catch (...) {
                code = -1;
            }
            const long values[3] = {code, before, statusField(getpid(), "VmHWM")};
            (void)!write(results[1], values, sizeof(values));
            _exit(0);
        }
        close(results[1]);
        long values[3] = {-1, 0, 0};
        (void)!read(results[0], values, sizeof(values));
        close(results[0]);
        waitpid(child, nullptr, 0);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (values[0] != 0) {
            state.SkipWithError("the publish failed");
            return;
        }
        beforeMegabytes = values[1] / 1024.0;
        peakMegabytes = values[2] / 1024.0;
    }
    qint64 bytes = 0;
    if (multiFile) {
        for (const QFileInfo &file : QDir(output).entryInfoList(QDir::Files))
            bytes += file.size();
    } else {
        bytes = QFileInfo(output).size();
    }
    answerMegabytes = bytes / 1048576.0;
    state.counters["answer_MB"] = answerMegabytes;
    state.counters["before_MB"] = beforeMegabytes;
    state.counters["VmHWM_MB"] = peakMegabytes;
    // At most 100 MB beyond the answer's size.
    state.counters["beyond_answer_MB"] = peakMegabytes - beforeMegabytes - answerMegabytes;
}
BENCHMARK(BM_PublishHoldsAnswerOnce)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// "--write-project=<folder>,<bodies>,<exporter folder name>" writes the --process project of
// that many bodies into folder for the built-in exporter and ends: what bench/compare-process.py
// publishes with two builds in turn.
int writeProjectOnly(const QString &argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    bool ok = false;
    const int bodies = parts.value(1).toInt(&ok);
    if (parts.size() != 3 || !ok || bodies < 0) {
        std::fprintf(stderr, "--write-project=<folder>,<bodies>,<exporter folder name>\n");
        return 2;
    }
    const QString exporter = QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/") + parts.at(2);
    QDir().mkpath(parts.at(0));
    const WrittenProject project = writeProcessProject(bodies, QFileInfo(parts.at(0)).absoluteFilePath(), exporter);
    std::printf("%s\n", qPrintable(project.projectFile));
    return 0;
}

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);
    const QString writeProject = QStringLiteral("--write-project=");
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument.startsWith(writeProject))
            return writeProjectOnly(argument.mid(writeProject.size()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
