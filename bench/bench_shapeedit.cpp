/*
 * Times the dragging of one polygon vertex in the fixture editor scene by sending it mouse events.
 * The model, element, fixture and scene are built on one another in that order, outside the timed
 * loop. Each iteration then sends a press, the moves and a release, and turns the direction for
 * the next.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "shapehandle.h"
#include "shapepolygon.h"

#include "scenemouse.h"
#include "widgetbenchmarkmain.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QtMath>
#include <benchmark/benchmark.h>

namespace {

// One vertex of a 2000-vertex polygon dragged through 100 mouse moves, each followed by the
// outline flush a real event loop would run before painting, then released (one commit).
void BM_DragVertexOf2000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/sprite.png");
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::green);
    image.save(path);
    ElementListModel model;
    auto *element = new Element(&model, QStringLiteral("sprite"), path);
    model.appendRow(element);
    const int count = int(state.range(0));
    QPolygonF ring;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        // A radius of 400 around 512 keeps the ring between 112 and 912, inside the 1024 pixel
        // image.
        ring << QPointF(512 + 400 * qCos(angle), 512 + 400 * qSin(angle));
    }
    auto *fixture = new FixturePolygon(element);
    fixture->setPoints(ring);
    element->addFixture(fixture);
    FixtureEditorScene scene(nullptr, element);
    scene.selectFirstFixture();
    QCoreApplication::processEvents();
    auto *shape = qobject_cast<ShapePolygon *>(scene.currentShape());

    bool outward = true;
    for (auto _ : state) {
        const QPointF start = shape->handles().at(0)->pos();
        // One drag adds up to 70 across and 30 down, the next to the reverse, so the vertex does
        // not wander off over many iterations.
        const QPointF step(outward ? 0.7 : -0.7, 0.3 * (outward ? 1 : -1));
        sendMouse(scene, QEvent::GraphicsSceneMousePress, start, start, Qt::LeftButton, Qt::LeftButton);
        QPointF pos = start;
        for (int move = 0; move < 100; ++move) {
            pos += step;
            // A move is caused by no button, but the left one is still reported as held.
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, pos, start, Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, pos, start, Qt::LeftButton, Qt::NoButton);
        outward = !outward;
    }
    state.counters["moves"] = 100;
    // The flags give total time divided by 100 moves per iteration: an iteration of 50 ms shows as
    // 0.5 ms.
    state.counters["time_per_move"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["undo_steps"] = double(model.undoStack()->count());
}

} // namespace

BENCHMARK(BM_DragVertexOf2000)->Arg(2000)->Unit(benchmark::kMillisecond);

OSTREL_WIDGET_BENCHMARK_MAIN()
