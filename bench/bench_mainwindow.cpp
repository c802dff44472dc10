// The document window as a user meets it: opening a large project, choosing a body in the body
// list, dragging a vertex in the editor view and publishing. Every figure runs until the window
// has painted what the step changed (a drop changes nothing on screen: until its redisplay is done).
#include "applicationresources.h"
#include "editorgraphicsview.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "fixturecircle.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "mainwindow.h"
#include "projectfilewriter.h"
#include "shapeeditor.h"
#include "shapehandle.h"
#include "shapepolygon.h"
#include "spriteimagecache.h"
#include "widgetresources.h"

#include "widgetbenchmarkmain.h"
#include "windowbenchmark.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUndoStack>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

// The window reads and writes settings; a run never touches the user's own.
const IsolatedSettings isolatedSettings;


// Counts the paint events a widget receives, to tell when the window has shown a change.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int count() const { return m_count; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    int m_count = 0;
};

// Runs the event loop until two turns in a row paint nothing more on the widget.
void finishPainting(const PaintCounter &paints)
{
    for (;;) {
        const int seen = paints.count();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (paints.count() == seen)
            return;
    }
}

// Runs the event loop until the widget has painted at least once more and the follow-up work
// (deferred outline updates, queued selections) has painted too. False when nothing painted.
bool settle(const PaintCounter &paints)
{
    const int before = paints.count();
    QElapsedTimer waited;
    waited.start();
    // Waits for events instead of spinning, so that the processor time of the window's thread is
    // what the window does; the timer wakes the wait for the bound.
    QTimer wake;
    wake.start(50);
    while (paints.count() == before) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    finishPainting(paints);
    return true;
}

QString writeSprite(const QString &path, int size, int seed)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((seed * 37) % 360, 200, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(size * 0.1, size * 0.15, size * 0.8, size * 0.7));
    painter.end();
    image.save(path, "PNG");
    return path;
}

// A star of `tips` points: concave, so publishing decomposes it into several pieces.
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

QPolygonF ring(QPointF centre, double radius, int vertices)
{
    QPolygonF polygon;
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2 * M_PI * i / vertices;
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

void addPolygon(Element *body, const QPolygonF &points)
{
    auto *fixture = new FixturePolygon(body);
    fixture->setPoints(points);
    body->addFixture(fixture);
}

void addCircle(Element *body, QPointF centre, double radius)
{
    auto *fixture = new FixtureCircle(body);
    fixture->setCircle(GCircle(centre, radius));
    body->addFixture(fixture);
}

// Rows in the body list ("sprite 1", "sprite 2", ... in natural order).
constexpr int FirstHeavyRow = 0;  // 50 fixtures
constexpr int SecondHeavyRow = 1; // 50 fixtures
constexpr int LargePolygonRow = 2; // one polygon of 2000 vertices on a 1024 x 1024 sprite

// A project file of generated sprites: the first two bodies carry 50 fixtures each (40 polygons
// of 40 vertices, 10 circles), the third one polygon of 2000 vertices, every other body four stars
// and a circle, as a traced sprite sheet would.
QString writeProject(const QString &folder, int bodies, const QString &exporterName, const QString &exportFileName)
{
    QDir().mkpath(folder + QStringLiteral("/sprites"));
    ElementListModel model;
    model.setExporter(ExporterRegistry::findByName(exporterName));
    model.setValueDirect(QStringLiteral("exportFileName"), exportFileName);
    for (int b = 0; b < bodies; ++b) {
        const int size = b == LargePolygonRow ? 1024 : 128;
        const QString sprite = writeSprite(folder + QStringLiteral("/sprites/sprite%1.png").arg(b + 1), size, b);
        auto *body = new Element(&model, QStringLiteral("sprite %1").arg(b + 1), sprite);
        model.appendRow(body);
        if (b == FirstHeavyRow || b == SecondHeavyRow) {
            for (int f = 0; f < 40; ++f)
                addPolygon(body, ring(QPointF(10 + (f % 8) * 15, 10 + (f / 8) * 25), 7, 40));
            for (int f = 0; f < 10; ++f)
                addCircle(body, QPointF(10 + f * 12, 120), 5);
        } else if (b == LargePolygonRow) {
            addPolygon(body, ring(QPointF(512, 512), 400, 2000));
        } else {
            for (int f = 0; f < 4; ++f)
                addPolygon(body, star(QPointF(32 + 64 * (f % 2), 32 + 64 * (f / 2)), 26 + b % 5, 5 + (b + f) % 4, 0.1 * f));
            addCircle(body, QPointF(64, 64), 12);
        }
    }
    const QString path = folder + QStringLiteral("/project.okr");
    if (!ProjectFileWriter().write(path, &model))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The 1000-body project, written once per run.
const QString &largeProject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        prepareWindowProcess();
        return writeProject(dir.path(), 1000, QStringLiteral("box2d-json"), dir.filePath(QStringLiteral("out.json")));
    }();
    return path;
}

