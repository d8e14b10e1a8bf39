// Exporting an A4 page at 300 dpi (2480 x 3508 pixels) as a JPEG: six photo shapes made from 4000 x 3000
// JPEGs, four with picture frames of the application's resources (two with a mask image, two with margins),
// two with grey masks, all with drop shadows, some turned, and one text field (a caption of two lines).
// The photos are camera-like JPEG files (noise and texture at every scale; see make_camera_photos.py), which
// decode as slowly as camera photos do. Measured in one run:
// - BM_ExportAgainstFloor: each iteration times, one after the other, the export and its floor, so that both
//   meet the same load of the shared machine (which goes first changes every iteration; one export and one
//   floor run untimed first, so that neither is timed loading the image plugins, the frames and the masks, or
//   reading the photo files from the disk for the first time):
//   - the export: the output copy of a page just opened (its photos shown on screen, so the image cache holds
//     the sources' preview images only), rendered at the page's pixel size and encoded as a JPEG;
//   - the floor: what no export can avoid: decoding the six photos at the size they take on the page, plus
//     encoding one A4 JPEG.
//   Counters: export_ms, floor_ms (medians over the iterations) and ratio (the median of the per-iteration
//   ratios export / floor).
// - BM_ExportRunAgainstFloor: the same comparison for the application's whole export road: the output copy
//   made, then the export run (render at the page's pixel size, JPEG encode with the page's resolution, file
//   written under a temporary name and renamed into place), against the same floor.
// - BM_PagePSDExport: the same page written as a layered PSD file in memory (the background and one full-page
//   layer per graph, each packed per channel, plus the merged image).
// - BM_TwentyPagePdfExport: a project of 20 A4 pages with ten photos each (200 distinct 3000 x 2000
//   camera-like JPEG files, every photo with a drop shadow, every other one in a picture frame and the rest
//   under a grey mask) saved as a package, and one of its first page alone (the reference). Each measurement
//   runs in a fresh process, as a person starts it: the package opened, its first page drawn as the window
//   draws it and its photos decoded in the background, then the PDF export started through the window's
//   export controller, as its save panel starts it; one page and 20, in turns. Figures: the time the window's
//   thread is held by the command (until the copies of the pages are made and the run is handed to its
//   worker; the progress sheet moves from then on), and the photos it decoded meanwhile (goal: none); the
//   whole export, until the file is written. Goal: the 20 pages within 1.5 times (one page's time x 20 / the
//   number of cores), as when the pages render side by side; the peak resident memory of each process is
//   printed beside it, the twenty pages' against a bound of what its process held as the export started, plus
//   what one page's export added to its own, plus the decode budget, which the pages in flight share with the
//   photos' decodes.
// The goal is an export of at most 1.5 times the floor. CPU times are the whole process's: the export decodes
// its photos on other threads, and Qt's image scaling and conversions use threads of their own (in the floor
// too).
#include "app/export_view_controller.h"
#include "document/project.h"
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "export/canvas_psd_export.h"
#include "export/export_run.h"
#include "export/pdf_writer.h"
#include "images/decode_budget.h"
#include "images/image_cache.h"
#include "images/output_threads.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/pixel_memory.h"
#include "platform/text/text_storage.h"
#include "model/text/text.h"
#include "bench_child.h"
#include "bench_goals.h"
#include "camera_photos.h"
#include "page_layers/canvas_layer.h"
#include "support/project_host_double.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kPhotos = 6;
const kx::Size kPagePixels(2480, 3508);

struct Resources {
    QTemporaryDir dir;
    std::vector<QString> sources;

    Resources() {
        for (int i = 0; i < kPhotos; ++i)
            sources.push_back(cameraPhotos()[i % cameraPhotos().size()]);
        kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    }
};

Resources& resources() {
    static Resources r;
    return r;
}

// The photos' frames on the page in page pixels: two columns of three, 100 pixels apart.
kx::Rect photoFrame(int i) {
    const double w = 1090, h = 1000;
    return {100 + (i % 2) * (w + 100), 200 + (i / 2) * (h + 130), w, h};
}

