// Drawing a 6000 x 4000 photo scaled into a 1500 x 1000 bitmap: through kx::BitmapContext (y-up space,
// upright image, high interpolation) and through a bare QPainter on the same pixel format with smooth
// scaling. Goal: the context costs at most 1.1 times the bare painter (printed at the end, from the last run
// of each).
#include "platform/gfx/bitmap_context.h"
#include "bench_goals.h"
#include "synthetic_photo.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

const kx::Image& photo() {
    static const kx::Image image(syntheticPhoto(6000, 4000));
    return image;
}

// The time of one drawing in the last run of each benchmark, in ms.
double contextMs = 0;

void BM_BitmapContextDrawImage(benchmark::State& state) {
    const kx::Image& image = photo();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        kx::BitmapContext ctx(1500, 1000);
        ctx.drawImage(kx::Rect(0, 0, 1500, 1000), image);
        benchmark::DoNotOptimize(ctx.constData());
    }
    contextMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
}

void BM_BareQPainterDrawImage(benchmark::State& state) {
    const QImage& source = photo().qimage();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QImage target(1500, 1000, QImage::Format_RGBA8888_Premultiplied);
        target.fill(0);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(0, 0, 1500, 1000), source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    const double bareMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    kxbench::recordFinalFigure("BM_BareQPainterDrawImage", "bare painter (reference)", bareMs, "ms");
    if (contextMs > 0 && bareMs > 0)
        kxbench::recordFinalFigure("BM_BitmapContextDrawImage", "context over bare painter", contextMs / bareMs, "x",
                                   kxbench::Goal::AtMost, 1.1);
}

BENCHMARK(BM_BitmapContextDrawImage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareQPainterDrawImage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
