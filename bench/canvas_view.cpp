// Moving one photo on a page of 50 photo shapes, repainted through the real canvas view at 1600 x 1200: the
// view shows the page at "fit page" in a scroll area on the offscreen platform; each iteration moves one
// shape by a few points and lets the event loop paint what the layer tree reported, as the running
// application does. The goal is 4 ms or less. The page is the one of bench_photo_page (sources of
// 3000 x 2000 and 4000 x 3000 pixels, masks, frames, filters, borders and shadows).
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "document/project.h"
#include "document/version_info.h"
#include "page_layers/shape_layer.h"
#include "images/image_cache.h"
#include "images/image_effect_manager.h"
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
#include "platform/gfx/pixel_memory.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "bench_goals.h"
#include "photo_page_fixture.h"
#include "synthetic_photo.h"
#include "support/photo_decodes.h"
#include "view_events.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kxbench::buildPage;
using kxbench::Page;
using kxbench::resources;

void BM_ViewRepaintAfterMove(benchmark::State& state) {
    resources();
    Page page = buildPage();
    kxtest::ViewRig rig({1600, 1200});
    KXPreview* view = rig.view;
    view->switchToCanvasLayer(page.layer);
    QApplication::processEvents();  // the first full paint
    if (view->size() != QSize(1600, 1200) || page.layer->frame().size.width != 1600)
        state.SkipWithError("the page is not shown at 1600 x 1200");
    KXShape& moved = *page.shapes[22];
    const kx::Rect home = moved.relativeRect();
    int step = 0;
    view->resetPaintedPixelCount();
    for (auto _ : state) {
        const double dx = (step++ % 2 == 0 ? 6 : 0) / 1600.0;
        moved.setRelativeRect({home.origin.x + dx, home.origin.y + dx, home.size.width, home.size.height});
        QApplication::processEvents();
    }
    state.counters["painted_px"] =
        double(view->paintedPixelCount()) / double(std::max<std::int64_t>(1, state.iterations()));
}

// Zooming a 2560 x 1440 pixel page from "fit page" to 400 % in a 1600 x 1200 view, and the paint that
// follows: at 400 % the view is 10240 x 5760 points, all of it workspace texture and page that the layers must
// be ready to show. Cold: each iteration takes a fresh page and view (made, shown and painted once at "fit
// page" outside the timing), so nothing prepared by an earlier zoom is reused.
void BM_ViewZoomToFourHundredPercent(benchmark::State& state) {
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    const KXSize size(2560, 1440, KXSizeUnitPixel, 72);
    for (auto _ : state) {
        auto layer = KXCanvasLayer::create();
        layer->canvas()->setPageSize(&size);
        layer->canvas()->background()->setColor1(kx::Color::srgb(0.9, 0.8, 0.7, 1));
        auto rig = std::make_unique<kxtest::ViewRig>(QSize(1600, 1200));
        rig->view->switchToCanvasLayer(layer);
        QApplication::processEvents();
        const auto begin = std::chrono::steady_clock::now();
        rig->choose(KXZoomEntryLastLevel);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (rig->view->zoomPercentage() != 400)
            state.SkipWithError("the page did not reach 400 %");
        rig.reset();
        QApplication::processEvents();
    }
}

