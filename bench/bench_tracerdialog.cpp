#include "element.h"
#include "elementlistmodel.h"
#include "tracerdialog.h"

#include "widgetbenchmarkmain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The dialog reads and writes its settings; a run never touches the user's own.
struct IsolatedSettings
{
    IsolatedSettings() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path())); }
    QTemporaryDir home;
};
const IsolatedSettings isolatedSettings;

// A square sprite on a transparent ground, painted antialiased without outlines.
QString writeSprite(const QString &path, int edge, const std::function<void(QPainter &)> &paint)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter);
    painter.end();
    image.save(path);
    return path;
}

// Re-tracing a 1024 x 1024 sprite after one control change, as the dialog does on every change:
// trace, simplify, outline, vertex dots and background.
void retrace(benchmark::State &state, bool threshold)
{
    QTemporaryDir dir;
    const QString path = writeSprite(dir.path() + QStringLiteral("/sprite.png"), 1024, [](QPainter &painter) {
        painter.setBrush(QColor(200, 120, 40));
        painter.drawEllipse(QRectF(80, 120, 860, 700));
        painter.drawRect(QRectF(300, 40, 200, 900));
    });
    ElementListModel model;
    auto *element = new Element(&model, QStringLiteral("sprite"), path);
    model.appendRow(element);
    TracerDialog dialog(element);
    auto *frameMode = dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"));
    frameMode->setCurrentIndex(int(state.range(0)));
    auto *tolerance = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"));
    auto *alpha = dialog.findChild<QSpinBox *>(QStringLiteral("alphaThresholdSpinBox"));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (threshold)
            alpha->setValue(flip ? 100 : 20);
        else
            tolerance->setValue(flip ? 1.5 : 1.0);
    }
    state.counters["vertices"] = double(dialog.polygon().size());
}

void BM_RetraceAfterTolerance(benchmark::State &state) { retrace(state, false); }
void BM_RetraceAfterThreshold(benchmark::State &state) { retrace(state, true); }

// Opening the dialog on a body with a 4096 x 4096 sprite that the editor shows already: building
// it (which traces in the stored frame mode) and its first paint, fitted.
void BM_OpenOnLargeSprite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeSprite(dir.path() + QStringLiteral("/large.png"), 4096, [](QPainter &painter) {
        painter.setBrush(QColor(60, 120, 200));
        painter.drawEllipse(QRectF(300, 500, 3500, 3000));
    });
    ElementListModel model;
    auto *element = new Element(&model, QStringLiteral("large"), path);
    model.appendRow(element);
    // The editor has made the sprite's pixmap when it showed the body.
    element->pixmap();
    double vertices = 0;
    double building = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TracerDialog dialog(element);
        building += double(timer.nsecsElapsed()) / 1e6;
        dialog.show();
        QCoreApplication::processEvents();
        dialog.repaint();
        vertices = double(dialog.polygon().size());
    }
    state.counters["vertices"] = vertices;
    state.counters["build_ms"] = benchmark::Counter(building, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_OpenOnLargeSprite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Argument: frame mode (0 single frame, 1 combined frames).
BENCHMARK(BM_RetraceAfterTolerance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetraceAfterThreshold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

OSTREL_WIDGET_BENCHMARK_MAIN()
