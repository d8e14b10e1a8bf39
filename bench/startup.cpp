// Start-up: how long `kollage` takes, from its start to its first window being exposed and painted, against a bare
// Qt Widgets program that shows an empty main window of the same size with a menu bar, and how much memory it holds
// then. Both are started in turn, in the same run, on one X server (Xvfb, started here on a free display), with the
// same environment and fresh, empty settings folders; each prints a line when its first window is on the screen
// (KX_REPORT_FIRST_WINDOW) and quits, with its resident memory (VmRSS) at that moment just before. The time runs
// from the start of the process to that line, as a watch outside would take it: it includes loading the program's
// shared libraries.
// The document window is built a tenth of a second after the document asks for it (a pause the application must
// keep); the application reports how long that pause lasted, and its own time is its whole time with the pause (at
// most its 100 ms) left out.
// The settings say not to show the welcome panel, but for BM_FirstWindowWithWelcome, where it shows at launch beside
// the template chooser, whose first picture is then timed. With no argument the first window is the template chooser
// the document window starts from; a path shows an opening progress window first, so for a path the time runs to the
// document window's first picture (KX_REPORT_FIRST_WINDOW=KXMainWindow). Four starts of the application are timed,
// each beside the bare program in the same run, the two taking turns which goes first: with no argument
// (BM_FirstWindow), with no argument and the welcome window (BM_FirstWindowWithWelcome), with the largest built-in template (BM_FirstWindowLargestTemplate) and with a project of 20
// pages holding 200 photos, written by the benchmark (BM_FirstWindowLargeProject).
// Counters (medians over the rounds): bare_ms and kollage_ms (whole times), pause_ms (the pause, reported apart),
// own_ms (kollage_ms without the pause), ratio (the median of each round's own time over the bare program's time in
// that round), rss_mb and bare_rss_mb (resident memory at the first window), peak_rss_mb (the most the application
// held until then), load1 (the machine's load average over the last minute, at the end). The iteration time is the
// application's whole time. The goals, printed beside the figures at the end: an own time of at most 1.5 times the
// bare window's and at most 80 MB resident at the first window, with and without the welcome window; the large
// project shown in its window within 0.5 s of the start.
// Usage: bench_startup [--benchmark_filter=...]; KX_STARTUP_APP and KX_STARTUP_BARE name other programs.
#include "app/first_window_report.h"
#include "bench_goals.h"
#include "document/window_pause.h"
#include "document/page_insertion.h"
#include "document/project.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/foundation/user_defaults.h"
#include "support/project_host_double.h"
#include "support/x_server.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// No start may take longer than this; a program that does is reported as failing, not timed.
constexpr int kStartLimitMs = 60'000;

std::string programPath(const char* variable, const char* builtPath) {
    const char* fromEnvironment = std::getenv(variable);
    return fromEnvironment && *fromEnvironment ? fromEnvironment : builtPath;
}

// A child process started with posix_spawn; its standard output (when captured) comes through a pipe.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Child child;
    int error = 0;
    child.pid = kxtest::spawnProgram(arguments, environment, pipeFds[1], -1, &error);
    close(pipeFds[1]);
    if (child.pid < 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(error));
    }
    child.output = pipeFds[0];
    return child;
}

// Reads from `fd` until `line` has arrived: what came before it, or nothing when the output ended or the limit
// passed first.
std::optional<std::string> readUntilLine(int fd, const std::string& line, int limitMs) {
    std::string received;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const size_t at = received.find(line + '\n');
        if (at != std::string::npos && (at == 0 || received[at - 1] == '\n'))
            return received.substr(0, at);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd poller{fd, POLLIN, 0};
        const int ready = poll(&poller, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        received.append(buffer, static_cast<size_t>(count));
    }
}

// The "<name> <value>" lines a program prints before its report line.
std::map<std::string, double> figuresOf(const std::string& output) {
    std::map<std::string, double> figures;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        const size_t space = line.find(' ');
        if (space != std::string::npos) {
            char* parsedEnd = nullptr;
            const double value = std::strtod(line.c_str() + space + 1, &parsedEnd);
            if (parsedEnd && *parsedEnd == '\0')
                figures[line.substr(0, space)] = value;
        }
        start = end + 1;
    }
    return figures;
}