QListView *bodyListView(MainWindow *window)
{
    return window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
}

EditorGraphicsView *editorView(MainWindow *window)
{
    return window->shapeEditor()->view();
}

// A window showing a project, painted and idle.
std::unique_ptr<MainWindow> openWindow(const QString &path)
{
    auto window = std::make_unique<MainWindow>();
    if (!window->loadDocument(path))
        return nullptr;
    PaintCounter paints(editorView(window.get())->viewport());
    window->show();
    if (!settle(paints))
        return nullptr;
    return window;
}

void clickRow(MainWindow *window, int row)
{
    QListView *list = bodyListView(window);
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
}

// Kept out of line so that a profiler can be told to look at the click alone.
Q_NEVER_INLINE bool clickRowAndSettle(MainWindow *window, int row, const PaintCounter &paints)
{
    clickRow(window, row);
    return settle(paints);
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Opening the project in a new window: construction, reading (images included), the first
// layout and paint.
void BM_OpenProjectAndShow(benchmark::State &state)
{
    const QString path = largeProject();
    double loadTotal = 0;
    double showTotal = 0;
    double closeTotal = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *window = new MainWindow;
        if (!window->loadDocument(path)) {
            state.SkipWithError("project did not load");
            delete window;
            break;
        }
        loadTotal += milliseconds(timer);
        timer.restart();
        PaintCounter paints(editorView(window)->viewport());
        window->show();
        if (!settle(paints)) {
            state.SkipWithError("window did not paint");
            delete window;
            break;
        }
        showTotal += milliseconds(timer);

        state.PauseTiming();
        timer.restart();
        delete window;
        QCoreApplication::processEvents();
        closeTotal += milliseconds(timer);
        state.ResumeTiming();
    }
    state.counters["load_ms"] = benchmark::Counter(loadTotal, benchmark::Counter::kAvgIterations);
    state.counters["show_ms"] = benchmark::Counter(showTotal, benchmark::Counter::kAvgIterations);
    state.counters["close_ms"] = benchmark::Counter(closeTotal, benchmark::Counter::kAvgIterations);
}

// A click on another body of 50 fixtures in the body list, until the editor has painted it.
void BM_SelectBodyWith50Fixtures(benchmark::State &state)
{
    std::unique_ptr<MainWindow> window = openWindow(largeProject());
    if (!window) {
        state.SkipWithError("window did not open");
        return;
    }
    PaintCounter paints(editorView(window.get())->viewport());
    int row = SecondHeavyRow;
    for (auto _ : state) {
        if (!clickRowAndSettle(window.get(), row, paints)) {
            state.SkipWithError("editor did not paint");
            break;
        }
        state.PauseTiming();
        if (!window->currentElement() || window->currentElement()->fixtures().size() != 50)
            state.SkipWithError("the click chose no body of 50 fixtures");
        row = row == SecondHeavyRow ? FirstHeavyRow : SecondHeavyRow;
        state.ResumeTiming();
    }
}

