// How the cost of a user's operation grows with the project: every operation at three or more
// sizes in one run (N, 4N, 16N), each printed as its cost per item, and at the end a table of
// the growth of that cost from one size to the next (1.0: the cost grows with the work).
// Adding sprites counts the queued work until the window shows the last one added; choosing a
// body is one click, so its figure is the cost of a click among that many sprites.
#include "applicationresources.h"
#include "editorgraphicsview.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "fixturepolygon.h"
#include "glistdialog.h"
#include "gsettings.h"
#include "mainwindow.h"
#include "missingspriteresolver.h"
#include "projectfilewriter.h"
#include "publisher.h"
#include "shapeeditor.h"
#include "spriteimagecache.h"
#include "widgetresources.h"

#include "heapsettings.h"
#include "windowbenchmark.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Built before main starts, as it has namespace scope, so it is in place before any benchmark
// creates a settings object.
const IsolatedSettings isolatedSettings;

// The folder is made on the first call and removed with its contents at process exit. Every
// benchmark shares it, which lets sprites and projects drawn for one be reused by the next.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Seconds per item of each operation by size, for the growth table printed at the end.
QMap<QString, QMap<int, double>> &figures()
{
    // Both maps iterate in key order, so printGrowth meets the sizes of an operation from smallest
    // to largest without sorting.
    static QMap<QString, QMap<int, double>> table;
    return table;
}

// Files one measurement under the benchmark's argument, dividing by items: 0.5 s for 2000 items is
// 0.00025 s each, reported as 250 us. A later iteration of the same size overwrites the earlier
// one, so the growth table holds the last iteration, not a mean.
void record(benchmark::State &state, const QString &operation, int items, double seconds)
{
    const double perItem = seconds / double(items);
    figures()[operation][int(state.range(0))] = perItem;
    state.counters[(operation + QStringLiteral("_us_per_item")).toStdString()] = perItem * 1e6;
}

// Distinct sprites, as a game's are: each its own picture, so no cache makes one serve another.
QString sprite(int index)
{
    // The name depends on the index alone, so a sprite drawn for a small size serves the larger
    // ones too.
    const QString path = scratch().filePath(QStringLiteral("sprites/s%1.png").arg(index));
    if (QFile::exists(path))
        return path;
    QDir().mkpath(scratch().filePath(QStringLiteral("sprites")));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // Hue changes with every index and saturation with every 360th. Index 725 has hue 5 and
    // saturation 100 + 2 = 102.
    painter.setBrush(QColor::fromHsv(index % 360, 100 + index / 360 % 150, 200));
    // The remainders act as digits of a mixed-radix number, so the ellipse repeats only after 7 *
    // 9 * 9 * 11 = 6237 indices, and by then the hue has moved on by 117. Index 725 gives x 6, y
    // 7, width 22 and height 19. Large ellipses run over the edge of the image and are clipped.
    painter.drawEllipse(QRectF(2 + index % 7, 3 + index / 7 % 9, 20 + index / 63 % 9, 18 + index / 567 % 11));
    // Painting has to be finished before the image is saved.
    painter.end();
    image.save(path, "PNG");
    return path;
}

QStringList sprites(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << sprite(i);
    return paths;
}

// Returns 2 * tips vertices that alternate between the full radius and 0.45 of it, in steps of pi
// / tips, rounded to whole coordinates. With centre (16, 16), radius 10 and 5 tips the first two
// are (26, 16) and (20, 19).
QPolygonF star(QPointF centre, double radius, int tips)
{
    QPolygonF polygon;
    for (int i = 0; i < tips * 2; ++i) {
        const double angle = M_PI * i / tips;
        const double r = (i % 2 == 0) ? radius : radius * 0.45;
        polygon << QPointF(std::round(centre.x() + r * std::cos(angle)), std::round(centre.y() + r * std::sin(angle)));
    }
    return polygon;
}

void addStar(Element *body, int seed)
{
    auto *fixture = new FixturePolygon(body);
    // The radius runs from 10 to 14 around the middle of a 32 x 32 sprite, so the star stays
    // between 2 and 30 on both axes. The tips run from 5 to 7; seed 7 gives radius 12 and 6 tips,
    // thus 12 vertices.
    fixture->setPoints(star(QPointF(16, 16), 10 + seed % 5, 5 + seed % 3));
    body->addFixture(fixture);
}

