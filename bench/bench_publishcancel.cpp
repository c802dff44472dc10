// Escape on a publish's progress dialog, as the user presses it, beside CPU-bound jobs (one busy
// loop per core): how long until the dialog is gone, until the system has torn the renderer
// down (it is a zombie), and until it is reaped. Two publishes: 300 bodies whose renderer is
// still rendering, and one whose renderer holds a 400 MB answer.
#include "applicationresources.h"
#include "element.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "mainwindow.h"
#include "projectfilewriter.h"
#include "widgetresources.h"

#include "widgetbenchmarkmain.h"
#include "windowbenchmark.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <memory>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Constructed during static initialisation, so it exists before main runs any benchmark.
const IsolatedSettings isolatedSettings;

// The folder is created on the first call and lasts until the process exits, so the exporter
// definition scanned from it stays on disk for every run.
QTemporaryDir &exporterDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Both benchmark variants call this; the static flag lets the set-up and the registration of the
// exporter happen once per process.
void prepareProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    prepareWindowProcess();
    // A renderer that builds a 400 MB answer.
    const QString folder = exporterDir().filePath(QStringLiteral("large-txt"));
    QDir().mkpath(folder);
    QFile xml(folder + QStringLiteral("/exporter.xml"));
    xml.open(QIODevice::WriteOnly);
    xml.write("<exporter><name>large-txt</name><displayName>large-txt</displayName><template>template.txt</template>"
              "<fileExtension>txt</fileExtension><multiFileMode>false</multiFileMode><yAxisDirection>up</yAxisDirection>"
              "<physicsEngine>generic</physicsEngine><anchorPoint><enabled>true</enabled><relX>0.5</relX><relY>0.5</relY>"
              "</anchorPoint><origin><type>anchorpoint</type></origin></exporter>");
    xml.close();
    QFile text(folder + QStringLiteral("/template.txt"));
    text.open(QIODevice::WriteOnly);
    // The filter pads one letter with spaces to 400,000,000 characters, so the size of the answer
    // does not depend on the bodies in the project.
    text.write("{{ \"x\"|ljust:\"400000000\" }}");
    text.close();
    // Runs after both files are closed, so their contents are on disk when the folder is scanned.
    // writeProject can look up the name large-txt from here on.
    ExporterRegistry::scanFolder(exporterDir().path());
}

// Vertices alternate between the full radius and 0.45 of it, half a tip apart. With radius 18 and
// 5 tips that gives 10 vertices, 36 degrees apart, at distances 18 and 8.1 before rounding to
// whole pixels.
QPolygonF star(QPointF centre, double radius, int tips, double turn)
{
    QPolygonF polygon;
    for (int i = 0; i < tips * 2; ++i) {
        const double angle = turn + M_PI * i / tips;
        const double r = (i % 2 == 0) ? radius : radius * 0.45;
        polygon << QPointF(std::round(centre.x() + r * std::cos(angle)), std::round(centre.y() + r * std::sin(angle)));
    }
    return polygon;
}

// bodies sprites of 128 px, each with twelve stars and a circle, as a traced sheet would have.
QString writeProject(const QString &folder, int bodies, const QString &exporterName, const QString &exportFileName)
{
    QDir().mkpath(folder + QStringLiteral("/sprites"));
    ElementListModel model;
    model.setExporter(ExporterRegistry::findByName(exporterName));
    model.setValueDirect(QStringLiteral("exportFileName"), exportFileName);
    for (int b = 0; b < bodies; ++b) {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv((b * 37) % 360, 200, 220));
        painter.drawEllipse(QRectF(12, 18, 100, 90));
        painter.end();
        const QString sprite = folder + QStringLiteral("/sprites/sprite%1.png").arg(b + 1);
        // The sprite has to be on disk before the element below is constructed with its path.
        image.save(sprite, "PNG");
        auto *body = new Element(&model, QStringLiteral("sprite %1").arg(b + 1), sprite);
        model.appendRow(body);
        for (int f = 0; f < 12; ++f) {
            auto *polygon = new FixturePolygon(body);
            // Twelve stars fill a grid of three columns (x 24, 64, 104) and four rows (y 24, 52,
            // 80, 108). Radius runs from 18 to 22 and tips from 5 to 8; body 0 with f = 11 gets
            // radius 18 and 8 tips at (104, 108).
            polygon->setPoints(star(QPointF(24 + 40 * (f % 3), 24 + 28 * (f / 3)), 18 + b % 5, 5 + (b + f) % 4, 0.1 * f));
            body->addFixture(polygon);
        }
        auto *circle = new FixtureCircle(body);
        circle->setCircle(GCircle(QPointF(64, 64), 12));
        body->addFixture(circle);
    }
    const QString path = folder + QStringLiteral("/project.okr");
    // Ends the process on failure, since there would be nothing to open and publish.
    if (!ProjectFileWriter().write(path, &model))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// One busy loop per core, in processes of their own, for as long as the object lives.
