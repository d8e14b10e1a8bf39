// SVG documents and PDF pages drawn by librsvg and poppler in drawing processes (drawing_processes.h) beside the
// same drawn in this process, as the program drew them before drawing processes (kx::drawing::InProcessScope):
// each benchmark runs in both ways in one run (argument 0: drawing processes, 1: in the program), and the end
// prints the time of the first against the second, with the goal of at most 1.2 times. Run with
//     --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// so that the two take turns. Real time: drawings are made on worker threads and in other processes.
// - BM_SvgCorpus: 300 SVG files of the desktop's icon themes (every n-th of the files in the folders that
//   scripts/svg_corpus draws from, in sorted order), each drawn at 512 pixels on this thread, as svg_corpus
//   draws them.
// - BM_ClipArtThumbnails: an image browser, as the clip-art panel shows a folder, listing 100 drawings
//   beyond the program's own readers (text, gradients, a blurred shadow), until every thumbnail is made.
// - BM_OpenPackageOfDrawings: a package whose page shows 20 such drawings, opened and its page drawn.
// - BM_OpenPdfOfPages: a PDF of 20 pages of text and shapes, counted and each page drawn at 256 pixels by as
//   many threads as the thumbnails get, as the template chooser shows a PDF's pages.
// - BM_FirstDrawing: one such drawing at 256 pixels, the first of a fresh process of this program (timed in that
//   process: with drawing processes, starting one and loading librsvg there; in the program, loading librsvg).
// - BM_WarmDrawing: the same drawing again and again, once the drawing processes (or the module) are loaded.
// The drawing processes are warm after the first repetition, as in a program that has drawn before.
#include "controls/image_browser_view.h"
#include "document/project.h"
#include "images/drawing_processes.h"
#include "images/image_loading.h"
#include "images/worker_threads.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "support/project_host_double.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kCorpusFiles = 300;
constexpr int kThumbnailDrawings = 100;
constexpr int kPackageDrawings = 20;
constexpr int kPdfPages = 20;

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// Drawing processes (0) or the program (1), as the benchmark's argument says, for the time of one benchmark.
class Mode {
public:
    explicit Mode(const benchmark::State& state) {
        if (state.range(0) == 1)
            m_inProgram.emplace();
    }

private:
    std::optional<kx::drawing::InProcessScope> m_inProgram;
};

// The times measured, by benchmark name and argument, for the comparison at the end.
std::map<std::string, std::map<int, std::vector<double>>>& times() {
    static std::map<std::string, std::map<int, std::vector<double>>> all;
    return all;
}

void record(benchmark::State& state, const char* name, const std::vector<double>& seconds) {
    std::vector<double>& kept = times()[name][int(state.range(0))];
    kept.insert(kept.end(), seconds.begin(), seconds.end());
}

QStringList corpus() {
    static const QStringList files = [] {
        QStringList all;
        for (const char* folder : {"/usr/share/icons/Adwaita", "/usr/share/icons/Tango", "/usr/share/icons/hicolor"}) {
            QDirIterator it(QLatin1String(folder), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                all << it.next();
        }
        all.sort();
        QStringList chosen;
        const qsizetype step = std::max<qsizetype>(1, all.size() / kCorpusFiles);
        for (qsizetype i = 0; i < all.size() && chosen.size() < kCorpusFiles; i += step)
            chosen << all[i];
        return chosen;
    }();
    return files;
}

// A piece of clip-art beyond the program's own readers: a gradient, shapes, a text and a blurred shadow, each
// different by its number.
QByteArray clipArt(int number) {
    QRandomGenerator random(quint32(1000 + number));
    QByteArray paths;
    for (int i = 0; i < 40; ++i) {
        QByteArray d = "M" + QByteArray::number(random.bounded(200)) + " " + QByteArray::number(random.bounded(200));
        for (int c = 0; c < 3; ++c) {
            d += " C";
            for (int k = 0; k < 6; ++k)
                d += " " + QByteArray::number(random.bounded(200));
        }
        paths += "<path d=\"" + d + " Z\" fill=\"#" + QByteArray::number(random.bounded(0x1000000), 16).rightJustified(6, '0') +
                 "\" fill-opacity=\"0.7\" stroke=\"#202020\" stroke-width=\"1.5\"/>";
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\"><defs>"
           "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff8e0\"/>"
           "<stop offset=\"1\" stop-color=\"#e0f0ff\"/></linearGradient><filter id=\"s\"><feGaussianBlur "
           "stdDeviation=\"3\"/></filter></defs><rect width=\"200\" height=\"200\" rx=\"20\" fill=\"url(#g)\"/>"
           "<g filter=\"url(#s)\" opacity=\"0.4\">" + paths + "</g><g>" + paths + "</g><text x=\"20\" y=\"185\" "
           "font-family=\"sans-serif\" font-size=\"24\">Clip " + QByteArray::number(number) + "</text></svg>";
}

QStringList clipArtFiles(const QString& folderName, int count) {
    const QString folder = workDir().filePath(folderName);
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("clip %1.svg").arg(i));
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(clipArt(i));
        }
        files << path;
    }
    return files;
}

