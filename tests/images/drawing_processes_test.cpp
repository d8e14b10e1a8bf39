// librsvg and poppler draw in drawing processes that the program keeps warm and stops at a drawing's limits: a
// drawing held in a library (by a picture that takes minutes to decode, or gigabytes) is stopped at its time or
// memory and is a damaged picture, as is one whose drawing process is killed under it; the document is refused
// from then on without a drawing process spent on it; and while one drawing is held, others are served.
// The drawings here are handed to the drawing processes directly: the check in front of librsvg would refuse
// most of them, and what is tested is the bound behind it.
#include "images/drawing_processes.h"
#include "images/image_cache.h"
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "platform/gfx/bitmap_context.h"
#include "support/hostile_drawings.h"
#include "support/qt_message_check.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kx::drawing::Failure;

// Text lies beyond the program's own readers, so this drawing is always drawn by librsvg.
const QByteArray kLibraryTextDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 40\"><rect width=\"80\" height=\"40\" "
    "fill=\"#ffffe0\"/><text x=\"6\" y=\"30\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#000080\">Ab</text>"
    "</svg>";

// What /proc says of one of this process's children.
struct ChildProcess {
    pid_t pid = 0;
    qint64 processorTicks = 0;
    qint64 residentBytes = 0;
    qint64 peakResidentBytes = 0;
};

// A line "Name:   123 kB" of /proc/<pid>/status, in bytes.
qint64 statusBytes(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// This process's drawing processes.
std::vector<ChildProcess> childDrawingProcesses() {
    std::vector<ChildProcess> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open || text.mid(open + 1, close - open - 1) != "kollage_drawing")
            continue;
        // After the name: state, parent, ... and, as the 12th and 13th fields after it, user and system time.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() <= 12 || fields[1].toInt() != int(::getpid()))
            continue;
        QFile statusFile(QStringLiteral("/proc/%1/status").arg(pid));
        const QByteArray status = statusFile.open(QIODevice::ReadOnly) ? statusFile.readAll() : QByteArray();
        found.push_back({pid, fields[11].toLongLong() + fields[12].toLongLong(), statusBytes(status, "VmRSS"),
                         statusBytes(status, "VmHWM")});
    }
    return found;
}

