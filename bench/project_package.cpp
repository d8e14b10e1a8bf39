// A 20-page project with 200 photos from 4000 x 3000 camera-like JPEG files, laid out as a template lays
// them out: ten photos a page, each with a drop shadow, every other one in a picture frame of the
// application's resources and the rest under a grey mask. Measured:
// - BM_OpenToFirstPageDrawn: in a fresh process, as when a person opens a project, opening the package and
//   drawing its first page as the screen shows it, until that page shows its photos: the page is drawn,
//   its photos' pictures arrive, and it is drawn again. Counters: first_draw_ms (the first drawing,
//   placeholders where pictures are still on their way), peak_rss_mb (the process's resident-memory peak).
//   Goals: 1 s and 400 MB.
// - BM_DecodeOneThumbnail, the reference: one of the source photos decoded to a 400-pixel thumbnail, the
//   least a first page of ten photos needs per photo.
// - BM_SaveAsNewPackage: saving to a new package, every image copied into its "Data" folder;
// - BM_SaveInPlace: saving over the existing package (unchanged images are linked, not copied).
// - BM_SaveHundredPagesOneChanged, BM_FirstSaveAfterOpening against BM_SaveHundredPagesAllDrawn: see below.
// - BM_AutosaveAfterSave: the 200-photo project opened as a document, edited and saved, then autosaved
//   three times with one small edit before each, by the document controller's schedule once its delay has
//   passed on its clock (DocumentController::autosaveDueDocuments, what the autosave timer runs): the time
//   the window's thread spends in each. Goal: 100 ms, the first autosave after the save and the later ones
//   alike, printed beside the figures at the end; written_ms, until its files are written off the window's
//   thread; autosave_kb, the disk room the autosave folder takes after the first one.
// CPU times are the whole process's: photos are decoded and files written on worker threads. Every figure
// is printed beside its goal at the end.
#include "page_layers/canvas_layer.h"
#include "document/document.h"
#include "document/project.h"
#include "images/image_loading.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"
#include "support/desktop_double.h"
#include "support/project_host_double.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include "bench_child.h"
#include "bench_goals.h"
#include "camera_photos.h"

#include <chrono>
#include <fstream>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr int kPhotos = 200;
const kx::Size kPagePixels(2480, 3508);
const QString kResources = QStringLiteral(KX_SOURCE_DIR "/resources");

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The source images: the camera-like pictures, each copied under twenty names.
const QStringList& sources() {
    static const QStringList list = [] {
        QStringList files;
        const QString folder = workDir().filePath(QStringLiteral("sources"));
        QDir().mkpath(folder);
        const QStringList& distinct = cameraPhotos();
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i);
            QFile::copy(distinct[i % distinct.size()], path);
            files << path;
        }
        return files;
    }();
    return list;
}

// The project of `pages` pages of ten photos each, from the sources in turn.
std::unique_ptr<KXProject> makeProject(int pages = kPages) {
    auto project = std::make_unique<KXProject>();
    for (int p = 1; p < pages; ++p)
        project->createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    const KXSize size(kPagePixels.width, kPagePixels.height, KXSizeUnitPixel, 300);
    for (int p = 0; p < pages; ++p)
        project->canvasAtIndex(p)->setPageSize(&size);
    for (int i = 0; i < pages * 10; ++i) {
        KXCanvas& page = *project->canvasAtIndex(i % pages);
        const int slot = i / pages;  // ten a page: two columns of five
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        page.addGraph(shape);
        shape->setRelativeRect({0.06 + 0.47 * (slot % 2), 0.04 + 0.19 * (slot / 2), 0.41, 0.17});
        KXPhoto& photo = *shape->photo();
        photo.setImagePath(sources()[i % kPhotos]);
        if (slot % 2 == 0)
            photo.setFrame(KXFrame::frameWithName(kResources + (slot % 4 == 0 ? QStringLiteral("/Frame/Classic/classic_001.png")
                                                                               : QStringLiteral("/Frame/Classic/classic_002.png"))));
        else
            photo.setMaskName(kResources + QStringLiteral("/Mask/Circle/circle_001.jpg"));
        shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
        shape->setShadowEnabled(true);
        shape->setSelected(false);
    }
    return project;
}