// Two bodies on 4096 x 4096 sprites, each with one polygon: a sprite sheet's large backgrounds.
struct SpriteBody
{
    QString name;
    QString sprite;
    QPolygonF outline;
};

// A project for the box2d-json exporter with one body per sprite, each outlined by one polygon.
void writeSpriteBodies(const QString &project, const QList<SpriteBody> &bodies)
{
    ElementListModel model;
    model.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    for (const SpriteBody &each : bodies) {
        auto *body = new Element(&model, each.name, each.sprite);
        model.appendRow(body);
        addPolygon(body, each.outline);
    }
    if (!ProjectFileWriter().write(project, &model))
        qFatal("cannot write %s", qPrintable(project));
}

const QString &largeSpriteProject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        prepareWindowProcess();
        QDir().mkpath(dir.filePath(QStringLiteral("sprites")));
        QList<SpriteBody> bodies;
        for (int b = 0; b < 2; ++b) {
            bodies.append({QStringLiteral("large %1").arg(b + 1),
                           writeSprite(dir.filePath(QStringLiteral("sprites/large%1.png").arg(b + 1)), 4096, b),
                           star(QPointF(2048, 2048), 1600, 7, 0.2 * b)});
        }
        const QString project = dir.filePath(QStringLiteral("large.okr"));
        writeSpriteBodies(project, bodies);
        return project;
    }();
    return path;
}

// A click on the other body of two with 4096 x 4096 sprites, until the editor has painted it;
// both bodies have been shown once before the first measured click.
void BM_SelectBodyWithLargeSprite(benchmark::State &state)
{
    std::unique_ptr<MainWindow> window = openWindow(largeSpriteProject());
    if (!window) {
        state.SkipWithError("window did not open");
        return;
    }
    PaintCounter paints(editorView(window.get())->viewport());
    int row = 1;
    for (int visit = 0; visit < 2; ++visit) {
        clickRowAndSettle(window.get(), row, paints);
        row = 1 - row;
    }
    for (auto _ : state) {
        if (!clickRowAndSettle(window.get(), row, paints)) {
            state.SkipWithError("editor did not paint");
            break;
        }
        state.PauseTiming();
        if (!window->currentElement() || window->currentElement()->size() != QSize(4096, 4096))
            state.SkipWithError("the click chose no body with a large sprite");
        row = 1 - row;
        state.ResumeTiming();
    }
}

// A sprite as artists paint them: overlapping soft-edged shapes in many colours under a fine grain,
// in transparent surroundings, so that its file costs what users' sprites cost to decode (a flat
// colour compresses to nearly nothing). Seeded: every run paints the same sprite.
QImage paintedSprite(int size, quint32 seed)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QRandomGenerator random(seed);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 160; ++i) {
            const double radius = size * (0.03 + 0.12 * random.generateDouble());
            const QPointF centre(size * (0.15 + 0.7 * random.generateDouble()),
                                 size * (0.15 + 0.7 * random.generateDouble()));
            QRadialGradient gradient(centre, radius);
            gradient.setColorAt(0, QColor::fromHsv(random.bounded(360), 120 + random.bounded(136), 120 + random.bounded(136)));
            gradient.setColorAt(1, QColor::fromHsv(random.bounded(360), 150, 90, random.bounded(256)));
            painter.setBrush(gradient);
            painter.drawEllipse(centre, radius, radius * (0.5 + random.generateDouble()));
        }
    }
    // The grain varies from one 4 x 4 block to the next, as brush texture does.
    QList<int> grains(size / 4 + 1);
    for (int y = 0; y < size; ++y) {
        if (y % 4 == 0) {
            for (int &grain : grains)
                grain = int(random.bounded(9)) - 4;
        }
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) == 0)
                continue;
            const int grain = grains.at(x / 4);
            line[x] = qRgba(qBound(0, qRed(pixel) + grain, 255), qBound(0, qGreen(pixel) + grain, 255),
                            qBound(0, qBlue(pixel) + grain, 255), qAlpha(pixel));
        }
    }
    return image;
}