// The page as the user has it open: shown at 620 points wide.
std::shared_ptr<KXCanvas> buildPage() {
    const Resources& r = resources();
    auto page = std::make_shared<KXCanvas>();
    const KXSize size(kPagePixels.width, kPagePixels.height, KXSizeUnitPixel, 300);
    page->setPageSize(&size);
    page->zoomToFitSize({620, 877});
    const QString res = QStringLiteral(KX_SOURCE_DIR "/resources");
    for (int i = 0; i < kPhotos; ++i) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        page->addGraph(shape);
        const kx::Rect f = photoFrame(i);
        shape->setRelativeRect({f.origin.x / kPagePixels.width, f.origin.y / kPagePixels.height,
                                f.size.width / kPagePixels.width, f.size.height / kPagePixels.height});
        shape->setAngle((i % 3 - 1) * 0.05);
        KXPhoto& photo = *shape->photo();
        photo.setImagePath(r.sources[std::size_t(i)]);
        switch (i) {
        case 0:
        case 1: photo.setFrame(KXFrame::frameWithName(res + QStringLiteral("/Frame/Classic/classic_001.png"))); break;
        case 2:
        case 3: photo.setFrame(KXFrame::frameWithName(res + QStringLiteral("/Frame/Classic/classic_002.png"))); break;
        default: photo.setMaskName(res + QStringLiteral("/Mask/Circle/circle_001.jpg")); break;
        }
        shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
        shape->setShadowEnabled(true);
        shape->setSelected(false);
    }
    // The caption across the page's bottom margin.
    auto caption = std::make_shared<KXShape>();
    caption->setPhoto(nullptr);
    page->addGraph(caption);
    caption->setRelativeRect({100 / kPagePixels.width, 5 / kPagePixels.height, 2280 / kPagePixels.width,
                              125 / kPagePixels.height});
    auto* text = static_cast<KXText*>(caption->text());
    kx::TextAttributes attributes = KXText::defaultAttributes();
    attributes.font = kx::Font::withFamily(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"), 40);
    text->textStorage().setAttributedString(kx::AttributedString(
        QStringLiteral("Summer by the lake: six days of sun, rain, boats and long evenings on the pier, "
                       "with the whole family together for the first time in years."),
        attributes));
    caption->setSelected(false);
    return page;
}