void finish(Child& child, bool kill) {
    if (kill)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.output);
}

// An X server of our own on the first free display, for as long as the object lives.
class XvfbDisplay {
public:
    XvfbDisplay() : server_("/usr/bin/Xvfb", kStartLimitMs) {
        if (server_.display().empty())
            throw std::runtime_error("Xvfb did not start");
    }
    const std::string& name() const { return server_.display(); }

private:
    kxtest::XServer server_;
};

// The environment both programs start in: our display, Qt's X11 platform, the report, and settings
// folders of their own so that no user setting changes what they do.
std::vector<std::string> programEnvironment(const std::string& display, const std::filesystem::path& home, bool welcome) {
    const std::vector<std::string> replaced = {"DISPLAY",       "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",           "XDG_CONFIG_HOME",
                                               "XDG_DATA_HOME", "XDG_STATE_HOME",  kFirstWindowReportVariable};
    std::vector<std::string> entries;
    for (const std::string& entry : kxtest::processEnvironment()) {
        const std::string key = entry.substr(0, entry.find('='));
        if (std::find(replaced.begin(), replaced.end(), key) == replaced.end())
            entries.push_back(entry);
    }
    entries.push_back("DISPLAY=" + display);
    entries.push_back("QT_QPA_PLATFORM=xcb");
    entries.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    entries.push_back("XDG_DATA_HOME=" + (home / "data").string());
    // No autosave left by the person's own sessions is offered before the first window.
    entries.push_back("XDG_STATE_HOME=" + (home / "state").string());
    entries.push_back(std::string(kFirstWindowReportVariable) + "=1");
    // The application's settings: no welcome panel unless asked, so that the document window comes first.
    const QString settings = QString::fromStdString((home / "config" / "kollage").string());
    QDir().mkpath(settings);
    kx::UserDefaults defaults(settings + QStringLiteral("/Kollage.conf"));
    defaults.setValue(QStringLiteral("KXShowWelcomePanel"), welcome);
    defaults.synchronize();
    return entries;
}

struct FirstWindow {
    double ms = 0;                         // from the start of the process to its report line
    std::map<std::string, double> figures;  // what the program measured of itself then
};

// The start of `program` to its report, or nothing when it did not report.
std::optional<FirstWindow> timeFirstWindow(const std::string& program, std::vector<std::string> environment,
                                           const std::string& argument = {}, const std::string& windowClass = {}) {
    if (!windowClass.empty())
        for (std::string& entry : environment)
            if (entry.rfind(std::string(kFirstWindowReportVariable) + "=", 0) == 0)
                entry = std::string(kFirstWindowReportVariable) + "=" + windowClass;
    const auto start = Clock::now();
    Child child = spawn(argument.empty() ? std::vector<std::string>{program} : std::vector<std::string>{program, argument},
                        environment);
    const std::optional<std::string> output = readUntilLine(child.output, kFirstWindowReportLine, kStartLimitMs);
    const auto shown = Clock::now();
    finish(child, !output);
    if (!output)
        return std::nullopt;
    return FirstWindow{std::chrono::duration<double, std::milli>(shown - start).count(), figuresOf(*output)};
}

double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double oneMinute = -1;
    loadavg >> oneMinute;
    return oneMinute;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The largest template among the built-in ones: the calendar of twelve months.
std::string largestTemplate() {
    return std::string(KX_SOURCE_DIR) + "/resources/Templates/Calendars/Twelve Month Calendar";
}

