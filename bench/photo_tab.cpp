// The photos tab of the resource panel on a pictures folder of 50,000 files (50 folders of 1,000): how long the
// window is blocked at once while the folder is listed, against the goal of 16 ms (one frame at 60 Hz). A
// timer that fires on every turn of the event loop measures the gaps between turns; the longest gap is the
// figure, beside the longest CPU time the main thread spent in one gap (on a busy machine a gap also holds
// time the system gave to other programs, and an idle window shows what the load alone costs). Then the main
// thread's share of one step, alone and repeated; and, for comparison, the time the former listing took on
// the main thread in one piece: the whole walk, then every cell set at once.
//
// The folder is written once under <temporary folder>/kx_bench_photo_tab/home/Pictures (empty files named
// like photos: the listing reads names, not pixels); delete it to write it again.
#include "controls/image_browser_view.h"
#include "images/image_file_types.h"
#include "library/resource_browser_item.h"
#include "library/resource_photo_scan.h"
#include "library/resource_view_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 1000;
constexpr double kGoalMs = 16;

QString home() { return QDir::temp().filePath(QStringLiteral("kx_bench_photo_tab/home")); }
QString pictures() { return home() + QStringLiteral("/Pictures"); }

void makeFolderOnce() {
    const QString done = QDir::temp().filePath(QStringLiteral("kx_bench_photo_tab/written"));
    if (QFileInfo::exists(done))
        return;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = pictures() + QStringLiteral("/Trip %1").arg(f, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            QFile(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    }
    QFile(done).open(QIODevice::WriteOnly);
}

// The pictures folder is $HOME/Pictures when no user-dirs file names another.
void pointPicturesAt(const QString& homeFolder) {
    QDir().mkpath(homeFolder + QStringLiteral("/Pictures"));
    qputenv("HOME", QFile::encodeName(homeFolder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(homeFolder + QStringLiteral("/.config")));
}

// The CPU time of the calling thread: a gap in which the main thread itself was busy, as against one in which
// the machine gave its time to others.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Measures, while it lives, the longest gap between two turns of the event loop (wall time) and the longest
// CPU time the main thread spent within one gap.
class GapMeter {
public:
    GapMeter() : m_lastCpu(threadCpuNs()) {
        m_clock.start();
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, [this] { turn(); });
        m_turn.start();
    }
    // Ends the measure with the gap under way.
    void finish() {
        turn();
        m_turn.stop();
    }
    double longestMs() const { return m_longest / 1e6; }
    double longestBusyMs() const { return m_longestBusy / 1e6; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    void turn() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longest = std::max(m_longest, now - m_lastTurn);
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_lastTurn = now;
        m_lastCpu = cpu;
    }
    QElapsedTimer m_clock;
    QTimer m_turn;
    qint64 m_lastTurn = 0, m_lastCpu = 0, m_longest = 0, m_longestBusy = 0;
};

void BM_PhotoTabListsFiftyThousandFiles(benchmark::State& state) {
    makeFolderOnce();
    double longestBlockMs = 0, longestBusyMs = 0, listedMs = 0, idleBlockMs = 0;
    int listed = 0;
    for (auto _ : state) {
        // The panel is shown and settled first (its first paint is the window's, not the listing's), on an
        // empty pictures folder; then the 50,000 files are listed as at the first show or a Fill Randomly.
        pointPicturesAt(QDir::temp().filePath(QStringLiteral("kx_bench_photo_tab/empty home")));
        QWidget window;
        window.resize(320, 700);
        auto* panel = new KXResourceViewController(nullptr, &window);
        panel->resize(window.size());
        bool done = false;
        QObject::connect(panel, &KXResourceViewController::photosListed, [&] { done = true; });
        window.show();
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents);
        // The floor: the same window doing nothing for a second, on the same machine at the same time.
        {
            GapMeter idle;
            QElapsedTimer second;
            second.start();
            while (second.elapsed() < 1000)
                QApplication::processEvents(QEventLoop::AllEvents);
            idle.finish();
            idleBlockMs = std::max(idleBlockMs, idle.longestMs());
        }
        pointPicturesAt(home());
        done = false;

        GapMeter meter;
        panel->reloadPhotos();
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents);
        meter.finish();
        state.SetIterationTime(meter.longestMs() / 1e3);
        longestBlockMs = std::max(longestBlockMs, meter.longestMs());
        longestBusyMs = std::max(longestBusyMs, meter.longestBusyMs());
        listedMs += meter.elapsedMs();
        listed = int(panel->currentImages().size());
        panel->photoBrowser()->browserModel().queue().waitForDone();
    }
    // The longest time the window could not answer, within it the longest the main thread itself worked, and
    // the longest an idle window could not answer meanwhile (what the machine's load alone costs).
    state.counters["longest_block_ms"] = benchmark::Counter(longestBlockMs);
    state.counters["longest_busy_ms"] = benchmark::Counter(longestBusyMs);
    state.counters["idle_block_ms"] = benchmark::Counter(idleBlockMs);
    state.counters["goal_ms"] = benchmark::Counter(kGoalMs);
    state.counters["listed_ms"] = benchmark::Counter(listedMs / double(state.iterations()));
    state.counters["photos"] = benchmark::Counter(listed);
    kxbench::recordFigure("BM_PhotoTabListsFiftyThousandFiles", "longest block of the window", longestBlockMs, "ms",
                          kxbench::Goal::AtMost, kGoalMs);
    kxbench::recordFigure("BM_PhotoTabListsFiftyThousandFiles", "main thread busy within it", longestBusyMs, "ms");
    kxbench::recordFigure("BM_PhotoTabListsFiftyThousandFiles", "longest block of an idle window", idleBlockMs, "ms");
}
BENCHMARK(BM_PhotoTabListsFiftyThousandFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The main thread's share of one step at the end of the listing, alone: a batch of KXPhotoFolderScan's size
// added to a shown list of 49,000 photos, the list laid out and painted again. Measured on its own with
// repetitions, so that the machine's load (which the measure above cannot leave out) weighs little in the
// median.
void BM_PhotoTabLastStepOnTheMainThread(benchmark::State& state) {
    constexpr int kListed = 49000;
    const auto cells = [](int first, int count) {
        std::vector<kx::ImageBrowserItem> items;
        for (int i = first; i < first + count; ++i) {
            KXImageBrowserItem item;
            item.setPath(QStringLiteral("/photos/Trip %1/IMG_%2.jpg").arg(i / 1000).arg(i % 1000, 4, 10, QLatin1Char('0')));
            items.push_back(item.browserItem());
        }
        return items;
    };
    kx::ImageBrowserView browser;
    browser.resize(320, 700);
    browser.setItems({});
    browser.show();
    for (int first = 0; first < kListed; first += KXPhotoFolderScan::kBatchSize)
        browser.appendItems(cells(first, std::min(KXPhotoFolderScan::kBatchSize, kListed - first)));
    QApplication::processEvents();
    int next = kListed;
    // The mean step of each repetition, the median printed beside the goal.
    static std::vector<double> steps;
    double stepsMs = 0;
    for (auto _ : state) {
        std::vector<kx::ImageBrowserItem> batch = cells(next, KXPhotoFolderScan::kBatchSize);
        next += KXPhotoFolderScan::kBatchSize;
        QElapsedTimer clock;
        clock.start();
        browser.appendItems(std::move(batch));
        browser.doItemsLayout();
        browser.viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        stepsMs += double(clock.nsecsElapsed()) / 1e6;
    }
    browser.browserModel().queue().cancelAll();
    browser.browserModel().queue().waitForDone();
    state.counters["goal_ms"] = benchmark::Counter(kGoalMs);
    steps.push_back(stepsMs / double(std::max<std::int64_t>(1, state.iterations())));
    kxbench::recordFinalFigure("BM_PhotoTabLastStepOnTheMainThread", "one step, median of the repetitions",
                               kxbench::median(steps), "ms", kxbench::Goal::AtMost, kGoalMs);
}
BENCHMARK(BM_PhotoTabLastStepOnTheMainThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// What the window used to wait for in one piece: the walk of the whole folder, then all its cells at once.
void BM_FormerListingInOnePiece(benchmark::State& state) {
    makeFolderOnce();
    for (auto _ : state) {
        kx::ImageBrowserView browser;
        browser.resize(320, 700);
        browser.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const QStringList photos = imageFilesInDirectory(pictures(), true);
        std::vector<kx::ImageBrowserItem> cells;
        for (const QString& path : photos) {
            KXImageBrowserItem item;
            item.setPath(path);
            cells.push_back(item.browserItem());
        }
        browser.setItems(std::move(cells));
        browser.viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["photos"] = benchmark::Counter(double(photos.size()));
        browser.browserModel().queue().cancelAll();
        browser.browserModel().queue().waitForDone();
    }
}
BENCHMARK(BM_FormerListingInOnePiece)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
