// Reading and writing a project of 1000 bodies, each with 5 polygons of 50 vertices.
#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "fixturepolygon.h"
#include "heapsettings.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The exporter is a static, so it is registered once and both benchmarks' models share it; the
// model itself is built anew on each call and handed to the caller.
std::unique_ptr<ElementListModel> makeProject()
{
    // A definition without a name answers the empty exporter name the project stores.
    static Exporter *exporter = ExporterRegistry::instance().insert(QString(), new Exporter()).value();
    auto model = std::make_unique<ElementListModel>();
    model->setExporter(exporter);
    for (int b = 0; b < 1000; ++b) {
        auto *body = new Element(model.get());
        body->setValueDirect("name", QString("body %1").arg(b));
        // No sprite is written at these paths, so the bodies carry the path strings and get their
        // size explicitly below.
        body->setValueDirect("imageFileNames", QStringList({QString("/nowhere/sprite%1.png").arg(b)}));
        body->setValueDirect("currentImageName", QString("/nowhere/sprite%1.png").arg(b));
        body->setValueDirect("size", QSize(64, 64));
        body->setValueDirect("anchorPointAbs", QPointF(32, 32));
        for (int f = 0; f < 5; ++f) {
            auto *polygon = new FixturePolygon(body);
            QPolygonF points;
            // Fifty steps of 0.1256 rad make 6.28, just short of a full turn. The last vertex lies
            // at 49 * 0.1256 = 6.154 rad, so it does not coincide with the first, and x and y stay
            // between 2 and 62, inside the 64 by 64 body.
            for (int v = 0; v < 50; ++v)
                points << QPointF(32 + 30 * std::cos(v * 0.1256), 32 + 30 * std::sin(v * 0.1256));
            polygon->setPoints(points);
            polygon->setValueDirect("density", 1.0f);
            body->addFixture(polygon);
        }
        model->appendRow(body);
    }
    return model;
}

QTemporaryDir &folder()
{
    // Created on the first call and shared by both benchmarks; the folder is removed when statics
    // are destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

void writeProject(benchmark::State &state)
{
    auto model = makeProject();
    const QString path = folder().filePath("bench.okr");
    for (auto _ : state) {
        ProjectFileWriter writer;
        benchmark::DoNotOptimize(writer.write(path, model.get()));
    }
}

void readProject(benchmark::State &state)
{
    auto model = makeProject();
    const QString path = folder().filePath("read.okr");
    // Written once before the timed loop, so the measurement covers loading alone.
    ProjectFileWriter().write(path, model.get());
    for (auto _ : state) {
        ProjectFileReader reader;
        // The result goes out of scope at the end of each pass, so releasing it counts in the
        // time.
        auto read = reader.load(path);
        benchmark::DoNotOptimize(read.get());
    }
}

} // namespace

BENCHMARK(writeProject)->Unit(benchmark::kMillisecond);
BENCHMARK(readProject)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    // Must be set before the application object is constructed, because that is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
