/*
 * Tests thumbnail making and the thumbnail queue. makeThumbnail is checked on every kind of source
 * against a 128-pixel box. The queue tests make coloured items through test helpers and record
 * each thumbnailMade signal in a vector of Made records. They check four things: results come in
 * off the main thread; results of replaced or cancelled requests are dropped; urgent requests have
 * threads that background work cannot block; and one held task delays no other, even with the
 * process limited to one or two cores. A last test deletes the queue while a task is still
 * running.
 */
#include "browser_test_support.h"
#include "controls/thumbnail_maker.h"
#include "images/image_loading.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/jpeg_marker_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <future>
#include <mutex>

#include <sched.h>

namespace {

using kxtest::colourItem;
using kxtest::solidImage;
using kxtest::waitUntil;

// One delivered thumbnail: its uid and version as signalled, and the colour of its top-left pixel,
// or an invalid QColor when the image is null.
struct Made {
    QString uid;
    quint64 version;
    QColor colour;
};

// The lambda holds the vector by reference, so the vector must stay alive for as long as the queue
// can still emit.
void collect(kx::ThumbnailQueue& queue, std::vector<Made>& into) {
    QObject::connect(&queue, &kx::ThumbnailQueue::thumbnailMade,
                     [&into](const QString& uid, quint64 version, const kx::Image& image) {
                         into.push_back({uid, version, image.isNull() ? QColor() : image.qimage().pixelColor(0, 0)});
                     });
}

// Each size fits the source into 128 x 128 and keeps its aspect ratio. For example, 300 x 600
// gives 64 x 128, the 400 x 200 PNG and the 200 x 100 point PDF page give 128 x 64, and the 50 x
// 30 bitmap stays 50 x 30.
TEST(MakeThumbnail, EveryKindOfSourceFitsTheWantedSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("wide.png");
    ASSERT_TRUE(solidImage(400, 200, Qt::red).qimage().save(png));
    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(solidImage(50, 30, Qt::blue).qimage().save(small));
    const QString svg = dir.filePath("tall.svg");
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 20\">"
                "<rect width=\"10\" height=\"20\" fill=\"#00ff00\"/></svg>");
    }
    // A drawing embedding a JPEG of more scans than its readers take is a damaged picture.
    const QString embedding = dir.filePath("embedding.svg");
    {
        QFile f(embedding);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress(
            "image/jpeg", kxtest::progressiveJpegOfScans(QSize(40, 20), kx::kMaximumJpegScans)))));
    }
    const QString pdf = dir.filePath("page.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        writer.setPageMargins({});
        QPainter painter(&writer);
        painter.fillRect(painter.viewport(), Qt::black);
        // A second page, upright: the page asked for is the one drawn.
        writer.setPageSize(QPageSize(QSizeF(100, 200), QPageSize::Point));
        writer.newPage();
        painter.fillRect(painter.viewport(), Qt::black);
    }

    // The file has two pages, and a PNG counts as zero pages.
    EXPECT_EQ(pdfPageCount(pdf), 2);
    EXPECT_EQ(pdfPageCount(png), 0);

    struct Case {
        const char* name;
        kx::ImageBrowserItem item;
        QSize expected;
    };
    kx::ImageBrowserItem image, rendered, bitmap, smallBitmap, drawing, damagedDrawing, document, secondPage,
        noSuchPage, missing, empty;
    image.image = solidImage(300, 600, Qt::red);
    // Called with the wanted side; it returns an image twice as wide as tall, so the result must
    // scale to 128 x 64.
    rendered.renderer = [](int side) { return solidImage(side * 2, side, Qt::red); };
    bitmap.path = png;
    smallBitmap.path = small;
    drawing.path = svg;
    damagedDrawing.path = embedding;
    document.path = pdf;
    secondPage.path = pdf;
    secondPage.pdfPage = 1;
    noSuchPage.path = pdf;
    noSuchPage.pdfPage = 2;
    missing.path = dir.filePath("gone.jpg");
    const Case cases[] = {
        {"image scaled down", image, {64, 128}},
        {"renderer's result scaled down", rendered, {128, 64}},
        {"bitmap file decoded to size", bitmap, {128, 64}},
        {"small bitmap never enlarged", smallBitmap, {50, 30}},
        {"vector drawing drawn to fit", drawing, {64, 128}},
        {"drawing embedding a picture beyond the bounds", damagedDrawing, {}},
        {"PDF page drawn to fit", document, {128, 64}},
        {"second PDF page", secondPage, {64, 128}},
        {"PDF page past the last", noSuchPage, {}},
        {"missing file", missing, {}},
        {"nothing to show", empty, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kx::Image thumbnail = kx::makeThumbnail(c.item, 128);
        // An empty expected size, the default QSize, marks the cases that must give a null image.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(thumbnail.isNull());
            continue;
        }
        ASSERT_FALSE(thumbnail.isNull());
        // Allows one pixel either way for rounding when scaling.
        EXPECT_NEAR(thumbnail.width(), c.expected.width(), 1);
        EXPECT_NEAR(thumbnail.height(), c.expected.height(), 1);
    }
}