QByteArray encodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void BM_PagePSDExport(benchmark::State& state) {
    resources();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<KXCanvas> page = buildPage();
        state.ResumeTiming();
        const QByteArray psd = psdDataOfCanvas(*page, kPagePixels);
        benchmark::DoNotOptimize(psd.data());
        if (psd.isEmpty())
            state.SkipWithError("no PSD data");
        state.counters["MB"] = double(psd.size()) / 1e6;
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

// The floor: the six photos decoded at the size they take on the page, placed, and the page encoded.
void exportFloor(QImage& pageImage) {
    const Resources& r = resources();
    QPainter painter(&pageImage);
    for (int i = 0; i < kPhotos; ++i) {
        QImageReader reader(r.sources[std::size_t(i)]);
        const kx::Rect f = photoFrame(i);
        const kx::Size needed = aspectFillSize({4000, 3000}, f.size);
        reader.setScaledSize(QSize(int(needed.width), int(needed.height)));
        const QImage photo = reader.read();
        benchmark::DoNotOptimize(photo.constBits());
        // Placing the decoded photo keeps the encoded page realistic; it costs a copy only.
        painter.drawImage(QPointF(f.origin.x, f.origin.y), photo);
    }
    painter.end();
    const QByteArray jpeg = encodeJpeg(pageImage);
    benchmark::DoNotOptimize(jpeg.data());
}

using kxbench::median;

constexpr double kRatioGoal = 1.5;

// Times one export of a page just opened and the floor, per iteration, in turns, and reports both medians and
// the median ratio. `exportPage` answers whether it produced the page.
void compareWithFloor(benchmark::State& state, const char* name, const std::function<bool(const KXCanvas&)>& exportPage) {
    resources();
    QImage pageImage(int(kPagePixels.width), int(kPagePixels.height), QImage::Format_RGB32);
    pageImage.fill(Qt::white);
    // Untimed, so that the first timed run of either finds what the other found warm.
    if (!exportPage(*buildPage()))
        state.SkipWithError("no page exported");
    exportFloor(pageImage);
    std::vector<double> exports, floors, ratios;
    bool exportFirst = true;
    for (auto _ : state) {
        // Built and released outside the timed parts: every export starts from a page just opened, whose
        // cache entries hold preview images only.
        std::shared_ptr<KXCanvas> page = buildPage();
        double exportMs = 0, floorMs = 0;
        const auto timeExport = [&] {
            QElapsedTimer timer;
            timer.start();
            if (!exportPage(*page))
                state.SkipWithError("no page exported");
            exportMs = double(timer.nsecsElapsed()) / 1e6;
        };
        const auto timeFloor = [&] {
            QElapsedTimer timer;
            timer.start();
            exportFloor(pageImage);
            floorMs = double(timer.nsecsElapsed()) / 1e6;
        };
        if (exportFirst) {
            timeExport();
            timeFloor();
        } else {
            timeFloor();
            timeExport();
        }
        exportFirst = !exportFirst;
        exports.push_back(exportMs);
        floors.push_back(floorMs);
        ratios.push_back(exportMs / floorMs);
    }
    state.counters["export_ms"] = median(exports);
    state.counters["floor_ms"] = median(floors);
    state.counters["ratio"] = median(ratios);
    kxbench::recordFigure(name, "export", median(exports), "ms");
    kxbench::recordFigure(name, "floor (decode the photos, encode)", median(floors), "ms");
    kxbench::recordFigure(name, "export / floor (per iteration)", median(ratios), "x", kxbench::Goal::AtMost,
                          kRatioGoal);
}

void BM_ExportAgainstFloor(benchmark::State& state) {
    compareWithFloor(state, "BM_ExportAgainstFloor", [](const KXCanvas& page) {
        const std::shared_ptr<KXCanvas> copy = page.outputCopy();
        const kx::Image image = copy->outputImageWithSize(kPagePixels);
        const QByteArray jpeg = encodeJpeg(image.qimage());
        benchmark::DoNotOptimize(jpeg.data());
        return image.width() == int(kPagePixels.width);
    });
}

void BM_ExportRunAgainstFloor(benchmark::State& state) {
    QTemporaryDir out;
    compareWithFloor(state, "BM_ExportRunAgainstFloor", [&out](const KXCanvas& page) {
        KXExportJob job;
        job.pages = {page.outputCopy()};
        job.path = out.filePath(QStringLiteral("page.jpg"));
        job.format = QStringLiteral("jpg");
        job.quality = 90;
        return runExport(job).outcome == KXExportOutcome::Written;
    });
}

BENCHMARK(BM_ExportRunAgainstFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(7);
BENCHMARK(BM_ExportAgainstFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(7);
BENCHMARK(BM_PagePSDExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// --- 20 pages to one PDF, each measurement in a fresh process ---

constexpr int kExportPages = 20;
constexpr int kPhotosPerPage = 10;
constexpr double kPagesGoal = 1.5;

// Ten camera-like 3000 x 2000 JPEG files, written once beside the benchmark's 4000 x 3000 ones by the same
// script (kept for later runs).
QString smallCameraPhotoFolder() {
    const QString folder = QFileInfo(QStringLiteral(KX_CAMERA_PHOTOS_DIR)).dir().filePath(QStringLiteral("camera_photos_3000x2000"));
    if (!QFileInfo::exists(folder + QStringLiteral("/stamp"))) {
        std::fprintf(stderr, "writing camera-like 3000 x 2000 photos in %s\n", qPrintable(folder));
        const int status = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                              {QStringLiteral(KX_SOURCE_DIR "/bench/make_camera_photos.py"), folder,
                                               QStringLiteral("10"), QStringLiteral("3000"), QStringLiteral("2000")});
        if (status != 0) {
            std::fprintf(stderr, "make_camera_photos.py failed\n");
            std::exit(1);
        }
    }
    return folder;
}

// The project's pages: ten photos each in two columns of five, from the files in turn, each with a drop
// shadow, every other one in a picture frame and the rest under a grey mask.
std::vector<std::shared_ptr<KXCanvas>> buildExportPages(const QStringList& files, int pages) {
    const QString res = QStringLiteral(KX_SOURCE_DIR "/resources");
    std::vector<std::shared_ptr<KXCanvas>> list;
    const KXSize size(kPagePixels.width, kPagePixels.height, KXSizeUnitPixel, 300);
    for (int p = 0; p < pages; ++p) {
        auto page = std::make_shared<KXCanvas>();
        page->setPageSize(&size);
        for (int slot = 0; slot < kPhotosPerPage; ++slot) {
            auto shape = std::make_shared<KXShape>();
            shape->setText(nullptr);
            page->addGraph(shape);
            shape->setRelativeRect({0.06 + 0.47 * (slot % 2), 0.04 + 0.19 * (slot / 2), 0.41, 0.17});
            KXPhoto& photo = *shape->photo();
            photo.setImagePath(files[p * kPhotosPerPage + slot]);
            if (slot % 2 == 0)
                photo.setFrame(KXFrame::frameWithName(res + (slot % 4 == 0 ? QStringLiteral("/Frame/Classic/classic_001.png")
                                                                           : QStringLiteral("/Frame/Classic/classic_002.png"))));
            else
                photo.setMaskName(res + QStringLiteral("/Mask/Circle/circle_001.jpg"));
            shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
            shape->setShadowEnabled(true);
            shape->setSelected(false);
        }
        list.push_back(page);
    }
    return list;
}

// The 200 photo files of the project: the ten pictures each under twenty names, hard links (or copies where
// the file system has none), so that the image cache, which keys its entries by path, keeps 200 entries and
// decodes every photo for itself.
struct ExportSources {
    QTemporaryDir dir;
    QStringList files;

    ExportSources() : dir(QFileInfo(QStringLiteral(KX_CAMERA_PHOTOS_DIR)).dir().filePath(QStringLiteral("export_sources_XXXXXX"))) {
        const QDir pictures(smallCameraPhotoFolder());
        const QStringList distinct = pictures.entryList({QStringLiteral("camera_*.jpg")}, QDir::Files, QDir::Name);
        if (!dir.isValid() || distinct.isEmpty()) {
            std::fprintf(stderr, "no 3000 x 2000 photos\n");
            std::exit(1);
        }
        for (int i = 0; i < kExportPages * kPhotosPerPage; ++i) {
            const QString from = pictures.filePath(distinct[i % distinct.size()]);
            const QString to = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to)) {
                std::fprintf(stderr, "cannot make %s\n", qPrintable(to));
                std::exit(1);
            }
            files << to;
        }
        // Saved as the person saved them; the package's preview pictures are drawn flat, which costs nothing.
        const kxtest::ProjectHostDouble flatPreviews([](KXCanvas&, const kx::Size& size) {
            QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGBA8888);
            image.fill(Qt::gray);
            return kx::Image(image);
        });
        for (const int pages : {1, kExportPages}) {
            KXProject project;
            project.removeAllCanvasLayers();
            for (const std::shared_ptr<KXCanvas>& page : buildExportPages(files, pages))
                project.createNewLayerWithCanvas(page);
            QString error;
            if (!project.saveAsProjectToPath(packagePath(pages), KXSaveOperationSaveAs, &error)) {
                std::fprintf(stderr, "cannot save the project: %s\n", qPrintable(error));
                std::exit(1);
            }
        }
    }
    QString packagePath(int pages) const { return dir.filePath(QStringLiteral("Pages%1.vrtp3").arg(pages)); }
};