void BM_SvgCorpus(benchmark::State& state) {
    const Mode mode(state);
    const QStringList files = corpus();
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& path : files)
            benchmark::DoNotOptimize(rasterizeSVGFile(path, 512, 512));
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    record(state, "BM_SvgCorpus", seconds);
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_SvgCorpus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ClipArtThumbnails(benchmark::State& state) {
    const Mode mode(state);
    std::vector<kx::ImageBrowserItem> items;
    for (const QString& path : clipArtFiles(QStringLiteral("thumbnails"), kThumbnailDrawings)) {
        kx::ImageBrowserItem item;
        item.uid = item.path = path;
        item.title = QFileInfo(path).fileName();
        items.push_back(item);
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        kx::ImageBrowserView view;
        view.resize(900, 700);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setItems(items);
        const auto allMade = [&] {
            for (int i = 0; i < kThumbnailDrawings; ++i)
                if (!view.browserModel().hasThumbnail(i))
                    return false;
            return true;
        };
        while (!allMade()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        view.browserModel().queue().waitForDone();
    }
    record(state, "BM_ClipArtThumbnails", seconds);
}
BENCHMARK(BM_ClipArtThumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

QString packageOfDrawings() {
    static const QString package = [] {
        const QString path = workDir().filePath(QStringLiteral("Drawings.vrtp3"));
        KXProject project;
        KXCanvas& page = *project.canvasAtIndex(0);
        const QStringList files = clipArtFiles(QStringLiteral("package"), kPackageDrawings);
        for (int i = 0; i < kPackageDrawings; ++i) {
            auto shape = std::make_shared<KXShape>();
            shape->setText(nullptr);
            page.addGraph(shape);
            shape->setRelativeRect({0.02 + 0.24 * (i % 4), 0.02 + 0.19 * (i / 4), 0.22, 0.17});
            shape->photo()->setImagePath(files[i]);
            shape->setSelected(false);
        }
        return project.saveAsProjectToPath(path, KXSaveOperationSaveAs) ? path : QString();
    }();
    return package;
}

void BM_OpenPackageOfDrawings(benchmark::State& state) {
    const kxtest::ProjectHostDouble host;
    const QString package = packageOfDrawings();
    if (package.isEmpty()) {
        state.SkipWithError("the package could not be saved");
        return;
    }
    const Mode mode(state);
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const std::unique_ptr<KXProject> project = KXProject::initWithPath(package, &error);
        if (!project) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(project->canvasAtIndex(0)->outputImageWithSize({1200, 1200}));
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    record(state, "BM_OpenPackageOfDrawings", seconds);
}
BENCHMARK(BM_OpenPackageOfDrawings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

QString pdfOfPages() {
    static const QString pdf = [] {
        const QString path = workDir().filePath(QStringLiteral("pages.pdf"));
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QRandomGenerator random(20);
        for (int p = 0; p < kPdfPages; ++p) {
            if (p > 0)
                writer.newPage();
            for (int i = 0; i < 60; ++i) {
                painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000u));
                painter.drawEllipse(QRectF(random.bounded(500), random.bounded(760), 20 + random.bounded(80),
                                           20 + random.bounded(80)));
            }
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
            for (int line = 0; line < 40; ++line)
                painter.drawText(QPointF(40, 40 + line * 18),
                                 QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                                     .arg(p + 1)
                                     .arg(line + 1));
        }
        return path;
    }();
    return pdf;
}

void BM_OpenPdfOfPages(benchmark::State& state) {
    const QString pdf = pdfOfPages();
    const Mode mode(state);
    QThreadPool threads;
    threads.setMaxThreadCount(backgroundThreadCount());
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int pages = pdfPageCount(pdf);
        std::atomic<int> drawn{0};
        for (int p = 0; p < pages; ++p)
            threads.start([&, p] { drawn += !rasterizePDFPage(pdf, p, 256, 256).isNull(); });
        threads.waitForDone();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        if (pages != kPdfPages || drawn != kPdfPages) {
            state.SkipWithError("the PDF's pages were not drawn");
            return;
        }
    }
    record(state, "BM_OpenPdfOfPages", seconds);
}
BENCHMARK(BM_OpenPdfOfPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr char kFirstDrawingVariable[] = "KX_BENCH_FIRST_DRAWING";

// One drawing of a piece of clip-art at 256 pixels, timed: its seconds, or a negative number when it gave no image.
double timedDrawing(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    const bool drawn = !rasterizeSVGFile(path, 256, 256).isNull();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return drawn ? seconds : -1;
}

// In a fresh process of this program (KX_BENCH_FIRST_DRAWING set to "0" or "1", the mode): the first drawing,
// printed in seconds.
int firstDrawingOfAFreshProcess(const char* mode) {
    std::optional<kx::drawing::InProcessScope> inProgram;
    if (QByteArray(mode) == "1")
        inProgram.emplace();
    std::printf("%.6f\n", timedDrawing(clipArtFiles(QStringLiteral("first"), 1).front()));
    return 0;
}

void BM_FirstDrawing(benchmark::State& state) {
    clipArtFiles(QStringLiteral("first"), 1);
    std::vector<double> seconds;
    for (auto _ : state) {
        QProcess fresh;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kFirstDrawingVariable), QString::number(state.range(0)));
        environment.insert(QStringLiteral("TMPDIR"), workDir().path());
        fresh.setProcessEnvironment(environment);
        fresh.start(QStringLiteral("/proc/self/exe"), {});
        fresh.waitForFinished(-1);
        bool ok = false;
        const double s = QString::fromLatin1(fresh.readAllStandardOutput().trimmed()).toDouble(&ok);
        if (!ok || s < 0) {
            state.SkipWithError("the fresh process drew nothing");
            return;
        }
        state.SetIterationTime(s);
        seconds.push_back(s);
    }
    record(state, "BM_FirstDrawing", seconds);
}
BENCHMARK(BM_FirstDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_WarmDrawing(benchmark::State& state) {
    const Mode mode(state);
    const QString path = clipArtFiles(QStringLiteral("first"), 1).front();
    timedDrawing(path);  // the drawing process started, or the module loaded
    std::vector<double> seconds;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < 20; ++i)
            total += timedDrawing(path);
        seconds.push_back(total / 20);
    }
    record(state, "BM_WarmDrawing", seconds);
    state.counters["drawings"] = 20;
}
BENCHMARK(BM_WarmDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Each benchmark's median time with drawing processes against its median time in the program.
void recordComparisons() {
    for (const auto& [name, byMode] : times()) {
        const auto processes = byMode.find(0), inProgram = byMode.find(1);
        if (processes == byMode.end() || inProgram == byMode.end())
            continue;
        const double a = kxbench::median(processes->second), b = kxbench::median(inProgram->second);
        kxbench::recordFigure(name, "with drawing processes, median", a * 1e3, "ms");
        kxbench::recordFigure(name, "in the program, median", b * 1e3, "ms");
        // A fresh process's first drawing starts a drawing process, which nothing can spare: it is shown, with no goal.
        const bool first = name == "BM_FirstDrawing";
        kxbench::recordFigure(name, "drawing processes against the program", b > 0 ? a / b : 0, "x",
                              first ? kxbench::Goal::None : kxbench::Goal::AtMost, first ? 0 : 1.2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const char* mode = std::getenv(kFirstDrawingVariable))
        return firstDrawingOfAFreshProcess(mode);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    recordComparisons();
    kxbench::printFigures();
    return 0;
}