TEST(ThumbnailQueue, DeliversOnTheMainThreadAndMakesOffIt) {
    kxtest::rendersOnMainThread() = 0;
    kx::ThumbnailQueue queue;
    std::vector<Made> made;
    collect(queue, made);
    for (int i = 0; i < 20; ++i)
        queue.request(colourItem(QString::number(i), 1, QColor(i * 10, 0, 0)), 16, i % 2 == 0);
    ASSERT_TRUE(waitUntil([&] { return made.size() == 20; }));
    EXPECT_EQ(kxtest::rendersOnMainThread(), 0);
    EXPECT_EQ(queue.pendingCount(), 0);
    for (const Made& m : made)
        EXPECT_EQ(m.colour, QColor(m.uid.toInt() * 10, 0, 0)) << m.uid.toStdString();
}

// A thumbnail that finishes after its request was overtaken or withdrawn is never delivered.
TEST(ThumbnailQueue, LateResultsOfOldRequestsAreDropped) {
    struct Case {
        const char* name;
        bool newerVersion;  // otherwise the request is withdrawn
    };
    // In both cases the first request waits on the gate, so it cannot finish before it is replaced
    // or cancelled.
    for (const Case c : {Case{"overtaken by a newer version", true}, Case{"withdrawn", false}}) {
        SCOPED_TRACE(c.name);
        kx::ThumbnailQueue queue;
        std::vector<Made> made;
        collect(queue, made);
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        queue.request(colourItem("a", 1, Qt::red, gate), 16, true);
        if (c.newerVersion)
            queue.request(colourItem("a", 2, Qt::green), 16, true);
        else
            queue.cancel("a");
        release.set_value();
        queue.waitForDone();
        // Handles events after the workers finish, so that any result already queued for delivery
        // would have reached the vector before the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.newerVersion) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].version, 2u);
            EXPECT_EQ(made[0].colour, QColor(Qt::green));
        } else {
            EXPECT_TRUE(made.empty());
        }
    }
}

// Cells scrolled into view have threads of their own: they never wait behind thumbnails asked for in the
// background, even when every background thread is held.
TEST(ThumbnailQueue, CellsOnScreenNeverWaitBehindTheBackground) {
    kx::ThumbnailQueue queue;
    std::vector<Made> made;
    collect(queue, made);
    // One held request per background thread occupies every one of them, and the 40 after them
    // have to wait. So the urgent request can only arrive first, and alone, if it runs on a thread
    // of its own.
    const int threads = kx::thumbnailThreadCount();
    std::vector<std::promise<void>> releases(threads);
    for (int i = 0; i < threads; ++i)
        queue.request(colourItem(QString("held %1").arg(i), 1, Qt::black, releases[i].get_future().share()), 16,
                      false);
    for (int i = 0; i < 40; ++i)
        queue.request(colourItem(QString::number(i), 1, Qt::red), 16, false);
    queue.request(colourItem("on screen", 1, Qt::green), 16, true);
    ASSERT_TRUE(waitUntil([&] { return !made.empty(); }));
    EXPECT_EQ(made.front().uid, "on screen");
    EXPECT_EQ(made.size(), 1u);
    for (std::promise<void>& release : releases)
        release.set_value();
    // Once the held requests are released, all threads + 41 requests arrive: the held ones, the 40
    // waiting ones and the urgent one.
    ASSERT_TRUE(waitUntil([&] { return int(made.size()) == threads + 41; }));
    queue.waitForDone();
}