// The process's resident memory now, in MB.
double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The project's current page drawn as the window draws it, until every photo on it shows its picture (the
// pictures are decoded in the background and arrive on the main thread).
bool drawFirstPageAsTheWindowDoes(KXProject& project) {
    const std::shared_ptr<KXCanvasLayer> layer = project.currentCanvasLayer();
    if (!layer || !layer->canvas())
        return false;
    layer->canvas()->zoomToFitSize({620, 877});
    const auto draw = [&layer] {
        const kx::Size size = layer->bounds().size;
        kx::BitmapContext context(std::max(1, int(size.width)), std::max(1, int(size.height)));
        layer->renderInContext(context);
    };
    const auto complete = [&layer] {
        for (const auto& graph : layer->canvas()->graphs())
            if (auto* shape = dynamic_cast<KXShape*>(graph.get()); shape && shape->photo() && shape->photo()->renderImage().isNull())
                return false;
        return true;
    };
    draw();
    QElapsedTimer waited;
    waited.start();
    while (!complete()) {
        if (waited.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    draw();
    return true;
}

// The child's measurement of "--child pdf <package> <output>": the package opened and its first page shown,
// then the export of every page to a PDF started as the window's PDF command starts it. Prints one line: the
// time from the command to the file written in ms, the process's processor time during it in ms, its peak
// resident memory in MB, the number of distinct image cache entries the pages' photos have, the most threads
// that worked for the pages at once, the most of the decode budget held at once in MB, the resident memory in
// MB as the export started (the project's pages, the first page's pictures), the pixel memory in MB the export
// mapped fresh from the system, the time in ms the command held the window's thread, and the photos that
// thread decoded from the command to the file written.
int childMain(const QStringList& arguments) {
    if (arguments.size() != 3 || arguments[0] != QLatin1String("pdf"))
        return 1;
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    // Settings of the child's own: no sheet after the export, none of the person's settings read or written.
    QTemporaryDir settings;
    kx::UserDefaults::setStandardFilePath(settings.filePath(QStringLiteral("defaults.plist")));
    kx::UserDefaults::standard().setValue(QStringLiteral("KXShowExportingTip"), false);
    const std::unique_ptr<KXProject> project = KXProject::initWithPath(arguments[1]);
    if (!project || !drawFirstPageAsTheWindowDoes(*project))
        return 1;
    std::set<const KXCache*> entries;
    const QHash<QString, KXCachePtr> caches = KXCacheManager::cacheManager().caches();
    for (std::int64_t p = 0; p < project->canvasCount(); ++p)
        for (const auto& graph : project->canvasAtIndex(p)->graphs())
            if (auto* shape = dynamic_cast<KXShape*>(graph.get()); shape && shape->photo())
                entries.insert(caches.value(shape->photo()->imagePath()).get());
    entries.erase(nullptr);

    KXExportProject pages;
    pages.pageCount = [&project] { return int(project->canvasCount()); };
    pages.outputCopyOfPage = [&project](int index) -> std::shared_ptr<KXCanvas> {
        KXCanvas* page = project->canvasAtIndex(index);
        return page ? page->outputCopy() : nullptr;
    };
    pages.projectPath = [&project] { return project->path(); };
    KXExportViewController exporter(pages);
    bool finished = false;
    QObject::connect(&exporter, &KXExportViewController::runFinished, [&finished] { finished = true; });

    const double residentBefore = residentMB();
    const std::uint64_t freshBefore = kx::freshPixelBytesMapped();
    const std::uint64_t decodesBefore = KXCache::fileDecodesOnThisThread();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuMs();
    exporter.saveImageToPath(arguments[2]);
    const double windowMs = double(timer.nsecsElapsed()) / 1e6;
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!finished)
            QThread::usleep(200);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = processCpuMs() - cpuBefore;
    const std::uint64_t windowDecodes = KXCache::fileDecodesOnThisThread() - decodesBefore;
    if (exporter.lastResult().outcome != KXExportOutcome::Written)
        return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.3f %.3f %d %d %.3f %.3f %.3f %.3f %d\n", ms, cpu, double(usage.ru_maxrss) / 1024.0,
                int(entries.size()), kx::OutputThreads::shared().highestWorking(),
                double(kx::DecodeBudget::shared().highestUse()) / (1 << 20), residentBefore,
                double(kx::freshPixelBytesMapped() - freshBefore) / (1 << 20), windowMs, int(windowDecodes));
    return 0;
}