// A project package of 20 pages of 1600 x 1200 pixels, each with 10 photos of its own (1600 x 1200 JPEG
// files with detail at every scale), written once into `folder`.
std::string largeProject(const std::filesystem::path& folder) {
    const QString package = QString::fromStdString((folder / "Large.vrtp3").string());
    if (QDir(package).exists())
        return package.toStdString();
    registerModelClasses();
    registerDocumentClasses();
    // The Quick Look pictures are not what is measured.
    std::optional<kxtest::ProjectHostDouble> grey(std::in_place, [](KXCanvas&, const kx::Size& size) {
        QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        return kx::Image(image);
    });
    const QString photos = QString::fromStdString((folder / "photos").string());
    QDir().mkpath(photos);
    KXProject project;
    project.removeAllCanvasLayers();
    for (int p = 0; p < 20; ++p) {
        auto page = std::make_shared<KXCanvas>();
        const KXSize size(1600, 1200, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->setMarginRect({0, 0, 1600, 1200});
        project.createNewLayerWithCanvas(page);
        for (int i = 0; i < 10; ++i) {
            QImage photo(1600, 1200, QImage::Format_RGB32);
            QPainter painter(&photo);
            painter.fillRect(photo.rect(), QColor::fromHsv((p * 10 + i) * 7 % 360, 160, 200));
            for (int line = 0; line < 300; ++line) {
                painter.setPen(QColor::fromHsv((line * 37 + i) % 360, 200, 120 + line % 100));
                painter.drawLine((line * 53) % 1600, 0, (line * 97) % 1600, 1200);
            }
            painter.end();
            const QString path = photos + QStringLiteral("/photo_%1_%2.jpg").arg(p).arg(i);
            photo.save(path, "JPEG", 90);
            auto shape = photoShapeWithPath(path);
            shape->setRelativeRect({0.02 + 0.19 * (i % 5), 0.1 + 0.45 * (i / 5), 0.18, 0.35});
            shape->setAspectRatio(4.0 / 3.0);
            page->addGraph(shape);
        }
    }
    QString error;
    const bool saved = project.saveAsProjectToPath(package, KXSaveOperationSave, &error);
    grey.reset();
    if (!saved)
        throw std::runtime_error("cannot write the large project: " + error.toStdString());
    return package.toStdString();
}

// The goals the start-ups are held to.
struct StartGoals {
    std::optional<double> ownRatio;       // own time over the bare window's, at most
    std::optional<double> residentMb;     // resident memory at the first window, at most
    std::optional<double> wholeMs;        // the whole time to the window, at most
    bool welcome = false;                 // whether the welcome window shows at launch
};

// Times the application started with `argument` (none when empty) against the bare program, both in turn
// on one X server. With a window class, the application's time runs to the first window of that class.
void timeAgainstBare(benchmark::State& state, const std::string& name, const std::string& argument,
                     const std::string& windowClass, const StartGoals& goals) {
    const std::string application = programPath("KX_STARTUP_APP", KX_STARTUP_APP);
    const std::string bare = programPath("KX_STARTUP_BARE", KX_STARTUP_BARE);
    std::optional<XvfbDisplay> display;
    try {
        display.emplace();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    char homeTemplate[] = "/tmp/kx-startup-XXXXXX";
    if (!mkdtemp(homeTemplate)) {
        state.SkipWithError("cannot make a settings folder");
        return;
    }
    const std::filesystem::path home(homeTemplate);
    const std::vector<std::string> environment = programEnvironment(display->name(), home, goals.welcome);

    // The first start of each fills the page cache and the settings folders; it is not counted.
    std::vector<double> bareTimes, wholeTimes, pauses, ownTimes, ratios, resident, peakResident, bareResident;
    bool failed = !timeFirstWindow(bare, environment) || !timeFirstWindow(application, environment, argument, windowClass);
    bool bareFirst = true;
    for (auto _ : state) {
        if (failed)
            break;
        // The order changes every round, so that neither program always follows the other.
        std::optional<FirstWindow> bareStart, applicationStart;
        if (bareFirst) {
            bareStart = timeFirstWindow(bare, environment);
            applicationStart = timeFirstWindow(application, environment, argument, windowClass);
        } else {
            applicationStart = timeFirstWindow(application, environment, argument, windowClass);
            bareStart = timeFirstWindow(bare, environment);
        }
        bareFirst = !bareFirst;
        const auto pause = applicationStart ? applicationStart->figures.find("window_pause_ms")
                                            : std::map<std::string, double>::const_iterator();
        if (!bareStart || !applicationStart || pause == applicationStart->figures.end()) {
            failed = true;
            break;
        }
        // The pause is left out as far as it lasted its 100 ms: a pause that work made longer counts the rest.
        const double own = applicationStart->ms - std::min(pause->second, double(kWindowControllerPauseMs));
        bareTimes.push_back(bareStart->ms);
        wholeTimes.push_back(applicationStart->ms);
        pauses.push_back(pause->second);
        ownTimes.push_back(own);
        ratios.push_back(own / bareStart->ms);
        resident.push_back(applicationStart->figures[kFirstWindowResidentFigure] / 1024);
        peakResident.push_back(applicationStart->figures[kFirstWindowPeakResidentFigure] / 1024);
        bareResident.push_back(bareStart->figures[kFirstWindowResidentFigure] / 1024);
        state.SetIterationTime(applicationStart->ms / 1000.0);
    }
    std::filesystem::remove_all(home);
    if (failed) {
        state.SkipWithError("a program did not show its first window or did not report its pause");
        return;
    }
    state.counters["bare_ms"] = median(bareTimes);
    state.counters["kollage_ms"] = median(wholeTimes);
    state.counters["pause_ms"] = median(pauses);
    state.counters["own_ms"] = median(ownTimes);
    state.counters["ratio"] = median(ratios);
    state.counters["rss_mb"] = median(resident);
    state.counters["peak_rss_mb"] = median(peakResident);
    state.counters["bare_rss_mb"] = median(bareResident);
    state.counters["load1"] = loadAverage();
    using kxbench::Goal;
    kxbench::recordFigure(name, "bare window, whole time", median(bareTimes), "ms");
    kxbench::recordFigure(name, "kollage, whole time", median(wholeTimes), "ms", goals.wholeMs ? Goal::AtMost : Goal::None,
                          goals.wholeMs.value_or(0));
    kxbench::recordFigure(name, "pause before the window (left out)", median(pauses), "ms");
    kxbench::recordFigure(name, "own time / bare window (per round)", median(ratios), "x",
                          goals.ownRatio ? Goal::AtMost : Goal::None, goals.ownRatio.value_or(0));
    kxbench::recordFigure(name, "resident memory at the window", median(resident), "MB",
                          goals.residentMb ? Goal::AtMost : Goal::None, goals.residentMb.value_or(0));
    kxbench::recordFigure(name, "peak resident memory until the window", median(peakResident), "MB");
    kxbench::recordFigure(name, "bare window's resident memory", median(bareResident), "MB");
    kxbench::recordFigure(name, "load average (1 min) at the end", loadAverage(), "");
}

void BM_FirstWindow(benchmark::State& state) {
    timeAgainstBare(state, "BM_FirstWindow", {}, {}, {.ownRatio = 1.5, .residentMb = 80, .wholeMs = {}});
}
BENCHMARK(BM_FirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_FirstWindowWithWelcome(benchmark::State& state) {
    // The welcome window shows first; the template chooser after it is what is timed.
    timeAgainstBare(state, "BM_FirstWindowWithWelcome", {}, "KXTemplateWindow",
                    {.ownRatio = {}, .residentMb = 80, .wholeMs = {}, .welcome = true});
}
BENCHMARK(BM_FirstWindowWithWelcome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_FirstWindowLargestTemplate(benchmark::State& state) {
    // A path shows the opening progress window first; the document window is what is timed.
    timeAgainstBare(state, "BM_FirstWindowLargestTemplate", largestTemplate(), "KXMainWindow", {});
}
BENCHMARK(BM_FirstWindowLargestTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_FirstWindowLargeProject(benchmark::State& state) {
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kx-startup-large-project";
    std::string project;
    try {
        std::filesystem::create_directories(folder);
        project = largeProject(folder);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    timeAgainstBare(state, "BM_FirstWindowLargeProject", project, "KXMainWindow", {.ownRatio = {}, .residentMb = {}, .wholeMs = 500});
}
BENCHMARK(BM_FirstWindowLargeProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    // Writing the large project needs images and fonts, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kxbench::printFigures();
    return 0;
}
