#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "fixturepolygon.h"
#include "heapsettings.h"
#include "publisher.h"
#include "templatedata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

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

} // namespace

int main(int argc, char **argv)
{
    HeapSettings::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
