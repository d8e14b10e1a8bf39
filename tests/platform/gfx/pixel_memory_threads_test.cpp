// Large images taken and given back on several threads at once, of sizes that make kept memory grow for a
// larger image and be shared out among smaller ones: no two images alive share a byte, and each starts clear.
#include "platform/gfx/pixel_memory.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

constexpr int kSharedRowBytes = 4096;  // one-byte pixels: 256 rows make a MiB
constexpr std::array<int, 6> kSharedSizesMiB = {2, 4, 6, 10, 16, 24};

// Every 61st row and the last: enough to see another image's writes, cheap enough under a thread checker.
bool sampledRowsHold(const QImage& image, uchar value) {
    const auto holds = [&](int y) {
        const uchar* row = image.constScanLine(y);
        return std::all_of(row, row + kSharedRowBytes, [value](uchar b) { return b == value; });
    };
    for (int y = 0; y < image.height(); y += 61)
        if (!holds(y))
            return false;
    return holds(image.height() - 1);
}

TEST(PixelMemoryThreads, ImagesAliveTogetherNeverShareMemoryAndStartClear) {
    constexpr int kThreads = 4, kRounds = 12;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const auto own = uchar(t + 1);
            const auto take = [&](int mib) {
                QImage image = kx::zeroedImage(kSharedRowBytes, mib * 256, QImage::Format_Alpha8);
                if (image.isNull() || !sampledRowsHold(image, 0))
                    ++failures[std::size_t(t)];
                else
                    image.fill(own);
                return image;
            };
            for (int round = 0; round < kRounds; ++round) {
                // A large one given back, then smaller and larger ones alive together.
                take(kSharedSizesMiB.back());
                std::vector<QImage> held;
                for (std::size_t i = std::size_t(round + t) % 2; i < kSharedSizesMiB.size(); i += 2)
                    held.push_back(take(kSharedSizesMiB[i]));
                for (const QImage& image : held)
                    if (!image.isNull() && !sampledRowsHold(image, own))
                        ++failures[std::size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[std::size_t(t)], 0) << "thread " << t;
}

}  // namespace
