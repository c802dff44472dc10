/*
 * Measures what dragging one item costs in the fixture editor when the sprite is large, once for
 * the anchor point and once for a polygon vertex. An Editor builds the whole setup, from a
 * temporary exporter definition and sprite image to a shown, fitted view, before the timed loop
 * starts. Each iteration then sends one press, a run of moves and a release to the scene, starting
 * from the item's current position. The direction flag lives in the benchmark function and is
 * flipped by each drag, so the item goes back and forth.
 */
#include "anchorpoint.h"
#include "editorgraphicsview.h"
#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "shapehandle.h"
#include "shapepolygon.h"

#include "scenemouse.h"
#include "widgetbenchmarkmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtMath>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int MovesPerDrag = 50;

// A body over a square sprite of the given edge with a 200-vertex polygon, shown fitted in an
// editor view with an exporter that uses anchor points; one vertex handle is selected.
struct Editor
{
    explicit Editor(int edge)
    {
        const QString folder = dir.path() + QStringLiteral("/exporter");
        QDir().mkpath(folder);
        QFile definition(folder + QStringLiteral("/exporter.xml"));
        definition.open(QIODevice::WriteOnly);
        definition.write("<exporter><name>bench</name><displayName>bench</displayName><template>t.txt</template>"
                         "<fileExtension>txt</fileExtension><yAxisDirection>up</yAxisDirection>"
                         "<anchorPoint><enabled>true</enabled><relX>0.5</relX><relY>0.5</relY></anchorPoint>"
                         "<origin><type>anchorpoint</type></origin><physicsEngine>generic</physicsEngine>"
                         "</exporter>");
        // Closing writes out the buffered text, so it has to come before the exporter is loaded
        // from this folder.
        definition.close();
        exporter = Exporter::load(folder);

        const QString path = dir.path() + QStringLiteral("/sprite.png");
        QImage image(edge, edge, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setBrush(QColor(40, 160, 60));
        painter.drawEllipse(QRectF(edge * 0.1, edge * 0.1, edge * 0.8, edge * 0.8));
        // Painting must have ended before the image is saved.
        painter.end();
        image.save(path);
        model.setExporter(exporter.get());
        element = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(element);
        QPolygonF ring;
        for (int i = 0; i < 200; ++i) {
            const double angle = 2 * M_PI * i / 200;
            // The ring follows the edge of the painted ellipse: with edge 1024, point 0 is (921.6,
            // 512) and point 50 is (512, 921.6).
            ring << QPointF(edge * (0.5 + 0.4 * qCos(angle)), edge * (0.5 + 0.4 * qSin(angle)));
        }
        auto *fixture = new FixturePolygon(element);
        fixture->setPoints(ring);
        element->addFixture(fixture);
        element->setAnchorPointAbs(QPointF(edge / 2.0, edge / 2.0));

        scene = std::make_unique<FixtureEditorScene>(exporter.get(), element);
        scene->selectFirstFixture();
        view.setFlipY(true);
        view.resize(1000, 700);
        view.setScene(scene.get());
        view.show();
        view.fitInView();
        QCoreApplication::processEvents();
        polygon = qobject_cast<ShapePolygon *>(scene->currentShape());
        polygon->handles().at(0)->setSelected(true);
        QCoreApplication::processEvents();
    }

    // One drag of MovesPerDrag moves, each followed by the outline flush and the repaint of the
    // view, as the event loop runs them before the next move.
    void drag(const QPointF &start, bool &outward)
    {
        // A few pixels on screen per move, in scene units at the fitted zoom.
        const double step = (outward ? 3.0 : -3.0) / view.zoom();
        // Flipped after the step is computed, so the next drag runs the other way. At 3 pixels a
        // move, 50 moves ask for 150 pixels across and 75 down, and the next drag asks for the
        // same way back.
        outward = !outward;
        sendMouse(*scene, QEvent::GraphicsSceneMousePress, start, start, Qt::LeftButton, Qt::LeftButton);
        QPointF pos = start;
        for (int move = 0; move < MovesPerDrag; ++move) {
            pos += QPointF(step, step * 0.5);
            sendMouse(*scene, QEvent::GraphicsSceneMouseMove, pos, start, Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
            view.viewport()->repaint();
        }
        sendMouse(*scene, QEvent::GraphicsSceneMouseRelease, pos, start, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order: the view goes before the scene it shows, the scene
    // before the model and the exporter it was given, and the folder with the files last.
    QTemporaryDir dir;
    std::unique_ptr<Exporter> exporter;
    ElementListModel model;
    Element *element = nullptr;
    std::unique_ptr<FixtureEditorScene> scene;
    EditorGraphicsView view;
    ShapePolygon *polygon = nullptr;
};

void perMove(benchmark::State &state)
{
    state.counters["moves"] = MovesPerDrag;
    // The inverted rate divides the measured time by moves times iterations: an iteration of 100
    // ms gives 100 / 50 = 2 ms per move.
    state.counters["time_per_move"] =
        benchmark::Counter(MovesPerDrag, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AnchorDrag(benchmark::State &state)
{
    Editor editor(int(state.range(0)));
    bool outward = true;
    for (auto _ : state)
        editor.drag(editor.scene->anchorItem()->pos(), outward);
    perMove(state);
}

void BM_VertexDrag(benchmark::State &state)
{
    Editor editor(int(state.range(0)));
    bool outward = true;
    // The position is read anew for each drag, because the previous one has moved the handle.
    for (auto _ : state)
        editor.drag(editor.polygon->handles().at(0)->pos(), outward);
    perMove(state);
}

} // namespace

BENCHMARK(BM_AnchorDrag)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexDrag)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

OSTREL_WIDGET_BENCHMARK_MAIN()