struct SpriteProject
{
    QString project;
    QString sprite;
};

// A project of one body on a painted sprite of the given size, with a polygon on it; written once
// per size and run.
const SpriteProject &spriteProject(int size)
{
    static QTemporaryDir dir;
    static QHash<int, SpriteProject> made;
    auto found = made.find(size);
    if (found != made.end())
        return *found;
    prepareWindowProcess();
    SpriteProject written;
    written.sprite = dir.filePath(QStringLiteral("painted%1.png").arg(size));
    if (!paintedSprite(size, 20261216u + uint(size)).save(written.sprite, "PNG"))
        qFatal("cannot write %s", qPrintable(written.sprite));
    written.project = dir.filePath(QStringLiteral("painted%1.okr").arg(size));
    writeSpriteBodies(written.project,
                      {{QStringLiteral("painted"), written.sprite,
                        star(QPointF(size / 2.0, size / 2.0), size * 0.4, 7, 0.3)}});
    return *made.insert(size, written);
}

// The processor time of every thread of the process, in milliseconds: Qt converts and scales large
// images on threads of its own, which a loaded machine does not run beside the main one.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct OpenTimes
{
    double load = -1; // construction and reading, images included
    double show = -1; // from show() until the editor and the body list have painted
    double cpu = -1;  // processor time of all threads for both
    double total() const { return load < 0 || show < 0 ? -1 : load + show; }
};

// Opens the project in a new window as at start-up, with no sprite decoded yet, until the editor
// and the body list have painted it.
OpenTimes openAndShow(const QString &path)
{
    SpriteImageCache::instance().clear();
    OpenTimes times;
    const double cpuBefore = processCpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<MainWindow>();
    if (!window->loadDocument(path))
        return times;
    times.load = milliseconds(timer);
    timer.restart();
    PaintCounter editor(editorView(window.get())->viewport());
    PaintCounter list(bodyListView(window.get())->viewport());
    window->show();
    if (!settle(editor))
        return times;
    while (list.count() == 0) {
        if (timer.elapsed() > 60000)
            return times;
        QCoreApplication::processEvents();
    }
    times.show = milliseconds(timer);
    times.cpu = processCpuMilliseconds() - cpuBefore;
    window.reset();
    QCoreApplication::processEvents();
    return times;
}