// What a child measured: the numbers of its one line, empty when it failed.
std::vector<double> runExportChild(const QString& package, const QString& output) {
    return kxbench::runChild({QStringLiteral("pdf"), package, output});
}

// Each iteration runs a one-page child and a twenty-page child, which first changing every iteration, so that
// both meet the same load of the shared machine; one untimed pair first brings the files into the disk cache.
void BM_TwentyPagePdfExport(benchmark::State& state) {
    static ExportSources sources;
    const QString onePage = sources.packagePath(1), pages = sources.packagePath(kExportPages);
    const QString output = sources.dir.filePath(QStringLiteral("out.pdf"));
    const int threads = std::max(1, QThread::idealThreadCount());
    if (runExportChild(onePage, output).empty() || runExportChild(pages, output).empty()) {
        state.SkipWithError("export failed");
        return;
    }
    std::vector<double> one, twenty, ratios, oneCpu, twentyCpu, onePeak, twentyPeak, twentyThreads, twentyBudget;
    std::vector<double> oneGrowth, twentyBefore;
    std::vector<double> oneFresh, twentyFresh;  // pixel memory mapped fresh from the system
    std::vector<double> oneWindow, twentyWindow, windowDecodes;  // the window's thread held by the command
    bool oneFirst = true;
    for (auto _ : state) {
        std::vector<double> a, b;
        if (oneFirst) {
            a = runExportChild(onePage, output);
            b = runExportChild(pages, output);
        } else {
            b = runExportChild(pages, output);
            a = runExportChild(onePage, output);
        }
        oneFirst = !oneFirst;
        if (a.size() != 10 || b.size() != 10) {
            state.SkipWithError("export failed");
            return;
        }
        if (int(a[3]) != kPhotosPerPage || int(b[3]) != kExportPages * kPhotosPerPage) {
            state.SkipWithError("the photos share image cache entries");
            return;
        }
        one.push_back(a[0]);
        oneCpu.push_back(a[1]);
        onePeak.push_back(a[2]);
        oneGrowth.push_back(a[2] - a[6]);
        twentyBefore.push_back(b[6]);
        oneFresh.push_back(a[7]);
        twentyFresh.push_back(b[7]);
        twenty.push_back(b[0]);
        twentyCpu.push_back(b[1]);
        twentyPeak.push_back(b[2]);
        twentyThreads.push_back(b[4]);
        twentyBudget.push_back(b[5]);
        oneWindow.push_back(a[8]);
        twentyWindow.push_back(b[8]);
        windowDecodes.push_back(std::max(a[9], b[9]));
        ratios.push_back(b[0] / (a[0] * kExportPages / threads));
        state.SetIterationTime(b[0] / 1000);
    }
    state.counters["one_page_ms"] = median(one);
    state.counters["pages_ms"] = median(twenty);
    state.counters["window_ms"] = median(twentyWindow);
    state.counters["ratio"] = median(ratios);
    state.counters["threads"] = threads;
    const char* name = "BM_TwentyPagePdfExport";
    // The window's thread, from the PDF command until it is free again: the sheet moves from then on.
    kxbench::recordFigure(name, "one page, window's thread held by the command", median(oneWindow), "ms");
    kxbench::recordFigure(name, "20 pages, window's thread held by the command", median(twentyWindow), "ms");
    kxbench::recordFigure(name, "photos the window's thread decoded during an export",
                          *std::max_element(windowDecodes.begin(), windowDecodes.end()), "", kxbench::Goal::AtMost, 0);
    kxbench::recordFigure(name, "one page (reference)", median(one), "ms");
    kxbench::recordFigure(name, "one page, processor time", median(oneCpu), "ms");
    kxbench::recordFigure(name, "one page, peak resident memory", *std::max_element(onePeak.begin(), onePeak.end()), "MB");
    kxbench::recordFigure(name, "20 pages", median(twenty), "ms");
    kxbench::recordFigure(name, "20 pages, processor time", median(twentyCpu), "ms");
    // The pages in flight take their memory from the decode budget: an export of twenty pages holds at most
    // what one page's export holds and that budget besides, over what its process held as it started (a
    // project of twenty pages holds more before its export than one of one page).
    const double oneGrowthMB = *std::max_element(oneGrowth.begin(), oneGrowth.end());
    kxbench::recordFigure(name, "one page, resident memory the export added", oneGrowthMB, "MB");
    kxbench::recordFigure(name, "20 pages, resident memory before the export", median(twentyBefore), "MB");
    kxbench::recordFigure(name, "20 pages, peak resident memory (before + one page's export + decode budget)",
                          *std::max_element(twentyPeak.begin(), twentyPeak.end()), "MB", kxbench::Goal::AtMost,
                          median(twentyBefore) + oneGrowthMB + double(kx::DecodeBudget::kSharedBytes) / (1 << 20));
    // Memory the system maps afresh costs it a cleared page each, far more on a loaded or virtual machine than
    // memory used again: the twenty pages take their pages' memory again rather than map it twenty times.
    kxbench::recordFigure(name, "one page, pixel memory mapped fresh", median(oneFresh), "MB");
    kxbench::recordFigure(name, "20 pages, pixel memory mapped fresh", median(twentyFresh), "MB");
    kxbench::recordFigure(name, "cores (QThread::idealThreadCount)", threads, "");
    kxbench::recordFigure(name, "20 pages, most threads working for the pages at once",
                          *std::max_element(twentyThreads.begin(), twentyThreads.end()), "", kxbench::Goal::AtMost,
                          std::max(2, threads));
    kxbench::recordFigure(name, "20 pages, most of the decode budget held at once",
                          *std::max_element(twentyBudget.begin(), twentyBudget.end()), "MB", kxbench::Goal::AtMost,
                          double(kx::DecodeBudget::kSharedBytes) / (1 << 20));
    kxbench::recordFigure(name, "20 pages / (one x 20 / cores)", median(ratios), "x", kxbench::Goal::AtMost, kPagesGoal);
}

BENCHMARK(BM_TwentyPagePdfExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets: the export is started through the window's export controller, which shows its progress sheet.
    QApplication app(argc, argv);
    registerModelClasses();
    if (argc >= 2 && QByteArray(argv[1]) == "--child")
        return childMain(QCoreApplication::arguments().mid(2));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
