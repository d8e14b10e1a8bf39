// The work done in the pause before the document window: when it runs, and what it loads.
#include "app/launch_warm_up.h"
#include "app/welcome_window.h"
#include "platform/gfx/pixel_memory.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QApplication& warmUpApplication() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The process's resident memory in KiB.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool isExposed(const QWidget& widget) {
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

// Without a path the first window is the template chooser, shown after the pause: the work waits for it, so
// that it neither holds the chooser back nor takes memory before a page is painted.
TEST(LaunchWarmUpTest, TheWorkWaitsForTheFirstWindowShownAfterTheLoopStartsAndRunsOnce) {
    int calls = 0;
    bool exposedWhenCalled = false;
    auto chooser = std::make_unique<QWidget>();
    scheduleLaunchWarmUp(warmUpApplication(), [&] {
        ++calls;
        exposedWhenCalled = isExposed(*chooser);
    });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "no window is on the screen yet";
    QTimer::singleShot(20, chooser.get(), [&] {
        chooser->resize(200, 100);
        chooser->show();
    });
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return calls > 0; }));
    EXPECT_TRUE(exposedWhenCalled);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// The welcome window shows at launch before the template chooser: the work waits for the chooser, so that
// the memory and fonts it loads neither hold the chooser back nor are held while the chooser is not yet up.
TEST(LaunchWarmUpTest, TheWelcomeWindowShownFirstIsPassedOver) {
    int calls = 0;
    bool chooserExposedWhenCalled = false;
    auto chooser = std::make_unique<QWidget>();
    scheduleLaunchWarmUp(warmUpApplication(), [&] {
        ++calls;
        chooserExposedWhenCalled = isExposed(*chooser);
    });
    KXWelcomeController::showWelcomeWindow();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return isExposed(*welcome); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "only the welcome window is on the screen";
    chooser->resize(200, 100);
    chooser->show();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return calls > 0; }));
    EXPECT_TRUE(chooserExposedWhenCalled);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    delete welcome;
}

TEST(LaunchWarmUpTest, AWindowShownBeforeTheLoopIsOnTheScreenBeforeTheWorkRuns) {
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    window->show();
    ASSERT_FALSE(isExposed(*window)) << "the window reaches the screen through the loop";
    int calls = 0;
    bool exposedWhenCalled = false;
    scheduleLaunchWarmUp(warmUpApplication(), [&] {
        ++calls;
        exposedWhenCalled = isExposed(*window);
    });
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return calls > 0; }));
    EXPECT_TRUE(exposedWhenCalled);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(LaunchWarmUpTest, TheWarmUpLoadsTheImageFormatPlugins) {
    warmUpFirstWindowResources();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("/imageformats/libqjpeg.so")) << "the JPEG plugin is mapped";
    EXPECT_TRUE(mapped.contains("/imageformats/libqtiff.so")) << "the TIFF plugin is mapped";
    // The memory is warmed on a worker; it is done before the test ends.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(LaunchWarmUpTest, TheBitmapsOfTheFirstPageFindTheirMemoryAlreadyMapped) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // ThreadSanitizer maps shadow memory for every byte written and drops it again when a block is given
    // back, so the resident size grows by the shadow of the bitmaps however their own memory was kept; the
    // other builds measure this.
    GTEST_SKIP() << "the resident size counts ThreadSanitizer's shadow of the bitmaps";
#endif
#endif
    warmUpFirstPaintMemory();
    const qint64 before = residentKiB();
    ASSERT_GT(before, 0);
    // The canvas-sized bitmaps of a first paint in the document window (840 x 782 and a little smaller).
    std::vector<QImage> bitmaps;
    for (int i = 0; i < 11; ++i)
        bitmaps.push_back(kx::zeroedImage(840, 782 - 14 * i, QImage::Format_RGBA8888_Premultiplied));
    for (const QImage& bitmap : bitmaps)
        ASSERT_FALSE(bitmap.isNull());
    EXPECT_LT(residentKiB() - before, 8 * 1024) << "the bitmaps took some 30 MiB of fresh memory";
}

}  // namespace