// A project of distinct sprites, one star each, for box2d-json; written once per size.
QString project(int bodies)
{
    // The file doubles as the cache: a later benchmark asking for the same size gets the path at
    // once and pays nothing for building the project.
    const QString path = scratch().filePath(QStringLiteral("project%1.okr").arg(bodies));
    if (QFile::exists(path))
        return path;
    prepareWindowProcess();
    ElementListModel model;
    model.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    // Each size publishes to a file of its own, which BM_Process relies on, since the command line
    // is given no output path.
    model.setValueDirect(QStringLiteral("exportFileName"), scratch().filePath(QStringLiteral("out%1.json").arg(bodies)));
    for (int b = 0; b < bodies; ++b) {
        auto *body = new Element(&model, QStringLiteral("sprite %1").arg(b), sprite(b));
        model.appendRow(body);
        addStar(body, b);
    }
    // Ends the whole run, because every benchmark that opens this project depends on the file.
    if (!ProjectFileWriter().write(path, &model))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs the event loop until the condition holds, then until what it queued is done.
bool runUntil(const std::function<bool()> &condition)
{
    // The limit of ten minutes covers the wait for the condition alone, and false means it ran
    // out. A condition that is true from the start turns the call into a plain wait for queued
    // work, which is how several callers use it.
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A zero timer fires once the loop gets round to it, after events already waiting. The second
    // round picks up work that was queued while the first one ran.
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        // The captured reference stays valid because the loop below cannot end before the timer
        // has fired. The timer also guarantees an event to wake the waiting call.
        QTimer::singleShot(0, qApp, [&reached] { reached = true; });
        while (!reached)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Asks for both, so a window that has made the body current but whose editor still holds another
// one does not count as showing it.
bool showing(MainWindow &window, Element *body)
{
    return window.currentElement() == body && window.shapeEditor()->element() == body;
}

// Returns a window that is exposed and has worked off its queue, or null when the document does
// not load or the window never appears. An empty path skips the loading.
std::unique_ptr<MainWindow> openWindow(const QString &path = QString())
{
    auto window = std::make_unique<MainWindow>();
    // The unique_ptr owns the window. Were it deleted on close as well, it would be destroyed
    // twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!path.isEmpty() && !window->loadDocument(path))
        return nullptr;
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || !runUntil([] { return true; }))
        return nullptr;
    return window;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Adding sprite files at once (Open Image, a drop), until the window shows the last one; then
// undoing and redoing every one of those steps, each until the window has settled.
void BM_AddSpritesUndoRedo(benchmark::State &state)
{
    prepareWindowProcess();
    const int count = int(state.range(0));
    // The files are drawn here, ahead of the timer, so that encoding them is not part of the cost
    // of adding them.
    const QStringList paths = sprites(count);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, pictures decoded for an earlier size would come from the cache and make
        // the larger size look cheaper.
        SpriteImageCache::instance().clear();
        std::unique_ptr<MainWindow> window = openWindow();
        ElementListModel *model = window->model();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        model->addSpritesFromFiles(paths);
        // The row count is tested first, so elementAt is asked for the last row only when that row
        // exists.
        if (model->rowCount() != count
            || !runUntil([&] { return showing(*window, model->elementAt(count - 1)); })) {
            state.SkipWithError("the last sprite added was not shown");
            return;
        }
        const double added = seconds(timer);

        timer.restart();
        // Counts on one undo step per sprite. Surplus calls on an exhausted QUndoStack do nothing,
        // while too few steps undone would show up as rows left below.
        for (int i = 0; i < count; ++i)
            model->undoStack()->undo();
        if (model->rowCount() != 0 || !runUntil([] { return true; })) {
            state.SkipWithError("undo left rows");
            return;
        }
        const double undone = seconds(timer);

        timer.restart();
        for (int i = 0; i < count; ++i)
            model->undoStack()->redo();
        if (model->rowCount() != count
            || !runUntil([&] { return showing(*window, model->elementAt(count - 1)); })) {
            state.SkipWithError("the last sprite redone was not shown");
            return;
        }
        const double redone = seconds(timer);
        // With manual time this sum is what the library reports; the three parts go into the
        // growth table separately.
        state.SetIterationTime(added + undone + redone);
        record(state, QStringLiteral("add"), count, added);
        record(state, QStringLiteral("undo_add"), count, undone);
        record(state, QStringLiteral("redo_add"), count, redone);

        state.PauseTiming();
        // The window is torn down after the figures are taken, so closing it is charged to none of
        // them.
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSpritesUndoRedo)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A project whose sprites have all moved away, and for Search the folder they went to.
struct MovedSprites
{
    std::unique_ptr<ElementListModel> model;
    QString folder;
};

// Builds a model whose bodies point into a "gone" folder that is never created, while empty files
// of the same names lie in the returned folder. Only their existence matters here, so they get no
// picture data.
MovedSprites movedSprites(int count)
{
    MovedSprites moved;
    moved.folder = scratch().filePath(QStringLiteral("moved%1").arg(count));
    // Has to be read before mkpath, which would make it true every time. When true, the files of
    // an earlier call with this count are kept and just the model is built anew.
    const bool made = QDir(moved.folder).exists();
    QDir().mkpath(moved.folder);
    moved.model = std::make_unique<ElementListModel>();
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("m%1.png").arg(i);
        if (!made) {
            QFile file(moved.folder + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
        }
        auto *body = new Element(moved.model.get(), QStringLiteral("m%1").arg(i),
                                 scratch().filePath(QStringLiteral("gone/") + name));
        moved.model->appendRow(body);
    }
    return moved;
}

// Runs the resolver without a user: the dialog callback returns the given answer at once and the
// folder callback names the folder holding the files. The removal benchmark passes 3, the search
// benchmark 2.
void resolveMoved(benchmark::State &state, int answer, const QString &operation)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MovedSprites moved = movedSprites(count);
        MissingSpriteResolver::Choosers choosers;
        choosers.runDialog = [answer](GListDialog &) { return answer; };
        const QString folder = moved.folder;
        choosers.chooseFolder = [folder](QWidget *, const QString &, const QString &) { return folder; };
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        MissingSpriteResolver resolver(nullptr, choosers);
        resolver.run(moved.model.get());
        const double took = seconds(timer);
        // One change per body is expected; fewer would mean the time covers less work than it is
        // divided by.
        if (resolver.changes().size() != count) {
            state.SkipWithError("not every missing sprite was dealt with");
            return;
        }
        state.SetIterationTime(took);
        record(state, operation, count, took);
    }
}