// A drawing made on a thread of its own, to be waited for.
class DrawingOnAThread {
public:
    DrawingOnAThread(QByteArray svg, QSize pixels)
        : m_thread([this, svg = std::move(svg), pixels] {
              m_drawing = kx::drawing::drawSvg(svg, kx::drawing::dataKey(svg), pixels);
              m_done = true;
          }) {}
    ~DrawingOnAThread() {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done; }
    const kx::drawing::Drawing& result() {
        if (m_thread.joinable())
            m_thread.join();
        return m_drawing;
    }

private:
    kx::drawing::Drawing m_drawing;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Waits until one of the drawing processes that were idle (`before`) has spent a fifth of a second's processor
// time on the drawing under way, and gives it (a drawing process at rest spends none); nothing when the drawing
// ends first.
std::optional<ChildProcess> drawingProcessAtWork(const std::vector<ChildProcess>& before,
                                                 const DrawingOnAThread& drawing) {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    while (!drawing.done()) {
        for (const ChildProcess& child : childDrawingProcesses()) {
            for (const ChildProcess& idle : before) {
                if (idle.pid == child.pid && child.processorTicks - idle.processorTicks > ticks / 5)
                    return child;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

QImage drawnByItsPicture(const QByteArray& svg, int side) {
    const auto picture = KXSVGImage::imageWithSVGData(svg);
    kx::BitmapContext context(side, side / 2);
    picture->drawInRect(context, kx::Rect(0, 0, side, side / 2));
    return context.makeImage().qimage();
}

bool drawsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// The document with a comment after it that no other call's holds: a document whose drawing was stopped is
// refused from then on, so a test that stops one draws a document of its own each time it runs.
QByteArray ofItsOwn(const QByteArray& svg) {
    static std::atomic<int> documents{0};
    return svg + "<!-- " + QByteArray::number(++documents) + " -->";
}

// The drawing processes at rest, after a drawing that leaves one of them warm for the next.
std::vector<ChildProcess> warmDrawingProcesses() {
    EXPECT_TRUE(drawsSomething(drawnByItsPicture(kLibraryTextDrawing, 40)));
    return childDrawingProcesses();
}

}  // namespace

TEST(DrawingProcesses, ADrawingProcessStaysForTheNextDrawing) {
    const QImage first = drawnByItsPicture(kLibraryTextDrawing, 80);
    ASSERT_TRUE(drawsSomething(first));
    const std::vector<ChildProcess> warm = childDrawingProcesses();
    ASSERT_FALSE(warm.empty());
    const QByteArray other = QByteArray(kLibraryTextDrawing).replace("Ab", "Cd");
    EXPECT_TRUE(drawsSomething(drawnByItsPicture(other, 120)));
    // The same drawing processes drew it: none was started or ended meanwhile.
    std::vector<pid_t> before, after;
    for (const ChildProcess& c : warm)
        before.push_back(c.pid);
    for (const ChildProcess& c : childDrawingProcesses())
        after.push_back(c.pid);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST(DrawingProcesses, ADrawingHeldInTheLibraryHoldsNoOtherDrawing) {
    const kxtest::ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing an SVG document: it took longer than"));
    const QByteArray held = ofItsOwn(kxtest::svgShowingPicture("image/jpeg", kxtest::manyScansJpeg()));
    const std::vector<ChildProcess> before = warmDrawingProcesses();
    // Drawn large, it may take a few seconds; decoding its picture would take minutes.
    DrawingOnAThread drawing(held, QSize(3072, 3072));
    ASSERT_TRUE(drawingProcessAtWork(before, drawing)) << "no drawing process took the drawing";
    // Meanwhile other drawings, of a new document and of one drawn before, are made.
    const QByteArray fresh = QByteArray(kLibraryTextDrawing).replace("Ab", "Ef");
    EXPECT_TRUE(drawsSomething(drawnByItsPicture(fresh, 160)));
    EXPECT_TRUE(drawsSomething(drawnByItsPicture(kLibraryTextDrawing, 64)));
    EXPECT_FALSE(drawing.done()) << "the held drawing ended before the others were drawn";
    const kx::drawing::Drawing& result = drawing.result();
    EXPECT_EQ(result.outcome.failure, Failure::Stopped);
    EXPECT_EQ(result.outcome.reason, kx::drawing::timeLimitReason(kx::drawing::timeLimitMs(3072 * 3072)));
    EXPECT_TRUE(result.image.isNull());
}

TEST(DrawingProcesses, ADrawingWhoseProcessIsKilledIsDamagedAndTheNextIsServed) {
    const kxtest::ExpectedQtWarning stopped(
        QStringLiteral("^Stopped drawing an SVG document: its drawing process ended \\(signal 9\\)$"));
    const QByteArray held =
        ofItsOwn(kxtest::svgShowingPicture("image/jpeg", kxtest::manyScansJpeg(QSize(2000, 1992))));
    const std::vector<ChildProcess> before = warmDrawingProcesses();
    // Drawn large, it may take a few seconds, which leaves time to kill its drawing process first.
    DrawingOnAThread drawing(held, QSize(4096, 4096));
    const std::optional<ChildProcess> atWork = drawingProcessAtWork(before, drawing);
    ASSERT_TRUE(atWork) << "no drawing process took the drawing";
    ASSERT_EQ(::kill(atWork->pid, SIGKILL), 0);
    const kx::drawing::Drawing& result = drawing.result();
    EXPECT_EQ(result.outcome.failure, Failure::Stopped);
    EXPECT_TRUE(result.image.isNull());

    // The next drawing is served by a drawing process started anew.
    EXPECT_TRUE(drawsSomething(drawnByItsPicture(ofItsOwn(QByteArray(kLibraryTextDrawing).replace("Ab", "Gh")), 96)));
    // The killed drawing's document is refused, with its reason, and no drawing process works on it again.
    const std::vector<ChildProcess> idle = childDrawingProcesses();
    const kx::drawing::Drawing again = kx::drawing::drawSvg(held, kx::drawing::dataKey(held), QSize(32, 32));
    EXPECT_EQ(again.outcome.failure, Failure::Refused);
    EXPECT_EQ(again.outcome.reason, QStringLiteral("its drawing process ended (signal 9)"));
    const std::vector<ChildProcess> after = childDrawingProcesses();
    ASSERT_EQ(after.size(), idle.size());
    // An idle drawing process may still be charged a clock tick or two (the end of its last reply, a
    // sanitizer's thread waking); reading the document would take far more than a tenth of a second.
    const long ticks = ::sysconf(_SC_CLK_TCK);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_LT(after[i].processorTicks - idle[i].processorTicks, ticks / 10)
            << "a drawing process worked on the document";
}

// A busy machine (here: the drawing processes halted, as a scheduler that hands them no time would) stretches a
// drawing's wall-clock time, not its work: a drawing is held to its time limit in processor time, and only one
// whose drawing process waits far longer (wallClockLimitMs) is stopped by the clock.
TEST(DrawingProcesses, ADrawingIsHeldToItsProcessorTimeAndTheWallClockOnlyStopsOneThatWaits) {
    // Warm before the limits: a fresh drawing process's first drawing (its fonts) may take longer than them.
    warmDrawingProcesses();
    const int limitMs = 200;
    const kx::drawing::LimitsScope limits(limitMs, qint64(768) << 20);
    const int wallClockMs = kx::drawing::wallClockLimitMs(limitMs);
    ASSERT_GT(wallClockMs, 3 * limitMs);
    const kxtest::ExpectedQtWarning stopped(
        QStringLiteral("^Stopped drawing an SVG document: ") + QRegularExpression::escape(
            kx::drawing::timeLimitReason(wallClockMs)) + u'$');
    const auto haltAll = [](int signal) {
        for (const ChildProcess& child : childDrawingProcesses())
            ::kill(child.pid, signal);
    };
    for (const bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "resumed before the wall clock's limit" : "left waiting");
        // A document of its own on each run: a stopped one is refused from then on.
        static int runs = 0;
        const QByteArray svg =
            QByteArray(kLibraryTextDrawing).replace("Ab", (resumed ? "I" : "K") + QByteArray::number(++runs));
        haltAll(SIGSTOP);
        DrawingOnAThread drawing(svg, QSize(64, 32));
        std::this_thread::sleep_for(std::chrono::milliseconds(resumed ? 3 * limitMs : wallClockMs + 500));
        haltAll(SIGCONT);
        const kx::drawing::Drawing& result = drawing.result();
        if (resumed) {
            EXPECT_EQ(result.outcome.failure, Failure::None) << result.outcome.reason.toStdString();
            EXPECT_TRUE(drawsSomething(result.image));
        } else {
            EXPECT_EQ(result.outcome.failure, Failure::Stopped);
            EXPECT_EQ(result.outcome.reason, kx::drawing::timeLimitReason(wallClockMs));
        }
    }
    EXPECT_EQ(stopped.count(), 1);
}

// A drawing stopped after its document was read (here: past a memory limit that reading a small document keeps
// within and a drawing of 2000 x 2000 pixels does not) gives no image on any road that draws a file, never an
// empty one that would pass for the picture.
TEST(DrawingProcesses, ADrawingStoppedAfterItsDocumentWasReadIsADamagedPictureOnEveryRoad) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const kxtest::ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing .*: it needed more than 4 MB$"), 0);
    const std::pair<const char*, std::function<kx::Image(const QString&)>> roads[] = {
        {"rasterizeSVGFile", [](const QString& path) { return rasterizeSVGFile(path, 2000, 2000); }},
        {"loadImageFromFile", [](const QString& path) { return loadImageFromFile(path); }},
        {"the image cache's rendering at a size",
         [](const QString& path) {
             const KXCachePtr cache = KXCache::initWithPath(path);
             return cache ? cache->imageWithSize({2000, 2000}) : kx::Image();
         }},
        {"a picture's image", [](const QString& path) {
             const auto picture = KXSVGImage::imageWithContentsOfFile(path);
             // Read, with the size the document gives, before its drawing is stopped.
             EXPECT_EQ(picture->size(), kx::Size(80, 40));
             picture->setSize(kx::Size(2000, 1000));
             return picture->image();
         }},
    };
    int road = 0;
    for (const auto& [name, draw] : roads) {
        SCOPED_TRACE(name);
        // A document of its own for each road: a stopped drawing's document is refused from then on.
        const QString path = dir.filePath(QStringLiteral("road%1.svg").arg(road));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        static int documents = 0;
        ++road;
        file.write(QByteArray(kLibraryTextDrawing).replace("Ab", "R" + QByteArray::number(++documents)));
        file.close();
        // A drawing process stopped before is replaced by a fresh one, which takes more than the limit to
        // read its first document: the limit holds once one is warm.
        warmDrawingProcesses();
        const kx::drawing::LimitsScope limits(60000, qint64(4) << 20);
        EXPECT_TRUE(draw(path).isNull());
    }
    EXPECT_EQ(stopped.count(), road);
}

TEST(DrawingProcesses, DrawingsOfOneDocumentTakeTurnsAndOneStopSpeaksForAll) {
    // Only one drawing is stopped, and warned of: the others wait for it and are refused.
    const kxtest::ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing an SVG document: it took longer than"), 1);
    const QByteArray held =
        ofItsOwn(kxtest::svgShowingPicture("image/jpeg", kxtest::manyScansJpeg(QSize(1000, 1000))));
    std::vector<std::unique_ptr<DrawingOnAThread>> drawings;
    for (int side : {32, 40, 48})
        drawings.push_back(std::make_unique<DrawingOnAThread>(held, QSize(side, side)));
    int stops = 0, refusals = 0;
    for (auto& drawing : drawings) {
        const kx::drawing::Outcome& outcome = drawing->result().outcome;
        stops += outcome.failure == Failure::Stopped;
        refusals += outcome.failure == Failure::Refused;
        EXPECT_EQ(outcome.reason, kx::drawing::timeLimitReason(kx::drawing::timeLimitMs(48 * 48)));
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(stopped.count(), 1);
}

TEST(DrawingProcesses, ADrawingPastItsMemoryIsStoppedBelowTheLimit) {
    // A picture of 20000 x 20000 that the loaders under librsvg would make in over a gigabyte. Where the build
    // lets the drawing process hold its address space, the loader's request for it fails at once and the drawing
    // is made without the picture; elsewhere the program's watch stops the drawing process once it holds more
    // than the limit. The limit is a small one, and time enough to reach it, as a machine slow to hand out
    // memory needs.
    const qint64 limit = qint64(256) << 20;
    const kx::drawing::LimitsScope limits(60000, limit);
    const kxtest::ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing an SVG document: it needed more than 256 MB$"),
                                            0);
    const QByteArray bomb =
        ofItsOwn(kxtest::svgShowingPicture("image/png", kxtest::blackPngOfSize(QSize(20000, 20000))));
    const std::vector<ChildProcess> warm = warmDrawingProcesses();
    ASSERT_FALSE(warm.empty());
    qint64 rest = 0;
    for (const ChildProcess& child : warm)
        rest = std::max(rest, child.residentBytes);
    const kx::drawing::Drawing drawing = kx::drawing::drawSvg(bomb, kx::drawing::dataKey(bomb), QSize(64, 64));
    if (drawing.outcome.failure == Failure::Stopped)
        EXPECT_EQ(drawing.outcome.reason, QStringLiteral("it needed more than 256 MB"));
    else
        EXPECT_EQ(drawing.outcome.failure, Failure::None);
    // The drawing processes, those collected so far (the stopped one among them) and those at rest, never held
    // more than the limit beyond what they hold at rest, and a little more that the watch may take to see it.
    const qint64 most = rest + limit + (qint64(128) << 20);
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(qint64(children.ru_maxrss) * 1024, most);
    for (const ChildProcess& child : childDrawingProcesses())
        EXPECT_LT(child.peakResidentBytes, most);
}
