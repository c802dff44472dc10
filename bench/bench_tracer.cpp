#include "benchmarkmain.h"
#include "outlinesimplification.h"
#include "outlinetracer.h"

#include <QImage>
#include <QtMath>
#include <cstdint>

#ifdef OSTREL_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A round blob whose radius wobbles with the angle and whose rim is frayed by noise, so the
// border is long and ragged like a hand-painted sprite's.
QImage raggedBlob(int size, QImage::Format format)
{
    QImage image(size, size, QImage::Format_ARGB32);
    const double centre = size / 2.0;
    const double radius = size * 0.38;
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double dx = x - centre;
            const double dy = y - centre;
            const double angle = qAtan2(dy, dx);
            const double edge = radius * (1.0 + 0.12 * qSin(5 * angle) + 0.05 * qSin(17 * angle))
                                + double(seed >> 24) / 255.0 * 3.0;
            const double distance = qSqrt(dx * dx + dy * dy);
            const int alpha = distance < edge ? 255 : (distance < edge + 2 ? int(seed >> 25) : 0);
            line[x] = qRgba(200, 120, 40, alpha);
        }
    }
    return image.convertToFormat(format);
}

void traceBlob(benchmark::State &state, int mode, QImage::Format format)
{
    const QImage image = raggedBlob(int(state.range(0)), format);
    OutlineTracer tracer;
    qsizetype points = 0;
    for (auto _ : state) {
        tracer.trace(image, 32, mode);
        points = tracer.outline().size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}

void BM_TraceNatural(benchmark::State &state) { traceBlob(state, OutlineTracer::Natural, QImage::Format_ARGB32); }
void BM_TraceStraight(benchmark::State &state) { traceBlob(state, OutlineTracer::Straight, QImage::Format_ARGB32); }
void BM_TraceNaturalPremultiplied(benchmark::State &state)
{
    traceBlob(state, OutlineTracer::Natural, QImage::Format_ARGB32_Premultiplied);
}
void BM_TraceNaturalRgba8888(benchmark::State &state)
{
    traceBlob(state, OutlineTracer::Natural, QImage::Format_RGBA8888);
}

void BM_Simplify(benchmark::State &state)
{
    OutlineTracer tracer;
    tracer.trace(raggedBlob(int(state.range(0)), QImage::Format_ARGB32), 32, OutlineTracer::Natural);
    qsizetype points = 0;
    for (auto _ : state) {
        points = tracer.simplifiedOutline(2.0f).size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["kept"] = double(points);
}

// What the dialog does on every change of a value: trace, then simplify.
void traceAndSimplify(benchmark::State &state, int mode)
{
    const QImage image = raggedBlob(int(state.range(0)), QImage::Format_ARGB32);
    OutlineTracer tracer;
    qsizetype points = 0;
    for (auto _ : state) {
        tracer.trace(image, 32, mode);
        points = tracer.simplifiedOutline(1.0f).size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["kept"] = double(points);
}

void BM_TraceAndSimplify(benchmark::State &state) { traceAndSimplify(state, OutlineTracer::Straight); }
void BM_TraceAndSimplifyNatural(benchmark::State &state) { traceAndSimplify(state, OutlineTracer::Natural); }

#ifdef OSTREL_WITH_OPENCV
// The same job done with the standard contour finder and polygon approximation: the alpha cut at
// the threshold, the outer contours (each point of the border, or only the ends of straight runs,
// as the two trace modes give), and the largest of them approximated under the same tolerance.
// The contour finder walks every outer region, not only the first one; one thread, like the
// tracer.
void contoursAndApproximation(benchmark::State &state, int method)
{
    const QImage image = raggedBlob(int(state.range(0)), QImage::Format_ARGB32);
    const int previousThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat pixels(image.height(), image.width(), CV_8UC4, const_cast<uchar *>(image.constBits()),
                         size_t(image.bytesPerLine()));
    cv::Mat alpha;
    cv::Mat mask;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Point> approximation;
    for (auto _ : state) {
        // Format_ARGB32 keeps its alpha in the fourth byte of each pixel on little-endian machines.
        cv::extractChannel(pixels, alpha, 3);
        cv::threshold(alpha, mask, 32, 255, cv::THRESH_BINARY);
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, method);
        size_t largest = 0;
        for (size_t i = 1; i < contours.size(); ++i) {
            if (contours[i].size() > contours[largest].size())
                largest = i;
        }
        approximation.clear();
        if (!contours.empty())
            cv::approxPolyDP(contours[largest], approximation, 1.0, true);
        benchmark::DoNotOptimize(approximation.data());
    }
    state.counters["kept"] = double(approximation.size());
    cv::setNumThreads(previousThreads);
}

void BM_OpenCvContoursSimple(benchmark::State &state) { contoursAndApproximation(state, cv::CHAIN_APPROX_SIMPLE); }
void BM_OpenCvContoursNone(benchmark::State &state) { contoursAndApproximation(state, cv::CHAIN_APPROX_NONE); }
#endif

} // namespace

BENCHMARK(BM_TraceNatural)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceStraight)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceNaturalPremultiplied)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceNaturalRgba8888)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simplify)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceAndSimplify)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceAndSimplifyNatural)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
#ifdef OSTREL_WITH_OPENCV
// Compare with BM_TraceAndSimplify (Straight) and BM_TraceAndSimplifyNatural respectively.
BENCHMARK(BM_OpenCvContoursSimple)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvContoursNone)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif

OSTREL_BENCHMARK_MAIN()