void BM_RemoveMissingSprites(benchmark::State &state)
{
    resolveMoved(state, 3, QStringLiteral("remove_missing"));
}
BENCHMARK(BM_RemoveMissingSprites)->Arg(2000)->Arg(8000)->Arg(32000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchMissingSprites(benchmark::State &state)
{
    resolveMoved(state, 2, QStringLiteral("search_missing"));
}
BENCHMARK(BM_SearchMissingSprites)->Arg(2000)->Arg(8000)->Arg(32000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One window per project size, kept for the operations on an open project; closed before the
// application object goes.
QMap<int, std::shared_ptr<MainWindow>> &openWindows()
{
    // Values are shared_ptr because QMap copies its values when it detaches, which a unique_ptr
    // does not allow.
    static QMap<int, std::shared_ptr<MainWindow>> windows;
    return windows;
}

// Holds one window at a time: asking for another size closes the current one, empties the sprite
// cache and opens the new project. The returned pointer is therefore good only until the next call
// with a different size.
MainWindow *openProject(int bodies)
{
    QMap<int, std::shared_ptr<MainWindow>> &windows = openWindows();
    if (!windows.contains(bodies)) {
        windows.clear();
        SpriteImageCache::instance().clear();
        windows.insert(bodies, std::shared_ptr<MainWindow>(openWindow(project(bodies)).release()));
    }
    return windows.value(bodies).get();
}

QListView *bodyListView(MainWindow *window)
{
    return window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
}

// A click on another body in the body list until the editor shows it, among that many distinct
// sprites loaded: the cost of a click is the cost of one body.
void BM_ChooseBody(benchmark::State &state)
{
    MainWindow *window = openProject(int(state.range(0)));
    QListView *list = bodyListView(window);
    int row = 0;
    double total = 0;
    for (auto _ : state) {
        // Rows go 1, 0, 1, 0, so each click after the first lands on a different body from the one
        // before and the editor has something to change.
        row = 1 - row;
        const QModelIndex index = list->model()->index(row, 0);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
        // The click is delivered synchronously, so the window's choice can be read right away; the
        // editor may catch up later, which the wait covers.
        Element *chosen = window->currentElement();
        if (!chosen || !runUntil([&] { return window->shapeEditor()->element() == chosen; })) {
            state.SkipWithError("the click chose no body");
            return;
        }
        const double took = seconds(timer);
        state.SetIterationTime(took);
        total += took;
    }
    // Bypasses record, as the mean over all clicks is wanted and must not be divided by the
    // project size. A total of 0.8 s over 40 clicks is 20 ms, and growth near 1.0 here means that
    // a click costs the same in a large project.
    figures()[QStringLiteral("choose_body")][int(state.range(0))] = total / double(state.iterations());
    state.counters["choose_body_ms"] = total / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_ChooseBody)->Arg(500)->Arg(2000)->Arg(8000)->Arg(16000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Typing into the body list's filter and clearing it again.
void BM_Filter(benchmark::State &state)
{
    const int count = int(state.range(0));
    MainWindow *window = openProject(count);
    auto *filter = window->bodyList()->findChild<QLineEdit *>(QStringLiteral("filterLineEdit"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No events run between setting and clearing the text, so work that is merely queued by
        // the first change is met only in the wait after both.
        filter->setText(QStringLiteral("sprite 1"));
        filter->clear();
        runUntil([] { return true; });
        const double took = seconds(timer);
        state.SetIterationTime(took);
        record(state, QStringLiteral("filter"), count, took);
    }
}
BENCHMARK(BM_Filter)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Saving the open project.
void BM_Save(benchmark::State &state)
{
    const int count = int(state.range(0));
    MainWindow *window = openProject(count);
    // All sizes and iterations save to this one path, so every save but the first replaces an
    // existing file.
    const QString path = scratch().filePath(QStringLiteral("saved.okr"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ProjectFileWriter().write(path, window->model())) {
            state.SkipWithError("save failed");
            return;
        }
        const double took = seconds(timer);
        state.SetIterationTime(took);
        record(state, QStringLiteral("save"), count, took);
    }
}
BENCHMARK(BM_Save)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening a project in a new window until it is shown, its sprites decoded afresh.
void BM_Open(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Writes the project if it is not there yet, before any timer starts.
    const QString path = project(count);
    for (auto _ : state) {
        state.PauseTiming();
        SpriteImageCache::instance().clear();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MainWindow> window = openWindow(path);
        // Covers loading, showing and settling, since openWindow returns only after all three. The
        // checks follow so they add nothing.
        const double took = seconds(timer);
        if (!window || window->model()->rowCount() != count) {
            state.SkipWithError("the project did not open");
            return;
        }
        state.SetIterationTime(took);
        record(state, QStringLiteral("open"), count, took);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The command line's publish of a project file, as a build script runs it.
void BM_Process(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString path = project(count);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gives the child process a configuration folder of its own, so the user's settings neither
    // affect the figure nor get changed.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch().filePath(QStringLiteral("process-home")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        // Start-up is part of the time and is spread over the sprites. If it took 100 ms and each
        // sprite 0.1 ms, 500 sprites would cost 0.3 ms each and 2000 would cost 0.15 ms, a growth
        // of 0.5, so figures below 1.0 are normal here.
        process.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--process"), path});
        process.waitForFinished(-1);
        const double took = seconds(timer);
        process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("--process failed");
            return;
        }
        state.SetIterationTime(took);
        record(state, QStringLiteral("process"), count, took);
    }
}
BENCHMARK(BM_Process)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A publish through an exporter that writes one file per body.
void BM_MultiFilePublish(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString exporterFolder = scratch().filePath(QStringLiteral("exporters/multi"));
    QDir().mkpath(exporterFolder);
    QFile definition(exporterFolder + QStringLiteral("/exporter.xml"));
    definition.open(QIODevice::WriteOnly);
    definition.write("<exporter><name>multi-txt</name><displayName>multi-txt</displayName><template>t.txt</template>"
                     "<fileExtension>txt</fileExtension><multiFileMode>true</multiFileMode>"
                     "<yAxisDirection>up</yAxisDirection><physicsEngine>generic</physicsEngine>"
                     "<anchorPoint><enabled>true</enabled><relX>0.5</relX><relY>0.5</relY></anchorPoint>"
                     "<origin><type>anchorpoint</type></origin></exporter>");
    // Closing flushes the buffered text to disk, where Exporter::load reads it; the same holds for
    // the template.
    definition.close();
    QFile templateFile(exporterFolder + QStringLiteral("/t.txt"));
    templateFile.open(QIODevice::WriteOnly);
    // The line "--- name.txt ---" opens the part of the output that goes into the file of that
    // name, followed by the body's name and the points of its polygons.
    templateFile.write("{% for body in bodies %}\n--- {{ body.name }}.txt ---\n{{ body.name }}{% for fixture in "
                       "body.fixtures %}{% for polygon in fixture.polygons %}{% for point in polygon %} {{ point.x "
                       "}},{{ point.y }}{% endfor %}{% endfor %}{% endfor %}\n{% endfor %}\n");
    templateFile.close();
    // Declared ahead of the model, which is handed the bare pointer, so that it is destroyed after
    // it.
    std::unique_ptr<Exporter> exporter = Exporter::load(exporterFolder);
    ElementListModel model;
    model.setExporter(exporter.get());
    for (int b = 0; b < count; ++b) {
        auto *body = new Element(&model);
        body->setNameDirect(QStringLiteral("sprite%1").arg(b));
        // These bodies have no sprite file to take a size from, so it is set by hand, with the
        // anchor at (16, 16), the centre of the star.
        body->setSizeDirect(QSize(32, 32));
        body->setAnchorPointAbs(QPointF(16, 16));
        model.appendRow(body);
        addStar(body, b);
    }
    const QString output = scratch().filePath(QStringLiteral("published%1").arg(count));
    QDir().mkpath(output);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        try {
            publishProject(output, model);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        const double took = seconds(timer);
        state.SetIterationTime(took);
        record(state, QStringLiteral("multi_file_publish"), count, took);
    }
}
BENCHMARK(BM_MultiFilePublish)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Settings of that many keys: written and flushed to the store, then read by a fresh object.
void BM_Settings(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Set before the first GSettings object below is created, and one file per size, so no size
    // finds the keys of another.
    GSettingsBase::setSettingsFile(scratch().filePath(QStringLiteral("settings%1.conf").arg(count)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            GSettings settings;
            for (int i = 0; i < count; ++i)
                settings.setValue(QStringLiteral("scaling/key%1").arg(i), i);
            // Inside the timed part, so settings_write includes bringing the values to the store
            // and not just holding them in memory.
            settings.sync();
        }
        const double written = seconds(timer);
        timer.restart();
        qint64 sum = 0;
        {
            GSettings settings;
            for (int i = 0; i < count; ++i)
                sum += settings.value(QStringLiteral("scaling/key%1").arg(i)).toInt();
        }
        const double read = seconds(timer);
        // The values are 0 to count - 1, so for 500 keys the sum must be 500 * 499 / 2 = 124750. A
        // key that is lost or reads as 0 breaks it, except key 0 itself.
        if (sum != qint64(count) * (count - 1) / 2) {
            state.SkipWithError("settings read back wrong");
            return;
        }
        timer.restart();
        // Drops the scaling keys so the next iteration writes them afresh. The figure
        // settings_flush is the time of this removal; the sync call above counts as writing.
        GSettings().removeAllExcept({QStringLiteral("firstStart")});
        const double flushed = seconds(timer);
        state.SetIterationTime(written + read + flushed);
        record(state, QStringLiteral("settings_write"), count, written);
        record(state, QStringLiteral("settings_read"), count, read);
        record(state, QStringLiteral("settings_flush"), count, flushed);
    }
}
BENCHMARK(BM_Settings)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Prints each cost next to its ratio to the size before: 40 us at 500 and 44 us at 2000 give 1.10,
// while work that is quadratic in the size would give about 4.00 for a fourfold step. A size that
// was skipped has no entry, so the ratio then spans a wider step.
void printGrowth()
{
    std::printf("\n%-20s %8s %14s %8s\n", "operation", "size", "us per item", "growth");
    for (auto op = figures().cbegin(); op != figures().cend(); ++op) {
        // Zero marks that no smaller size has been seen, which prints a dash and avoids dividing
        // by it.
        double previous = 0;
        for (auto size = op->cbegin(); size != op->cend(); ++size) {
            const double perItem = size.value() * 1e6;
            if (previous > 0)
                std::printf("%-20s %8d %14.3f %8.2f\n", qPrintable(op.key()), size.key(), perItem, perItem / previous);
            else
                std::printf("%-20s %8d %14.3f %8s\n", qPrintable(op.key()), size.key(), perItem, "-");
            previous = perItem;
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before. It replaces any value from the environment, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The map is a static that would otherwise be destroyed after main returns, when the
    // application object is already gone, and widgets must not outlive it.
    openWindows().clear();
    printGrowth();
    return 0;
}
