/*
 * Times how long the fixture editor's scene takes to rebuild the shapes of a heavy body, once
 * alone and once with the events that the rebuild leaves pending. Each benchmark makes its own
 * body and scene, then selects a fixture and drains the event loop before timing, so that setup is
 * not counted.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"

#include "widgetbenchmarkmain.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtMath>
#include <benchmark/benchmark.h>

namespace {

// A body of 50 polygon fixtures of 100 vertices each over a 1024 x 1024 sprite.
struct Body
{
    Body()
    {
        const QString path = dir.path() + QStringLiteral("/sprite.png");
        QImage image(1024, 1024, QImage::Format_ARGB32);
        image.fill(Qt::green);
        image.save(path);
        element = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(element);
        for (int f = 0; f < 50; ++f) {
            QPolygonF ring;
            // Ten columns 90 apart, five rows 180 apart: fixture 23 is centred at (370, 460), the
            // last at (910, 820). With radius 40 the rings stay apart and inside the sprite.
            const QPointF centre(100 + (f % 10) * 90, 100 + (f / 10) * 180);
            for (int i = 0; i < 100; ++i) {
                const double angle = 2 * M_PI * i / 100;
                ring << centre + QPointF(40 * qCos(angle), 40 * qSin(angle));
            }
            auto *fixture = new FixturePolygon(element);
            fixture->setPoints(ring);
            element->addFixture(fixture);
        }
    }

    // Declared before the model, so the sprite's folder is removed only after the model is gone.
    QTemporaryDir dir;
    ElementListModel model;
    Element *element = nullptr;
};

void BM_RebuildShapes(benchmark::State &state)
{
    Body body;
    FixtureEditorScene scene(nullptr, body.element);
    scene.selectFirstFixture();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The event loop does not run between iterations, so work queued for its next turn stays
        // untimed.
        scene.rebuildShapes();
        benchmark::DoNotOptimize(scene.shapes().size());
    }
    QCoreApplication::processEvents();
    state.counters["shapes"] = double(scene.shapes().size());
}

// The rebuild together with the outline flush that follows it in the next turn of the loop.
void BM_RebuildShapesAndFlush(benchmark::State &state)
{
    Body body;
    FixtureEditorScene scene(nullptr, body.element);
    scene.selectFirstFixture();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        scene.rebuildShapes();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_RebuildShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildShapesAndFlush)->Unit(benchmark::kMillisecond);

OSTREL_WIDGET_BENCHMARK_MAIN()