// A 3000 x 2000 pixel page of twelve photos (the photo page's sources, masks, frames, filters, borders and
// shadows) in a 1600 x 1200 view, zoomed step by step from "fit page" up to 400 % and down to 25 % with the
// zoom commands. Each step is timed from the command to the end of the paint that shows it; before each step
// the photos' background decodes asked for by the step before are finished, so a step measures itself. After
// each step the bitmaps the page's layers hold are counted. Goals: every step shown within 100 ms
// (step_ms_max), and the page's drawing bounded by the view: its bitmaps (drawing_mb_max) against the bytes of
// the view's pixels (view_mb), the ratio drawing_per_view. Each iteration takes a fresh page and view.
void BM_ViewZoomStepsOnALargePage(benchmark::State& state) {
    kxbench::Resources& r = resources();
    const KXSize size(3000, 2000, KXSizeUnitPixel, 72);
    double stepMax = 0, stepSum = 0, drawingMax = 0, viewBytes = 0;
    int steps = 0;
    for (auto _ : state) {
        auto layer = KXCanvasLayer::create();
        KXCanvas* canvas = layer->canvas();
        canvas->setPageSize(&size);
        for (int i = 0; i < 12; ++i) {
            auto shape = std::make_shared<KXShape>();
            shape->setText(nullptr);
            canvas->addGraph(shape);
            shape->setRelativeRect({0.02 + (i % 4) * 0.245, 0.03 + (i / 4) * 0.325, 0.22, 0.29});
            KXPhoto& photo = *shape->photo();
            photo.setImagePath(r.sources[std::size_t(i % kxbench::kSources)]);
            switch (i % 4) {
            case 0: photo.setMaskName(r.mask); break;
            case 1: photo.setFrame(KXFrame::frameWithName(r.maskedFrame)); break;
            case 2: photo.setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1)); break;
            default:
                photo.variableFilter()->setSaturation(0.4f);
                shape->stroke()->setWidth(1.5);
                shape->stroke()->setColor(kx::Color::srgb(1, 1, 1, 1));
                shape->setStrokeEnabled(true);
                break;
            }
            if (i % 3 == 0) {
                shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
                shape->setShadowEnabled(true);
            }
            shape->setSelected(false);
        }
        auto rig = std::make_unique<kxtest::ViewRig>(QSize(1600, 1200));
        rig->view->switchToCanvasLayer(layer);
        QApplication::processEvents();
        const auto settle = [] {
            KXCache::decodePool().waitForDone();
            QApplication::processEvents();
        };
        double total = 0;
        const auto step = [&](const std::function<void()>& command) {
            settle();
            const auto begin = std::chrono::steady_clock::now();
            command();
            QApplication::processEvents();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            total += ms / 1000;
            stepMax = std::max(stepMax, ms);
            stepSum += ms;
            ++steps;
            drawingMax = std::max(drawingMax, double(layer->backingBytes()) / (1024 * 1024));
            const QSize view = rig->view->visibleDocumentSize() * rig->view->devicePixelRatioF();
            viewBytes = double(view.width()) * view.height() * 4 / (1024 * 1024);
        };
        while (rig->view->canZoomIn())
            step([&] { rig->view->zoomInAction(); });
        if (rig->view->zoomPercentage() != 400)
            state.SkipWithError("the page did not reach 400 %");
        while (rig->view->canZoomOut())
            step([&] { rig->view->zoomOutAction(); });
        state.SetIterationTime(total);
        rig.reset();
        settle();
    }
    state.counters["step_ms_max"] = stepMax;
    state.counters["step_ms_mean"] = stepSum / std::max(1, steps);
    state.counters["step_goal_ms"] = 100;
    state.counters["drawing_mb_max"] = drawingMax;
    state.counters["view_mb"] = viewBytes;
    state.counters["drawing_per_view"] = viewBytes > 0 ? drawingMax / viewBytes : 0;
}

// The application's photo effects, copied into the benchmark's resource folder before any photo asks for one.
void copyEffectResources() {
    const QDir from(QStringLiteral(KX_SOURCE_DIR "/resources/Image Effect"));
    const QString to = resources().res + QStringLiteral("/Image Effect");
    QDir().mkpath(to);
    for (const QString& name : from.entryList({QStringLiteral("*.xml")}, QDir::Files))
        QFile::copy(from.filePath(name), to + QLatin1Char('/') + name);
}