// Opening a project of one body on a 4096 x 4096 sprite until the window has painted it (the
// measured time), beside the same project on a 64 x 64 sprite and a plain decode of the large
// sprite's file in each iteration, so that a loaded machine slows all three alike. What the large
// sprite costs beyond the small one, in decodes of its file, is the counter "beyond_64_in_decodes".
void BM_OpenProjectWithLargeSprite(benchmark::State &state)
{
    const SpriteProject &large = spriteProject(4096);
    const SpriteProject &small = spriteProject(64);
    OpenTimes largeTotal{0, 0, 0};
    OpenTimes smallTotal{0, 0, 0};
    double decodeTotal = 0;
    double decodeCpuTotal = 0;
    for (auto _ : state) {
        const OpenTimes smallOpen = openAndShow(small.project);
        const OpenTimes largeOpen = openAndShow(large.project);
        const double cpuBefore = processCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        QImageReader reader(large.sprite);
        const QImage decoded = reader.read();
        const double decode = milliseconds(timer);
        decodeCpuTotal += processCpuMilliseconds() - cpuBefore;
        if (smallOpen.total() < 0 || largeOpen.total() < 0 || decoded.size() != QSize(4096, 4096)) {
            state.SkipWithError("a project did not open or the sprite did not decode");
            break;
        }
        state.SetIterationTime(largeOpen.total() / 1000);
        largeTotal.load += largeOpen.load;
        largeTotal.show += largeOpen.show;
        smallTotal.load += smallOpen.load;
        smallTotal.show += smallOpen.show;
        largeTotal.cpu += largeOpen.cpu;
        smallTotal.cpu += smallOpen.cpu;
        decodeTotal += decode;
    }
    const auto average = [](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["load_4096_ms"] = average(largeTotal.load);
    state.counters["show_4096_ms"] = average(largeTotal.show);
    state.counters["load_64_ms"] = average(smallTotal.load);
    state.counters["show_64_ms"] = average(smallTotal.show);
    state.counters["decode_ms"] = average(decodeTotal);
    state.counters["beyond_64_in_decodes"] =
        decodeTotal > 0 ? (largeTotal.total() - smallTotal.total()) / decodeTotal : 0.0;
    state.counters["cpu_beyond_64_in_decodes"] =
        decodeCpuTotal > 0 ? (largeTotal.cpu - smallTotal.cpu) / decodeCpuTotal : 0.0;
    state.counters["file_MB"] = double(QFileInfo(large.sprite).size()) / (1024 * 1024);
}

void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

struct VertexDrag
{
    std::unique_ptr<MainWindow> window;
    QWidget *viewport = nullptr;
    ShapePolygon *shape = nullptr;
    QPoint start;
    int step = 3;
    QString error;
    // How often the body list has shown a body again, the last step of an edit's redisplay.
    int redisplays = 0;

    VertexDrag()
    {
        window = openWindow(largeProject());
        if (!window) {
            error = QStringLiteral("window did not open");
            return;
        }
        QObject::connect(window->bodyList(), &ElementList::didSelectElement, window.get(), [this] { ++redisplays; });
        PaintCounter paints(editorView(window.get())->viewport());
        clickRow(window.get(), LargePolygonRow);
        settle(paints);
        auto *scene = window->shapeEditor()->scene();
        shape = scene ? qobject_cast<ShapePolygon *>(scene->currentShape()) : nullptr;
        if (!shape || shape->handles().size() != 2000) {
            error = QStringLiteral("no polygon of 2000 vertices in the editor");
            return;
        }
        EditorGraphicsView *view = editorView(window.get());
        viewport = view->viewport();
        // The vertex on the right of the ring, brought into view as a user would scroll to it.
        ShapeHandle *handle = shape->handles().at(0);
        view->centerOn(handle->scenePos());
        settle(paints);
        start = view->mapFromScene(handle->scenePos());
        // Each move crosses at least two whole scene units, so every move changes the vertex.
        step = qMax(3, int(std::ceil(2 * view->zoom())));
    }

    bool press()
    {
        sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QGraphicsItem *grabber = window->shapeEditor()->scene()->mouseGrabberItem();
        return grabber && grabber->data(0).toString() == QStringLiteral("ShapeHandle");
    }
    void move(const QPoint &pos) { sendMouse(viewport, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(const QPoint &pos) { sendMouse(viewport, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
    Q_NEVER_INLINE bool moveAndSettle(const QPoint &pos, const PaintCounter &paints)
    {
        move(pos);
        return settle(paints);
    }
    // The drop leaves the vertex where the drag showed it, so the view has nothing to paint: it is
    // done once its undo step is pushed and the body's queued redisplay has rebuilt the shapes,
    // with whatever that repaints painted. False when the redisplay never came.
    Q_NEVER_INLINE bool releaseAndFinish(const QPoint &pos, const PaintCounter &paints)
    {
        const int before = redisplays;
        release(pos);
        QElapsedTimer waited;
        waited.start();
        while (redisplays == before) {
            if (waited.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents();
        }
        finishPainting(paints);
        return true;
    }
};

// One mouse move of a vertex drag, until the view has painted it.
void BM_DragVertexOf2000PerMove(benchmark::State &state)
{
    VertexDrag drag;
    if (!drag.error.isEmpty()) {
        state.SkipWithError(drag.error.toUtf8().constData());
        return;
    }
    PaintCounter paints(drag.viewport);
    if (!drag.press()) {
        state.SkipWithError("the press caught no vertex");
        return;
    }
    settle(paints);
    // Back and forth along a short line beside the ring.
    int offset = 0;
    int direction = 1;
    QPoint pos = drag.start;
    for (auto _ : state) {
        if (offset == 10 || (offset == 0 && direction < 0))
            direction = -direction;
        offset += direction;
        pos = drag.start + QPoint(offset * drag.step, 0);
        if (!drag.moveAndSettle(pos, paints)) {
            state.SkipWithError("view did not paint the move");
            break;
        }
    }
    drag.release(pos);
    QCoreApplication::processEvents();
    state.counters["zoom"] = editorView(drag.window.get())->zoom();
    state.counters["undo_steps"] = double(drag.window->model()->undoStack()->count());
}

// The release that ends a vertex drag: the undo step and the redisplay of the body.
void BM_DropVertexOf2000(benchmark::State &state)
{
    VertexDrag drag;
    if (!drag.error.isEmpty()) {
        state.SkipWithError(drag.error.toUtf8().constData());
        return;
    }
    PaintCounter paints(drag.viewport);
    int offset = 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (!drag.press()) {
            state.SkipWithError("the press caught no vertex");
            break;
        }
        const QPoint pos = drag.start + QPoint(offset * drag.step, 0);
        drag.move(pos);
        settle(paints);
        const int steps = drag.window->model()->undoStack()->count();
        state.ResumeTiming();
        if (!drag.releaseAndFinish(pos, paints)) {
            state.SkipWithError("the drop was not redisplayed");
            break;
        }
        state.PauseTiming();
        if (drag.window->model()->undoStack()->count() != steps + 1) {
            state.SkipWithError("the drop made no undo step");
            break;
        }
        // The vertex now rests where the next press finds it.
        drag.start = pos;
        offset = -offset;
        state.ResumeTiming();
    }
    state.counters["undo_steps"] = double(drag.window->model()->undoStack()->count());
}

// "Publish" with the stored export file name, until the status bar has shown the result.
void BM_PublishFromWindow(benchmark::State &state, const QString &exporterName, const QString &exportName)
{
    prepareWindowProcess();
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(exportName);
    // A folder exporter publishes only into a folder that exists.
    if (ExporterRegistry::findByName(exporterName)->multiFileMode())
        QDir().mkpath(exportPath);
    const QString project = writeProject(dir.path(), 500, exporterName, exportPath);
    std::unique_ptr<MainWindow> window = openWindow(project);
    if (!window || !window->currentExporter() || window->currentExporter()->name() != exporterName) {
        state.SkipWithError("window did not open the project with its exporter");
        return;
    }
    PaintCounter paints(window->statusBar());
    for (auto _ : state) {
        window->publishAction()->trigger();
        if (!settle(paints)) {
            state.SkipWithError("status bar did not paint");
            break;
        }
        state.PauseTiming();
        if (!window->statusBar()->currentMessage().startsWith(QStringLiteral("Data written to ")))
            state.SkipWithError("publishing did not report success");
        window->statusBar()->clearMessage();
        settle(paints);
        state.ResumeTiming();
    }
    qint64 bytes = 0;
    const QFileInfo output(exportPath);
    if (output.isDir()) {
        int files = 0;
        QDirIterator it(exportPath, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            bytes += it.nextFileInfo().size();
            ++files;
        }
        state.counters["files"] = double(files);
    } else {
        bytes = output.size();
        state.counters["files"] = 1;
    }
    state.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK(BM_OpenProjectAndShow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectBodyWith50Fixtures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectBodyWithLargeSprite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OpenProjectWithLargeSprite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DragVertexOf2000PerMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DropVertexOf2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PublishFromWindow, box2d, QStringLiteral("box2d-json"), QStringLiteral("out.json"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PublishFromWindow, chipmunk, QStringLiteral("chipmunk-json"), QStringLiteral("out"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

OSTREL_WIDGET_BENCHMARK_MAIN()
