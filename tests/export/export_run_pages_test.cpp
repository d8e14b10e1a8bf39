// Runs of many pages: pages rendered side by side, within the memory the run may hold, written in order,
// alike to pages exported one at a time, and a cancel that stops the renders.
#include "export/export_run.h"

#include "images/decode_budget.h"
#include "images/image_cache.h"
#include "images/output_threads.h"

#include "photo_pages.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// How many pages a run holds at once: started rendering and not yet counted done.
struct InFlight {
    std::atomic<int> started{0};
    std::atomic<int> done{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    std::vector<int> doneCounts;  // pageDone's counts, as told

    KXExportControl control() {
        KXExportControl c;
        c.renderStarted = [this](int) {
            const int now = ++started - done.load();
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
        };
        c.pageDone = [this](int count, int) {
            ++done;
            std::lock_guard lock(mutex);
            doneCounts.push_back(count);
        };
        return c;
    }
};

class ExportRunPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::vector<std::shared_ptr<KXCanvas>> pages(int count) const {
        std::vector<std::shared_ptr<KXCanvas>> list;
        for (int i = 0; i < count; ++i)
            list.push_back(kxtest::photoPage(dir.path(), i));
        return list;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(ExportRunPagesTest, PagesRenderSideBySideWithinTheirMemoryAndComeOutAsEachAlone) {
    constexpr int kPages = 8;
    // Each page exported alone first: what every run below must write, byte for byte.
    std::vector<QByteArray> alone;
    for (int i = 0; i < kPages; ++i) {
        const QString file = path(QStringLiteral("alone_%1.png").arg(i + 1));
        const KXExportJob job{{kxtest::photoPage(dir.path(), i)}, file, QStringLiteral("png"), 90, {}, {}};
        ASSERT_EQ(runExport(job).outcome, KXExportOutcome::Written) << i;
        alone.push_back(kxtest::readFile(file));
        ASSERT_FALSE(alone.back().isEmpty());
    }
    const qint64 pageBytes = qint64(600) * 400 * 4;
    struct Case {
        const char* name;
        qint64 memory;  // 0: the shared budget's
        int mostInFlight;
    };
    // A page counts from its render's start until it is written: a page made and waiting for the writer
    // counts too, so the memory bounds the pages in flight, not the number of threads.
    const Case cases[] = {
        {"all the memory", 0, kPages},
        {"room for two and a half pages", pageBytes * 5 / 2, 2},
        {"room for less than one page", pageBytes / 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromLatin1(c.name).replace(u' ', u'_'));
        KXExportJob job{pages(kPages), folder, QStringLiteral("png"), 90, {}, {}};
        job.pageMemory = c.memory;
        InFlight watch;
        const KXExportResult result = runExport(job, watch.control());
        ASSERT_EQ(result.outcome, KXExportOutcome::Written) << result.reason.toStdString();
        ASSERT_EQ(result.writtenFiles.size(), kPages);
        for (int i = 0; i < kPages; ++i)
            EXPECT_EQ(kxtest::readFile(result.writtenFiles[i]), alone[std::size_t(i)]) << "page " << i + 1;
        // Counted one more each time, whatever page finished first.
        std::vector<int> counts(kPages);
        for (int i = 0; i < kPages; ++i)
            counts[std::size_t(i)] = i + 1;
        EXPECT_EQ(watch.doneCounts, counts);
        EXPECT_EQ(watch.started.load(), kPages);
        EXPECT_LE(watch.most.load(), c.mostInFlight);
        if (c.memory == 0 && QThread::idealThreadCount() > 1)
            EXPECT_GT(watch.most.load(), 1) << "the pages were rendered one after the other";
        if (c.mostInFlight == 2 && QThread::idealThreadCount() > 1)
            EXPECT_EQ(watch.most.load(), 2) << "the memory for two pages was not used";
    }
}

TEST_F(ExportRunPagesTest, ACancelStopsTheRendersAndLeavesOnlyPagesWritten) {
    constexpr int kPages = 16;
    const qint64 pageBytes = qint64(600) * 400 * 4;
    for (const char* name : {"Card", "Doc.pdf"}) {
        SCOPED_TRACE(name);
        const bool pdf = QString::fromLatin1(name).endsWith(QLatin1String(".pdf"));
        KXExportJob job{pages(kPages), path(QString::fromLatin1(name)), QStringLiteral("jpg"), 80, {}, {}};
        // Two pages in flight at most (a PDF page is rendered at twice the pixels each way).
        job.pageMemory = pageBytes * (pdf ? 4 : 1) * 5 / 2;
        InFlight watch;
        KXExportControl control = watch.control();
        // Cancelled as soon as the first page is written.
        control.isCancelled = [&watch] { return watch.done.load() >= 1; };
        const KXExportResult result = runExport(job, control);
        EXPECT_EQ(result.outcome, KXExportOutcome::Cancelled);
        const int startedWhenReturned = watch.started.load();
        // The first page and the two the memory held beside it at most; nothing renders once the run returns.
        EXPECT_LE(startedWhenReturned, 3);
        QThread::msleep(50);
        EXPECT_EQ(watch.started.load(), startedWhenReturned);
        if (pdf) {
            EXPECT_FALSE(QFileInfo::exists(job.path));
            EXPECT_TRUE(result.writtenFiles.isEmpty());
        } else {
            EXPECT_EQ(result.writtenFiles, QStringList{job.path + "/Card_1.jpg"});
            EXPECT_EQ(QDir(job.path).entryList(QDir::Files | QDir::Hidden), QStringList{"Card_1.jpg"});
        }
    }
}

// The pages of a run and the photo images made ahead of their drawing share one place a core: however many
// pages render at once, no more threads work for them than there are places, and the pages still render
// side by side.
TEST_F(ExportRunPagesTest, PagesAndTheirWorkAheadNeverOutnumberTheCores) {
    constexpr int kPages = 8;
    kx::OutputThreads& threads = kx::OutputThreads::shared();
    for (const char* name : {"Card", "Doc.pdf"}) {
        SCOPED_TRACE(name);
        KXExportJob job{pages(kPages), path(QString::fromLatin1(name)), QStringLiteral("png"), 90, {}, {}};
        threads.resetHighestUse();
        InFlight watch;
        const KXExportResult result = runExport(job, watch.control());
        ASSERT_EQ(result.outcome, KXExportOutcome::Written) << result.reason.toStdString();
        EXPECT_LE(threads.highestWorking(), threads.places()) << "more threads worked for the pages than there are cores";
        EXPECT_LE(threads.highestUse(), threads.places());
        EXPECT_EQ(threads.inUse(), 0) << "a place was kept after the run";
        if (QThread::idealThreadCount() > 1)
            EXPECT_GT(watch.most.load(), 1) << "the pages were rendered one after the other";
    }
}

// A run given no page memory of its own takes its pages' memory from the budget the photos' decodes share:
// each page holds its picture's bytes there from its render's start, and gives them all back.
TEST_F(ExportRunPagesTest, PagesWithoutMemoryOfTheirOwnHoldItInTheDecodeBudget) {
    constexpr int kPages = 8;
    kx::DecodeBudget& budget = kx::DecodeBudget::shared();
    for (const char* name : {"Card", "Doc.pdf"}) {
        SCOPED_TRACE(name);
        const bool pdf = QString::fromLatin1(name).endsWith(QLatin1String(".pdf"));
        const qint64 pageBytes = qint64(600) * 400 * 4 * (pdf ? 4 : 1);
        const qint64 before = budget.bytesInUse();
        KXExportJob job{pages(kPages), path(QString::fromLatin1(name)), QStringLiteral("png"), 90, {}, {}};
        std::atomic<qint64> leastHeld{std::numeric_limits<qint64>::max()};
        KXExportControl control;
        control.renderStarted = [&](int) {
            const qint64 held = budget.bytesInUse() - before;
            qint64 seen = leastHeld.load();
            while (held < seen && !leastHeld.compare_exchange_weak(seen, held)) {
            }
        };
        const KXExportResult result = runExport(job, control);
        ASSERT_EQ(result.outcome, KXExportOutcome::Written) << result.reason.toStdString();
        EXPECT_GE(leastHeld.load(), pageBytes) << "a page rendered without its memory in the decode budget";
        EXPECT_EQ(budget.bytesInUse(), before);
    }
}

// Photos drawn larger than the image cache's large image get decodes of their drawn size: those made for the
// pages of an export are let go once their pages are written, while a decode the screen made stays. Pages
// rendered again afterwards decode anew and come out the same.
TEST_F(ExportRunPagesTest, ExportSizeDecodesAreLetGoOnceTheirPagesAreWritten) {
    constexpr int kPages = 3;
    constexpr double kWidth = 3000, kHeight = 2000;  // photos drawn about 1260 pixels wide
    for (int p = 0; p < kPages; ++p)
        for (int i = 0; i < 4; ++i)
            kxtest::writePhoto(path(QStringLiteral("photo_%1_%2.jpg").arg(p).arg(i)), 1800, 1200,
                               QColor::fromHsv((p * 47 + i * 90) % 360, 200, 230));
    std::vector<std::shared_ptr<KXCanvas>> list;
    {
        // Read as with a project opened: the photos decode nothing until they are drawn.
        const KXPhoto::DeferredDecoding opening;
        for (int p = 0; p < kPages; ++p)
            list.push_back(kxtest::photoPage(dir.path(), p, kWidth, kHeight));
    }
    const auto cacheOf = [&](int p, int i) {
        return KXCacheManager::cacheManager().cacheWithPath(path(QStringLiteral("photo_%1_%2.jpg").arg(p).arg(i)));
    };
    // What a drawn photo's decode covers, and the screen's own decode of one photo shown large.
    const kx::Size drawn(1250, 800);
    const KXCachePtr shown = cacheOf(1, 3);
    ASSERT_TRUE(shown);
    const kx::Image onScreen = shown->imageCoveringSize(drawn);
    ASSERT_FALSE(onScreen.isNull());

    const QString folder = path(QStringLiteral("Large"));
    const KXExportJob job{list, folder, QStringLiteral("png"), 90, {}, {}};
    const KXExportResult first = runExport(job);
    ASSERT_EQ(first.outcome, KXExportOutcome::Written) << first.reason.toStdString();
    ASSERT_EQ(first.writtenFiles.size(), kPages);
    std::vector<QByteArray> written;
    for (const QString& file : first.writtenFiles)
        written.push_back(kxtest::readFile(file));

    for (int p = 0; p < kPages; ++p)
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "page " << p << ", photo " << i);
            const KXCachePtr cache = cacheOf(p, i);
            ASSERT_TRUE(cache);
            const kx::Image kept = cache->loadedImageWithSize(drawn, true);
            if (cache == shown)
                EXPECT_EQ(kept.qimage().cacheKey(), onScreen.qimage().cacheKey()) << "the screen's decode was dropped";
            else
                EXPECT_TRUE(kept.isNull()) << "an export-size decode of " << kept.width() << " x " << kept.height()
                                           << " stayed in the cache";
        }