// A 3000 x 2000 pixel page of 50 photos (the photo page's sources, masks, frames and shadows), ten of them
// with a colour effect (sepia, colour controls, colour matrices, posterize, exposure, gamma) when `effects`,
// saved as a project package; the package's path.
QString effectPagePackage(bool effects) {
    static QTemporaryDir folder;
    const QString package = folder.filePath(effects ? QStringLiteral("Effects.vrtp3") : QStringLiteral("Plain.vrtp3"));
    if (QFileInfo::exists(package))
        return package;
    kxbench::Resources& r = resources();
    const QStringList effectNames = {"Sepia", "Vintage", "Warm", "High Contrast", "Faded",
                                     "Posterize", "Vivid", "Noir", "Bright", "Cross Process"};
    KXProject project;
    KXCanvas& canvas = *project.canvasAtIndex(0);
    const KXSize size(3000, 2000, KXSizeUnitPixel, 72);
    canvas.setPageSize(&size);
    for (int i = 0; i < kxbench::kShapes; ++i) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        canvas.addGraph(shape);
        const int column = i % 10, row = i / 10;
        shape->setRelativeRect({0.01 + column * 0.099, 0.01 + row * 0.197, 0.09, 0.18});
        KXPhoto& photo = *shape->photo();
        photo.setImagePath(r.sources[std::size_t(i % kxbench::kSources)]);
        switch (i % 5) {
        case 0: photo.setMaskName(r.mask); break;
        case 1: photo.setFrame(KXFrame::frameWithName(r.maskedFrame)); break;
        case 2: photo.setFrame(KXFrame::frameWithName(r.marginFrame)); break;
        case 3: photo.setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1)); break;
        default:
            if (effects)
                photo.setEffectName(effectNames[(i / 5) % effectNames.size()]);
            break;
        }
        if (i % 4 == 0) {
            shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
            shape->setShadowEnabled(true);
        }
        shape->setSelected(false);
    }
    QString error;
    if (!project.saveAsProjectToPath(package, KXSaveOperationSaveAs, &error))
        qFatal("the benchmark page could not be saved: %s", qPrintable(error));
    return package;
}