// While it lives, this thread and the threads it starts run on the first `cores` of the cores it was allowed
// on, so that the machine looks to the program as if it had that many.
class CoresLimit {
public:
    // Saves the calling thread's affinity and builds a mask from the first `cores` CPUs that were
    // allowed. For example, if CPUs {2, 3, 5} were allowed and cores is 2, the mask is {2, 3}.
    // applied is true only if that many were found and setting the mask succeeded.
    explicit CoresLimit(int cores) {
        CPU_ZERO(&m_saved);
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        }
        m_applied = CPU_COUNT(&limited) == cores && sched_setaffinity(0, sizeof limited, &limited) == 0;
    }
    // Puts back the affinity saved at construction.
    ~CoresLimit() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    bool applied() const { return m_applied; }

private:
    cpu_set_t m_saved;
    bool m_applied = false;
};

// One thumbnail that takes for ever (a file on a stalled network folder) holds up no other, in either lane,
// however few cores the machine has.
TEST(ThumbnailQueue, AHeldThumbnailHoldsUpNoOtherOnAnyNumberOfCores) {
    struct Case {
        const char* name;
        bool heldUrgent, nextUrgent;
    };
    const Case cases[] = {{"on screen behind on screen", true, true},
                          {"background behind background", false, false},
                          {"on screen behind background", false, true}};
    for (const int cores : {1, 2}) {
        const CoresLimit limit(cores);
        ASSERT_TRUE(limit.applied()) << cores;
        // The thread count the library reports must follow the limit, or the case would not test a
        // small machine.
        ASSERT_EQ(QThread::idealThreadCount(), cores);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << cores << " cores");
            kx::ThumbnailQueue queue;
            std::vector<Made> made;
            collect(queue, made);
            std::promise<void> release;
            queue.request(colourItem("held", 1, Qt::black, release.get_future().share()), 16, c.heldUrgent);
            queue.request(colourItem("next", 1, Qt::green), 16, c.nextUrgent);
            // EXPECT rather than ASSERT, so the held request is still released and the queue
            // drained when the check fails.
            EXPECT_TRUE(waitUntil([&] { return !made.empty(); }, 10));
            release.set_value();
            queue.waitForDone();
            ASSERT_FALSE(made.empty());
            EXPECT_EQ(made.front().uid, "next");
        }
    }
}

TEST(ThumbnailQueue, AQueueGoneBeforeItsThumbnailIsMadeIsLeftAlone) {
    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    auto queue = std::make_unique<kx::ThumbnailQueue>();
    std::vector<Made> made;
    collect(*queue, made);
    // The task's item holds a token: once the task has let go of it, the task has ended.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> taskAlive = token;
    kx::ImageBrowserItem item = colourItem("a", 1, Qt::red);
    item.renderer = [&started, gate, token](int side) {
        started.set_value();
        gate.wait();
        return kxtest::solidImage(side, side, Qt::red);
    };
    queue->request(item, 16, true);
    // Drops the test's own copy of the renderer, so that after token.reset() only the queue's copy
    // keeps the token alive.
    item = {};
    token.reset();
    // The queue goes while the task runs.
    started.get_future().wait();
    // Deleted while the renderer is blocked on the gate, after started showed that the task is
    // running.
    queue.reset();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return taskAlive.expired(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(made.empty());
}

}  // namespace
