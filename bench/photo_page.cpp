// A page of 50 photo shapes shown at 1600 x 1200: sources of 3000 x 2000 and 4000 x 3000 pixels, with masks,
// single-image frames (grey mask or margins), expandable frames, colour filters, borders with rounded
// corners and drop shadows mixed. Measured:
// - BM_BuildPage: making the page's 50 photos with a cold image cache (thumbnails and render images);
// - BM_FirstRender: the first full render of a freshly built page (every content layer painted);
// - BM_FullRecomposite: a full render once every content layer is painted (compositing alone);
// - BM_MoveOnly: the move without the repaint (model, undo step, layer frame);
// - BM_RepaintAfterMove: one shape moved by a few points, then the area the move reported repainted into the
//   view's backing image, as the canvas view does. The goal is 4 ms or less on one core (the main thread's
//   processor time), printed beside the figure at the end.
// - BM_RepaintAfterMoveWithOverlay: the same in the canvas view's full tree: the page layer beside the
//   selection overlay in a root layer, the moved shape selected (its handles painted by the overlay in the
//   repainted area) and reflections and contact shadows under a third of the shapes, the moved one included.
//   Same goal.
#include "page_layers/auxiliary_layer.h"
#include "page_layers/canvas_layer.h"
#include "page_layers/graph_layer.h"
#include "page_layers/shape_layer.h"
#include "images/photo_filter.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_host.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/layer_transaction.h"
#include "bench_goals.h"
#include "photo_page_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using kxbench::buildPage;
using kxbench::Page;
using kxbench::resources;

// Records what the layer tree reports as needing a repaint.
class DirtyArea : public kx::LayerHost {
public:
    void layerNeedsRepaint(const kx::Rect& rect) override { area = area.isNull() ? rect : area.united(rect); }
    kx::Rect area = kx::Rect::null();
};

void BM_BuildPage(benchmark::State& state) {
    resources();
    for (auto _ : state) {
        Page page = buildPage();
        benchmark::DoNotOptimize(page.shapes.data());
        state.PauseTiming();
        page = Page();  // the cache entries go with the photos: every build starts cold
        state.ResumeTiming();
    }
}

void BM_FirstRender(benchmark::State& state) {
    resources();
    for (auto _ : state) {
        state.PauseTiming();
        Page page = buildPage();
        state.ResumeTiming();
        kx::Image image = kx::renderLayerTree(*page.layer);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        page = Page();
        state.ResumeTiming();
    }
}

// A full render of a page whose content layers are all displayed already: compositing alone.
void BM_FullRecomposite(benchmark::State& state) {
    resources();
    Page page = buildPage();
    kx::renderLayerTree(*page.layer);
    for (auto _ : state) {
        kx::Image image = kx::renderLayerTree(*page.layer);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The move alone: the model change, its undo step, the layer's new frame and the reported area.
void BM_MoveOnly(benchmark::State& state) {
    resources();
    Page page = buildPage();
    kx::renderLayerTree(*page.layer);
    DirtyArea dirty;
    page.layer->setHost(&dirty);
    KXShape& moved = *page.shapes[22];
    const kx::Rect home = moved.relativeRect();
    int step = 0;
    for (auto _ : state) {
        const double dx = (step++ % 2 == 0 ? 6 : 0) / 1600.0;
        moved.setRelativeRect({home.origin.x + dx, home.origin.y + dx, home.size.width, home.size.height});
    }
    page.layer->setHost(nullptr);
}

// The processor time of the calling thread, in ms: the repaint's goal is on one core.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_RepaintAfterMove(benchmark::State& state) {
    resources();
    Page page = buildPage();
    DirtyArea dirty;
    page.layer->setHost(&dirty);
    // The view's backing image, painted whole once.
    kx::BitmapContext view(1600, 1200);
    page.layer->renderInContext(view);
    KXShape& moved = *page.shapes[22];
    const kx::Rect home = moved.relativeRect();
    double area = 0;
    int step = 0;
    const double cpuBefore = threadCpuMs();
    for (auto _ : state) {
        dirty.area = kx::Rect::null();
        const double dx = (step++ % 2 == 0 ? 6 : 0) / 1600.0;
        moved.setRelativeRect({home.origin.x + dx, home.origin.y + dx, home.size.width, home.size.height});
        const kx::Rect rect = dirty.area.intersected({0, 0, 1600, 1200}).integral();
        area += rect.size.width * rect.size.height;
        view.saveGState();
        view.clipToRect(rect);
        view.clearRect(rect);
        page.layer->renderInContext(view);
        view.restoreGState();
    }
    const double n = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["dirty_px"] = area / n;
    kxbench::recordFinalFigure("BM_RepaintAfterMove", "repaint after a move (one core)", (threadCpuMs() - cpuBefore) / n, "ms",
                               kxbench::Goal::AtMost, 4);
    page.layer->setHost(nullptr);
}

void BM_RepaintAfterMoveWithOverlay(benchmark::State& state) {
    resources();
    Page page = buildPage();
    KXShape& moved = *page.shapes[22];
    // Argument 1: companions under a third of the shapes and under the moved one.
    if (state.range(0) == 1) {
        for (std::size_t i = 0; i < page.shapes.size(); i += 3) {
            page.shapes[i]->setReflectionEnabled(true);
            page.shapes[i]->setContactShadowEnabled(true);
        }
        moved.setReflectionEnabled(true);
        moved.setContactShadowEnabled(true);
    }
    moved.setSelected(true);
    // The canvas view's tree: the page layer and, above it, the overlay, in one root.
    auto root = std::make_shared<kx::Layer>();
    root->setFrame({0, 0, 1600, 1200});
    auto overlay = std::make_shared<KXAuxiliaryLayer>();
    root->addSublayer(page.layer);
    root->addSublayer(overlay);
    overlay->setFrame({0, 0, 1600, 1200});
    page.layer->setAuxiliaryLayer(overlay.get());
    overlay->setCanvasLayer(page.layer.get());
    DirtyArea dirty;
    root->setHost(&dirty);
    kx::BitmapContext view(1600, 1200);
    const auto paint = [&](const kx::Rect& rect) {
        view.saveGState();
        view.clipToRect(rect);
        view.clearRect(rect);
        root->renderInContext(view);
        overlay->paint(view);  // the overlay lies at the root's origin
        view.restoreGState();
    };
    paint({0, 0, 1600, 1200});
    const kx::Rect home = moved.relativeRect();
    double area = 0;
    int step = 0;
    const double cpuBefore = threadCpuMs();
    for (auto _ : state) {
        dirty.area = kx::Rect::null();
        const double dx = (step++ % 2 == 0 ? 6 : 0) / 1600.0;
        moved.setRelativeRect({home.origin.x + dx, home.origin.y + dx, home.size.width, home.size.height});
        const kx::Rect rect = dirty.area.intersected({0, 0, 1600, 1200}).integral();
        area += rect.size.width * rect.size.height;
        paint(rect);
    }
    const double n = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["dirty_px"] = area / n;
    kxbench::recordFinalFigure("BM_RepaintAfterMoveWithOverlay/" + std::to_string(state.range(0)), "repaint after a move (one core)", (threadCpuMs() - cpuBefore) / n, "ms",
                               kxbench::Goal::AtMost, 4);
    root->setHost(nullptr);
    page.layer->setAuxiliaryLayer(nullptr);
}

}  // namespace

BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullRecomposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterMoveWithOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerModelClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