    const KXExportResult again = runExport(job);
    ASSERT_EQ(again.outcome, KXExportOutcome::Written) << again.reason.toStdString();
    ASSERT_EQ(again.writtenFiles.size(), kPages);
    for (int p = 0; p < kPages; ++p)
        EXPECT_EQ(kxtest::readFile(again.writtenFiles[p]), written[std::size_t(p)]) << "page " << p + 1;
}

// A page that fails among pages rendered ahead of it: the run names it, writes none after it and leaves no
// render running.
TEST_F(ExportRunPagesTest, AFailingPageAmongPagesRenderedAheadIsNamed) {
    std::vector<std::shared_ptr<KXCanvas>> list = pages(6);
    auto empty = std::make_shared<KXCanvas>();
    const KXSize none(0, 0, KXSizeUnitPixel, 72);
    empty->setPageSize(&none);
    list[2] = empty->outputCopy();
    const QString folder = path(QStringLiteral("Card"));
    const KXExportJob job{list, folder, QStringLiteral("png"), 90, {}, {}};
    const KXExportResult result = runExport(job);
    EXPECT_EQ(result.outcome, KXExportOutcome::Failed);
    EXPECT_EQ(result.failedPage, 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"Card_1.png", "Card_2.png"}));
}

}  // namespace