// The processor time of the calling thread, in ms: the part of a save's time the window's thread spends
// itself rather than waits for the disk or for other processes of a busy machine.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The resident-memory peak so far, in MB.
double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_SaveAsNewPackage(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        // A fresh project each time: after a save its photos point into the package, which is removed below.
        state.PauseTiming();
        auto project = makeProject();
        state.ResumeTiming();
        const QString package = workDir().filePath(QStringLiteral("New%1.vrtp3").arg(round++));
        if (!project->saveAsProjectToPath(package, KXSaveOperationSaveAs))
            state.SkipWithError("save failed");
        state.PauseTiming();
        project.reset();
        QDir(package).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAsNewPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

void BM_SaveInPlace(benchmark::State& state) {
    auto project = makeProject();
    const QString package = workDir().filePath(QStringLiteral("InPlace.vrtp3"));
    project->saveAsProjectToPath(package, KXSaveOperationSave);
    for (auto _ : state)
        if (!project->saveAsProjectToPath(package, KXSaveOperationSave))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

// A save of a 100-page project (1,000 photos) in which one page changed since the last save, in place: the
// Quick Look preview draws that page alone and takes every other page's picture as the last save drew it.
// Goal: 300 ms (save_ms), all of it on the calling thread. BM_FirstSaveAfterOpening: the same save as the
// first one after the package is opened in a fresh process, whose pictures come from the package; same
// goal; drawing_ms is the part spent drawing the changed page, whose photos this process decodes for the
// first time; later_save_ms, the save after it in the same process, another page changed (same goal).
// Reference, BM_SaveHundredPagesAllDrawn: the same save with every page drawn (the pictures kept from
// before are no longer valid once a renderer is set anew), as every save did before. Counters: pages_drawn
// per save, save_thread_cpu_ms (the calling thread's processor time), and the ratio to the reference is
// save_ms over its save_ms.
constexpr int kManyPages = 100;

struct HundredPages {
    std::unique_ptr<KXProject> project = makeProject(kManyPages);
    QString package = workDir().filePath(QStringLiteral("Hundred.vrtp3"));
    int drawn = 0;
    std::optional<kxtest::ProjectHostDouble> renderer;
    HundredPages() {
        setCountingRenderer();
        project->saveAsProjectToPath(package, KXSaveOperationSave);
    }
    // The page output, counted, installed anew.
    void setCountingRenderer() {
        renderer.reset();
        renderer.emplace([this](KXCanvas& page, const kx::Size& box) {
            ++drawn;
            return page.outputImageWithSize(box);
        });
    }
};

// Made by the first benchmark that needs it, gone before the application is.
std::unique_ptr<HundredPages>& hundredPagesSlot() {
    static std::unique_ptr<HundredPages> pages;
    return pages;
}

HundredPages& hundredPages() {
    if (!hundredPagesSlot())
        hundredPagesSlot() = std::make_unique<HundredPages>();
    return *hundredPagesSlot();
}

void saveHundredPages(benchmark::State& state, bool drawEveryPage) {
    HundredPages& pages = hundredPages();
    int round = 0, drawn = 0;
    double ms = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One photo of one page moves a little.
        KXCanvas& page = *pages.project->canvasAtIndex((round * 37) % kManyPages);
        const kx::Rect r = page.graphs()[std::size_t(round % 10)]->relativeRect();
        page.graphs()[std::size_t(round % 10)]->setRelativeRect(r.offsetBy(round % 2 ? -0.01 : 0.01, 0));
        QCoreApplication::processEvents();
        if (drawEveryPage)
            pages.setCountingRenderer();
        pages.drawn = 0;
        ++round;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        if (!pages.project->saveAsProjectToPath(pages.package, KXSaveOperationSave))
            state.SkipWithError("save failed");
        cpu += threadCpuMs() - cpuBefore;
        ms += double(timer.nsecsElapsed()) / 1e6;
        drawn += pages.drawn;
    }
    state.counters["save_ms"] = ms / double(state.iterations());
    state.counters["save_thread_cpu_ms"] = cpu / double(state.iterations());
    state.counters["pages_drawn"] = double(drawn) / double(state.iterations());
    if (drawEveryPage)
        kxbench::recordFigure("BM_SaveHundredPagesAllDrawn", "save, every page drawn (reference)", ms / double(state.iterations()), "ms");
    else
        kxbench::recordFigure("BM_SaveHundredPagesOneChanged", "save, one page changed", ms / double(state.iterations()), "ms",
                              kxbench::Goal::AtMost, 300);
}

void BM_SaveHundredPagesOneChanged(benchmark::State& state) {
    saveHundredPages(state, false);
}
BENCHMARK(BM_SaveHundredPagesOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SaveHundredPagesAllDrawn(benchmark::State& state) {
    saveHundredPages(state, true);
}
BENCHMARK(BM_SaveHundredPagesAllDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The document window controller of the autosave benchmark: it owns the project and saves it as the
// application's window does.
class BenchWindowController : public KXMainWindowController {
public:
    void initWindowWidthDocument(KXDocument* doc, std::function<void()> block) override {
        document = doc;
        project = KXProject::initWithPath(doc->projPath());
        doc->setUndoManager(&project->currentCanvas()->undoManager());
        if (block)
            block();
    }
    bool saveProjectToPath(const QString& path, KXSaveOperation operation, QString* error) override {
        const bool ok = saveProjectForOperation(*project, path, operation, error);
        if (ok && (operation == KXSaveOperationSave || operation == KXSaveOperationSaveAs))
            document->updateChangeCount(kx::ChangeCleared);
        return ok;
    }
    void showTemplates(bool) override {}
    KXDocument* document = nullptr;
    std::unique_ptr<KXProject> project;
};

class BenchDocumentHost : public KXDocumentHost {
public:
    std::shared_ptr<KXMainWindowController> makeMainWindowController() override {
        window = std::make_shared<BenchWindowController>();
        return window;
    }
    std::shared_ptr<BenchWindowController> window;

private:
    KXDocumentHostScope m_scope{*this};
};

// The disk room of the files below the folder, each file once however many names it has, in KB.
double folderKb(const QString& folder) {
    qint64 bytes = 0;
    std::set<std::pair<dev_t, ino_t>> seen;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st;
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0 && seen.insert({st.st_dev, st.st_ino}).second)
            bytes += st.st_blocks * 512;
    }
    return double(bytes) / 1024.0;
}

void BM_AutosaveAfterSave(benchmark::State& state) {
    BenchDocumentHost host;
    // The schedule's clock, moved past the delay before each autosave.
    kxtest::DesktopDouble desktop;
    std::chrono::milliseconds clock{1'000'000};
    desktop.steadyClock = [&clock] { return clock; };
    kx::DocumentController& controller = kx::DocumentController::shared();
    controller.clockDidChange();
    const QString autosaves = workDir().filePath(QStringLiteral("Autosave"));
    controller.setAutosaveFolder(autosaves);
    controller.setAutosavingDelay(300);
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    const QString path = workDir().filePath(QStringLiteral("Autosaved.vrtp3"));
    makeProject()->saveAsProjectToPath(path, KXSaveOperationSave);
    const auto document = std::dynamic_pointer_cast<KXDocument>(controller.openDocumentWithContentsOfURL(path));
    QElapsedTimer wait;
    wait.start();
    while (document && document->windowControllers().empty() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!document || !host.window || !host.window->project) {
        state.SkipWithError("open failed");
        return;
    }
    KXProject& project = *host.window->project;
    // One photo moves a little, as one undoable step.
    int round = 0;
    const auto edit = [&] {
        KXCanvas& page = *project.currentCanvas();
        const std::int64_t before = document->changeCount();
        const auto& graph = page.graphs()[std::size_t(round % 10)];
        graph->setRelativeRect(graph->relativeRect().offsetBy(round++ % 2 ? -0.01 : 0.01, 0));
        while (document->changeCount() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    edit();
    if (!document->saveDocument())
        state.SkipWithError("save failed");
    QCoreApplication::processEvents();
    std::vector<double> ms;
    std::vector<double> written;
    double kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit();
        clock += std::chrono::seconds(301);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        controller.autosaveDueDocuments();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        while (document->isAutosaving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        written.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
        if (document->hasUnautosavedChanges() || document->autosavedContentsFileURL().isEmpty())
            state.SkipWithError("autosave failed");
        if (ms.size() == 1)
            kb = folderKb(autosaves);
    }
    // The reference: the same autosave written whole on the window's thread, as Document::autosave() does.
    double whole = 0;
    if (!ms.empty()) {
        edit();
        QElapsedTimer timer;
        timer.start();
        if (!document->autosave())
            state.SkipWithError("autosave failed");
        whole = double(timer.nsecsElapsed()) / 1e6;
    }
    desktop.steadyClock = {};
    controller.clockDidChange();
    document->discardChanges();
    document->close();
    controller.setAutosavingDelay(0);
    if (ms.empty())
        return;
    double later = 0;
    for (std::size_t i = 1; i < ms.size(); ++i)
        later += ms[i] / double(ms.size() - 1);
    state.counters["first_ms"] = ms.front();
    state.counters["written_ms"] = written.front();
    state.counters["later_ms"] = later;
    state.counters["autosave_kb"] = kb;
    kxbench::recordFigure("BM_AutosaveAfterSave", "first autosave after a save (window thread)", ms.front(), "ms",
                          kxbench::Goal::AtMost, 100);
    kxbench::recordFigure("BM_AutosaveAfterSave", "later autosave (window thread)", later, "ms", kxbench::Goal::AtMost, 100);
    kxbench::recordFigure("BM_AutosaveAfterSave", "autosave written whole on the window thread (reference)", whole, "ms");
    kxbench::recordFigure("BM_AutosaveAfterSave", "first autosave until its files are written", written.front(), "ms");
    kxbench::recordFigure("BM_AutosaveAfterSave", "autosave folder after the first", kb, "KB");
    kxbench::recordFigure("BM_AutosaveAfterSave", "photos of the project", folderKb(path + QStringLiteral("/Data")), "KB");
}
BENCHMARK(BM_AutosaveAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Draws the current page as the screen does: the page's layer tree at the zoom of a 620-point-wide view.
void drawCurrentPage(KXProject& project) {
    const std::shared_ptr<KXCanvasLayer> layer = project.currentCanvasLayer();
    if (!layer)
        return;
    const kx::Size size = layer->bounds().size;
    kx::BitmapContext context(std::max(1, int(size.width)), std::max(1, int(size.height)));
    layer->renderInContext(context);
    benchmark::DoNotOptimize(context.makeImage());
}

// Whether every photo of the current page has its picture.
bool currentPageComplete(KXProject& project) {
    const std::shared_ptr<KXCanvasLayer> layer = project.currentCanvasLayer();
    if (!layer || !layer->canvas())
        return false;
    for (const auto& graph : layer->canvas()->graphs())
        if (auto* shape = dynamic_cast<KXShape*>(graph.get()); shape && shape->photo() && shape->photo()->renderImage().isNull())
            return false;
    return true;
}

const QString& package() {
    static const QString path = [] {
        const QString p = workDir().filePath(QStringLiteral("Reopen.vrtp3"));
        makeProject()->saveAsProjectToPath(p, KXSaveOperationSave);
        return p;
    }();
    return path;
}

void BM_OpenToFirstPageDrawn(benchmark::State& state) {
    const QString& path = package();
    double peak = 0, firstDraw = 0, complete = 0;
    for (auto _ : state) {
        const std::vector<double> figures = kxbench::runChild({QStringLiteral("open"), path});
        if (figures.size() != 3) {
            state.SkipWithError("open failed");
            break;
        }
        complete += figures[0];
        firstDraw += figures[1];
        peak = std::max(peak, figures[2]);
        state.SetIterationTime(figures[0] / 1000);
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["first_draw_ms"] = firstDraw / double(state.iterations());
    kxbench::recordFigure("BM_OpenToFirstPageDrawn", "open to the first page with its photos", complete / double(state.iterations()),
                          "ms", kxbench::Goal::AtMost, 1000);
    kxbench::recordFigure("BM_OpenToFirstPageDrawn", "first drawing (placeholders)", firstDraw / double(state.iterations()), "ms");
    kxbench::recordFigure("BM_OpenToFirstPageDrawn", "peak resident memory", peak, "MB", kxbench::Goal::AtMost, 400);
}
BENCHMARK(BM_OpenToFirstPageDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3);

void BM_FirstSaveAfterOpening(benchmark::State& state) {
    const QString path = hundredPages().package;
    // The parent's project lets go of the package's files: only the children save it from here on.
    hundredPagesSlot().reset();
    int round = 0, drawn = 0;
    double ms = 0, cpu = 0, drawing = 0, later = 0;
    for (auto _ : state) {
        const std::vector<double> figures = kxbench::runChild({QStringLiteral("first-save"), path, QString::number((round++ * 37) % kManyPages)});
        if (figures.size() != 5) {
            state.SkipWithError("first save failed");
            break;
        }
        ms += figures[0];
        drawn += int(figures[1]);
        cpu += figures[2];
        drawing += figures[3];
        later += figures[4];
        state.SetIterationTime(figures[0] / 1000);
    }
    state.counters["save_ms"] = ms / double(state.iterations());
    state.counters["save_thread_cpu_ms"] = cpu / double(state.iterations());
    state.counters["pages_drawn"] = double(drawn) / double(state.iterations());
    state.counters["drawing_ms"] = drawing / double(state.iterations());
    state.counters["later_save_ms"] = later / double(state.iterations());
    kxbench::recordFigure("BM_FirstSaveAfterOpening", "first save after opening, one page changed", ms / double(state.iterations()),
                          "ms", kxbench::Goal::AtMost, 300);
    kxbench::recordFigure("BM_FirstSaveAfterOpening", "the save after it in the same process", later / double(state.iterations()),
                          "ms", kxbench::Goal::AtMost, 300);
}
BENCHMARK(BM_FirstSaveAfterOpening)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What a child process measures, on one line of numbers.
// "open <package>": complete_ms first_draw_ms peak_rss_mb of opening it and drawing its first page.
// "first-save <package> <page>": save_ms pages_drawn save_thread_cpu_ms drawing_ms later_save_ms of opening
// it, drawing its first page as the window does, moving a photo of the page given and saving in place, then
// moving a photo of another page and saving again.
int childMain(const QStringList& arguments) {
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("open")) {
        QElapsedTimer timer;
        timer.start();
        auto project = KXProject::initWithPath(arguments[1]);
        if (!project || project->canvasCount() != kPages)
            return 1;
        project->currentCanvasLayer()->canvas()->zoomToFitSize({620, 877});
        drawCurrentPage(*project);
        const double firstDraw = double(timer.nsecsElapsed()) / 1e6;
        // The pictures arrive on the main thread; the page is drawn again once they are all there.
        while (!currentPageComplete(*project)) {
            QCoreApplication::processEvents();
            if (!currentPageComplete(*project))
                QThread::usleep(200);
        }
        drawCurrentPage(*project);
        const double complete = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%.3f %.3f %.3f\n", complete, firstDraw, peakRssMb());
        return 0;
    }
    if (arguments.size() >= 3 && arguments[0] == QLatin1String("first-save")) {
        int drawn = 0;
        double drawing = 0;
        kxtest::ProjectHostDouble counting([&drawn, &drawing](KXCanvas& page, const kx::Size& box) {
            ++drawn;
            QElapsedTimer timer;
            timer.start();
            kx::Image image = page.outputImageWithSize(box);
            drawing += double(timer.nsecsElapsed()) / 1e6;
            return image;
        });
        auto project = KXProject::initWithPath(arguments[1]);
        const int index = arguments[2].toInt();
        if (!project || index < 0 || index >= project->canvasCount())
            return 1;
        project->currentCanvasLayer()->canvas()->zoomToFitSize({620, 877});
        drawCurrentPage(*project);
        while (!currentPageComplete(*project)) {
            QCoreApplication::processEvents();
            if (!currentPageComplete(*project))
                QThread::usleep(200);
        }
        drawCurrentPage(*project);
        KXCanvas& page = *project->canvasAtIndex(index);
        const kx::Rect r = page.graphs().front()->relativeRect();
        page.graphs().front()->setRelativeRect(r.offsetBy(index % 2 ? -0.01 : 0.01, 0));
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        if (!project->saveAsProjectToPath(arguments[1], KXSaveOperationSave))
            return 1;
        const double cpu = threadCpuMs() - cpuBefore;
        const double first = double(timer.nsecsElapsed()) / 1e6;
        const int drawnFirst = drawn;
        const double drawingFirst = drawing;
        // A later save in the same process, another page changed: what the first one is to cost as well.
        KXCanvas& other = *project->canvasAtIndex((index + 11) % project->canvasCount());
        const kx::Rect o = other.graphs().front()->relativeRect();
        other.graphs().front()->setRelativeRect(o.offsetBy(index % 2 ? 0.01 : -0.01, 0));
        QCoreApplication::processEvents();
        timer.restart();
        if (!project->saveAsProjectToPath(arguments[1], KXSaveOperationSave))
            return 1;
        std::printf("%.3f %d %.3f %.3f %.3f\n", first, drawnFirst, cpu, drawingFirst, double(timer.nsecsElapsed()) / 1e6);
        return 0;
    }
    return 1;
}

void BM_DecodeOneThumbnail(benchmark::State& state) {
    const QString& photo = cameraPhotos().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadImageThumbnail(photo, 400));
}
BENCHMARK(BM_DecodeOneThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerDocumentClasses();
    kx::Bundle::setMainResourcePath(kResources);
    if (kxbench::isChildRun(argc, argv))
        return childMain(kxbench::childArguments());
    sources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    hundredPagesSlot().reset();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