// Zooming the page above, read back from its package as a person reopens a project, in a 1600 x 1200 view:
// from "fit page" to 200 %, then to 400 %, with the zoom commands. Each step is timed from the command until
// the view has painted every photo sharp at the new size (the larger decodes it asks for, their colour
// effects and the paints that show them). Goal: every step within 100 ms, with effects (Arg 1); the same
// page without effects (Arg 0) is the reference. Each iteration opens the package afresh. Also counted per
// step: the CPU time of the window's thread (what a person waits for even on a busy machine), the shadows
// blurred (and how many of them on the window's thread), the layers displayed on other threads and the most
// pixel memory a step maps fresh from the system (each megabyte of it costs the system a clear).
void BM_ViewZoomStepsWithEffects(benchmark::State& state) {
    const bool effects = state.range(0) != 0;
    const QString package = effectPagePackage(effects);
    double toDouble = 0, toQuadruple = 0, windowCpuMax = 0, freshMbMax = 0;
    // The first iteration's steps apart: a fresh process's first zoom, the one a person meets after opening.
    double firstToDouble = -1, firstToQuadruple = -1;
    std::uint64_t blurs = 0, windowBlurs = 0, sharedDisplays = 0;
    int steps = 0;
    const auto threadCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        QString error;
        std::unique_ptr<KXProject> project = KXProject::initWithPath(package, &error);
        if (!project) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const std::shared_ptr<KXCanvasLayer> layer = project->canvasLayerAtIndex(0);
        auto rig = std::make_unique<kxtest::ViewRig>(QSize(1600, 1200));
        rig->view->switchToCanvasLayer(layer);
        kxtest::waitUntilSharp(*layer->canvas());
        double total = 0;
        const auto step = [&](int entry) {
            const std::uint64_t blursBefore = kx::renderedShadowBlurCount();
            const std::uint64_t windowBlursBefore = kx::mainThreadShadowBlurCount();
            const std::uint64_t displaysBefore = kx::Layer::concurrentDisplayCount();
            const double cpuBefore = threadCpuMs();
            const std::uint64_t freshBefore = kx::freshPixelBytesMapped();
            const auto begin = std::chrono::steady_clock::now();
            rig->choose(entry);
            kxtest::waitUntilSharp(*layer->canvas());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            windowCpuMax = std::max(windowCpuMax, threadCpuMs() - cpuBefore);
            freshMbMax = std::max(freshMbMax, double(kx::freshPixelBytesMapped() - freshBefore) / (1024 * 1024));
            blurs += kx::renderedShadowBlurCount() - blursBefore;
            windowBlurs += kx::mainThreadShadowBlurCount() - windowBlursBefore;
            sharedDisplays += kx::Layer::concurrentDisplayCount() - displaysBefore;
            ++steps;
            total += ms / 1000;
            return ms;
        };
        const double doubled = step(KXZoomEntryFirstLevel + 6);
        toDouble = std::max(toDouble, doubled);
        if (rig->view->zoomPercentage() != 200)
            state.SkipWithError("the page did not reach 200 %");
        const double quadrupled = step(KXZoomEntryLastLevel);
        toQuadruple = std::max(toQuadruple, quadrupled);
        if (firstToDouble < 0) {
            firstToDouble = doubled;
            firstToQuadruple = quadrupled;
        }
        if (rig->view->zoomPercentage() != 400)
            state.SkipWithError("the page did not reach 400 %");
        state.SetIterationTime(total);
        rig.reset();
        project.reset();
        KXCache::decodePool().waitForDone();
        QApplication::processEvents();
    }
    state.counters["fit_to_200_ms"] = toDouble;
    state.counters["200_to_400_ms"] = toQuadruple;
    state.counters["first_fit_to_200_ms"] = firstToDouble;
    state.counters["first_200_to_400_ms"] = firstToQuadruple;
    state.counters["window_cpu_ms_max"] = windowCpuMax;
    state.counters["fresh_mb_per_step_max"] = freshMbMax;
    state.counters["shadow_blurs_per_step"] = double(blurs) / std::max(1, steps);
    state.counters["window_blurs_per_step"] = double(windowBlurs) / std::max(1, steps);
    state.counters["shared_displays_per_step"] = double(sharedDisplays) / std::max(1, steps);
    const std::string name = effects ? "zoom steps, 10 photos with effects" : "zoom steps, no effects (reference)";
    const kxbench::Goal goal = effects ? kxbench::Goal::AtMost : kxbench::Goal::None;
    kxbench::recordFigure("BM_ViewZoomStepsWithEffects", name + ": fit -> 200 % (slowest)", toDouble, "ms", goal, 100);
    kxbench::recordFigure("BM_ViewZoomStepsWithEffects", name + ": 200 -> 400 % (slowest)", toQuadruple, "ms", goal,
                          100);
}

// One photo's colour effect at the size a 400 % zoom decodes it to (2160 x 1440, the "Vintage" effect: a
// colour matrix and colour controls), as a zoom step runs it on a worker. Wall-clock time; also counted: the
// CPU time of all threads, what the effect takes from the decodes and drawings running beside it in a zoom
// step, whose slowest photo waits for it.
void BM_PhotoEffectAtZoomSize(benchmark::State& state) {
    const KXEffectDataPtr effect =
        KXImageEffectManager::imageEffectManager().effectDataWithName(QStringLiteral("Vintage"));
    if (!effect) {
        state.SkipWithError("the effect is missing");
        return;
    }
    const kx::Image photo(syntheticPhoto(2160, 1440));
    const auto processCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    };
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(applyEffectToImage(photo, effect.get(), nullptr, nullptr, nullptr, 0.5));
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpuBefore) / runs;
}

}  // namespace

// Wall-clock time: painting may use other threads, whose work the main thread's CPU time leaves out.
BENCHMARK(BM_ViewRepaintAfterMove)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomToFourHundredPercent)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomStepsOnALargePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotoEffectAtZoomSize)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomStepsWithEffects)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerModelClasses();
    registerDocumentClasses();
    copyEffectResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