class BusyLoops
{
public:
    BusyLoops()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The child never leaves this loop, so it cannot run on into the parent's code.
                // The volatile counter keeps the loop from being optimised away.
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            // A failed fork returns -1 and is not stored: passed to kill, -1 would address every
            // process this user may signal.
            if (child > 0)
                m_children.append(child);
        }
    }
    ~BusyLoops()
    {
        // Each child is killed and then waited for, so no zombies are left behind for the next
        // benchmark.
        for (pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

private:
    QList<pid_t> m_children;
};

// The renderer this process started, or 0.
pid_t renderer()
{
    // Entries that are not processes, or that vanish during the scan, have no stat file to open
    // and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name field may itself contain spaces and parentheses, so the fields are counted from
        // the last closing one.
        const qsizetype close = line.lastIndexOf(')');
        if (!line.contains("(ostrel-render)") || close < 0)
            continue;
        // What follows the name starts with the state and the parent's pid: "42 (ostrel-render) S
        // 17 ..." leaves "S 17 ...", where field 1 is 17. Comparing it with our own pid passes
        // over renderers started by other processes.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == ::getpid())
            return pid_t(entry.toInt());
    }
    return 0;
}

// '?' once the process is gone (reaped).
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}

qint64 residentBytes(pid_t pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // statm counts in pages and its second field is the resident size: 102400 pages of 4096 bytes
    // are 419,430,400 bytes.
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Recognises the dialog by its progress bar; null until one is visible, so the caller polls it.
QDialog *visibleProgress(const QWidget *window)
{
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->isVisible() && dialog->findChild<QProgressBar *>())
            return dialog;
    }
    return nullptr;
}

enum class Load { Bodies300, Answer400MB };

// Each iteration triggers a publish, pumps events until the chosen point is reached, presses
// Escape and then polls /proc until the renderer is gone. The reported time runs from the key
// press to the reaping; the two earlier moments are averaged into counters.
void BM_EscapeEndsPublish(benchmark::State &state, Load load)
{
    // Has to come before writeProject, which looks up the exporter registered here.
    prepareProcess();
    QTemporaryDir dir;
    const bool large = load == Load::Answer400MB;
    const QString project = writeProject(dir.path(), large ? 1 : 300, large ? QStringLiteral("large-txt") : QStringLiteral("box2d-json"),
                                         dir.filePath(large ? QStringLiteral("out.txt") : QStringLiteral("out.json")));
    auto window = std::make_unique<MainWindow>();
    if (!window->loadDocument(project)) {
        state.SkipWithError("project did not open");
        return;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        state.SkipWithError("window not shown");
        return;
    }
    // Started once the window is up, so loading and showing it do not compete with the loops.
    // Declared after the window, it is destroyed first, on the early returns too.
    const BusyLoops busy;
    double dialogGone = 0, tornDown = 0, reaped = 0;
    for (auto _ : state) {
        window->publishAction()->trigger();
        QElapsedTimer waited;
        waited.start();
        // The dialog is deleted from the event loop once it has gone.
        QPointer<QDialog> progress;
        pid_t pid = 0;
        // Escape while the publish works: 100 ms into the dialog, or once the renderer holds 400 MB.
        QElapsedTimer shown;
        for (;;) {
            // The benchmark drives the event loop itself; the 5 ms limit brings control back to
            // the checks below.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!pid)
                pid = renderer();
            if (!progress && (progress = visibleProgress(window.get())))
                shown.start();
            // Both the dialog and the renderer must have been seen. The large case waits for
            // 419,430,400 resident bytes, which counts all of the renderer's memory and not just
            // the answer.
            const bool ready = progress && pid && (large ? residentBytes(pid) >= 400LL * 1024 * 1024 : shown.elapsed() >= 100);
            if (ready)
                break;
            // Gives up after 60 seconds, or when the publish ends before it could be cancelled.
            if (waited.elapsed() > 60000 || !window->isPublishing()) {
                state.SkipWithError("the publish did not get to the point of the cancel");
                return;
            }
        }
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
        // The pointer turns null if the dialog is deleted while events are processed, so it is
        // tested before each use.
        while (progress && progress->isVisible())
            QCoreApplication::processEvents();
        const qint64 gone = clock.nsecsElapsed();
        qint64 zombie = -1;
        for (;;) {
            const char s = processState(pid);
            // '?' counts as well, because the renderer may be reaped between two polls without
            // being seen as a zombie. The moment is therefore always set before the loop breaks.
            if (zombie < 0 && (s == 'Z' || s == 'X' || s == '?'))
                zombie = clock.nsecsElapsed();
            if (s == '?')
                break;
            // Events keep being processed while waiting, for at most about 1 ms a pass, which
            // keeps the polling fine-grained.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (clock.elapsed() > 20000) {
                state.SkipWithError("the renderer did not go");
                return;
            }
        }
        const qint64 reap = clock.nsecsElapsed();
        state.SetIterationTime(double(reap) / 1e9);
        dialogGone += double(gone) / 1e6;
        tornDown += double(zombie) / 1e6;
        reaped += double(reap) / 1e6;
        // A renderer that has gone is not enough: the window must also have left its publishing
        // state.
        if (window->isPublishing())
            state.SkipWithError("the publish went on");
    }
    // The sums are in milliseconds, so dividing by the iterations gives the mean per cancel.
    const double n = double(state.iterations());
    state.counters["dialog_gone_ms"] = dialogGone / n;
    state.counters["torn_down_ms"] = tornDown / n;
    state.counters["renderer_gone_ms"] = reaped / n;
}

} // namespace

// The iteration count is fixed, as each pass is a whole publish and cancel; the time is the one
// set by hand, which leaves out the wait before Escape.
BENCHMARK_CAPTURE(BM_EscapeEndsPublish, bodies300, Load::Bodies300)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_EscapeEndsPublish, answer400MB, Load::Answer400MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

OSTREL_WIDGET_BENCHMARK_MAIN()
