#include "platform/gfx/pixel_memory.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool allZero(const QImage& image) {
    const qsizetype row = image.width() * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (qsizetype i = 0; i < row; ++i)
            if (p[i] != 0)
                return false;
    }
    return true;
}

TEST(PixelMemory, ZeroedImagesAreClearLaidOutAsQtsOwnAndPaintable) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    // Small ones from the general allocator, large ones (2 MiB and up) mapped from the system.
    const Case cases[] = {{3, 2, QImage::Format_RGBA8888_Premultiplied},
                          {17, 5, QImage::Format_Alpha8},
                          {1024, 1024, QImage::Format_RGBA8888_Premultiplied},
                          {3001, 999, QImage::Format_Alpha8},
                          {2480, 1000, QImage::Format_Grayscale8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << int(c.format));
        QImage image = kx::zeroedImage(c.width, c.height, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), QImage(c.width, c.height, c.format).bytesPerLine());
        EXPECT_TRUE(allZero(image));
        {
            QPainter p(&image);
            p.fillRect(QRect(1, 1, 1, 1), Qt::white);
        }
        // A copy keeps the pixels after the image it came from is gone.
        QImage copy = image;
        image = QImage();
        EXPECT_EQ(copy.pixelColor(1, 1).alpha(), 255);
        EXPECT_EQ(copy.pixelColor(0, 0).alpha(), c.format == QImage::Format_Grayscale8 ? 255 : 0);
    }
}

TEST(PixelMemory, MemoryGivenBackServesTheNextImageClearedAgain) {
    // Large images of one size one after the other, each written all over before it goes: every new one
    // starts clear, whether its memory is fresh or kept from an earlier one.
    for (int round = 0; round < 4; ++round) {
        QImage image = kx::zeroedImage(1500 + round, 1000, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(allZero(image)) << round;
        image.fill(0xffffffffu);
    }
    for (int round = 0; round < 3; ++round) {
        kx::LargeBuffer buffer(std::size_t(5) << 20);
        ASSERT_NE(buffer.data(), nullptr);
        const auto* bytes = static_cast<const unsigned char*>(buffer.data());
        EXPECT_TRUE(std::all_of(bytes, bytes + buffer.size(), [](unsigned char b) { return b == 0; })) << round;
        std::memset(buffer.data(), 0x5a, buffer.size());
    }
}

// While a KeptPixelMemory is alive, the memory of a large image given back (larger than is kept otherwise)
// serves the next one of its size: an uncleaned image then shows what the last one left, a zeroed one is
// cleared all the same. Once it ends, that memory goes back to the system and a new image is fresh.
TEST(PixelMemory, MemoryKeptWhileAskedForServesTheNextImagesAndGoesBackAfter) {
    constexpr int kSide = 5000;  // 100 MB at four bytes a pixel
    const auto filledWith = [](const QImage& image, uchar value) {
        const qsizetype row = qsizetype(image.width()) * 4;
        for (int y = 0; y < image.height(); y += 97) {
            const uchar* p = image.constScanLine(y);
            if (!std::all_of(p, p + row, [value](uchar b) { return b == value; }))
                return false;
        }
        return true;
    };
    {
        const kx::KeptPixelMemory kept(std::size_t(512) << 20);
        QImage first = kx::uncleanedImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(first.isNull());
        first.fill(0x5a5a5a5au);
        first = QImage();
        QImage again = kx::uncleanedImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(again.isNull());
        EXPECT_TRUE(filledWith(again, 0x5a)) << "the memory given back was not used again";
        again = QImage();
        const QImage zeroed = kx::zeroedImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(zeroed.isNull());
        EXPECT_TRUE(allZero(zeroed));
        QImage last = kx::uncleanedImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
        last.fill(0x5a5a5a5au);
    }
    const QImage after = kx::uncleanedImage(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
    ASSERT_FALSE(after.isNull());
    EXPECT_TRUE(allZero(after)) << "memory beyond what is usually kept stayed kept";
}

// A zoomed view draws the same pictures at several times the size, several of them at once: memory given back
// for smaller images grows to serve a larger one (only the added part is new to the process) and a larger block
// serves several smaller images side by side. Each image starts clear all the same.
TEST(PixelMemory, MemoryGivenBackGrowsForLargerImagesAndIsSharedBySmallerOnes) {
    constexpr int kRow = 4096;  // a MiB is 256 rows of one-byte pixels
    const auto mib = [](int n) { return n * 256; };
    const auto freshMiB = [](std::uint64_t since) { return double(kx::freshPixelBytesMapped() - since) / (1 << 20); };
    struct Case {
        const char* what;
        int givenBack;           // MiB, written all over before it goes
        std::vector<int> taken;  // MiB each, alive together
        double freshAtMost;      // MiB
    };
    const Case cases[] = {{"a larger image after a smaller one", 40, {64}, 24},
                          {"smaller images side by side after a larger one", 60, {16, 16, 16}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QImage before = kx::zeroedImage(kRow, mib(c.givenBack), QImage::Format_Alpha8);
            ASSERT_FALSE(before.isNull());
            before.fill(0xff);
        }
        const std::uint64_t since = kx::freshPixelBytesMapped();
        std::vector<QImage> taken;
        for (const int size : c.taken) {
            taken.push_back(kx::zeroedImage(kRow, mib(size), QImage::Format_Alpha8));
            ASSERT_FALSE(taken.back().isNull());
        }
        EXPECT_LE(freshMiB(since), c.freshAtMost);
        for (QImage& image : taken) {
            EXPECT_TRUE(allZero(image));
            image.fill(0xff);
        }
    }
}

// Under a KeptPixelMemory the memory in use and kept stays within its figure: memory given back is kept only
// as far as the images alive leave room, and a larger image mapped afresh replaces kept memory rather than
// adding to it.
TEST(PixelMemory, MemoryKeptUnderAFigureNeverAddsToTheMemoryInUseBeyondIt) {
    constexpr int kRow = 4096;  // a MiB is 256 rows of one-byte pixels
    const auto mib = [](int n) { return n * 256; };
    const auto heldMiB = [] { return double(kx::pixelBytesHeld()) / (1 << 20); };
    // What the rest of the process has in use (working memory that earlier tests' blurs keep, say) counts
    // toward the figure too; it is weighed first, with nothing kept: under a figure of 0, mapping anything
    // gives back all memory kept, and the image given back is not kept either.
    const double inUseElsewhere = [&] {
        const kx::KeptPixelMemory nothing(0);
        EXPECT_FALSE(kx::zeroedImage(kRow, mib(4), QImage::Format_Alpha8).isNull());
        return heldMiB();
    }();
    {
        const kx::KeptPixelMemory kept(std::size_t(96) << 20);
        QImage first = kx::zeroedImage(kRow, mib(40), QImage::Format_Alpha8);
        const QImage second = kx::zeroedImage(kRow, mib(40), QImage::Format_Alpha8);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        first = QImage();  // kept as far as 40 MiB in use here, 40 kept and what is in use elsewhere fit in 96
        const double inUse = inUseElsewhere + 40;
        EXPECT_LE(heldMiB() - inUse, std::max(0.0, 96 - inUse) + 0.5);
        // 90 MiB more in use: the 40 MiB kept cannot serve it and may no longer be kept beside it.
        const QImage large = kx::zeroedImage(kRow, mib(90), QImage::Format_Alpha8);
        ASSERT_FALSE(large.isNull());
        EXPECT_TRUE(allZero(large));
        EXPECT_LE(heldMiB() - inUseElsewhere, 130.5) << "memory kept stayed beside the memory in use past the figure";
    }
    {
        // A smaller image served by a larger kept block holds the whole block.
        const kx::KeptPixelMemory kept(std::size_t(96) << 20);
        QImage larger = kx::zeroedImage(kRow, mib(40), QImage::Format_Alpha8);
        ASSERT_FALSE(larger.isNull());
        larger = QImage();
        const double heldBefore = heldMiB();
        const QImage smaller = kx::zeroedImage(kRow, mib(30), QImage::Format_Alpha8);
        ASSERT_FALSE(smaller.isNull());
        EXPECT_EQ(heldMiB(), heldBefore) << "the block's memory was counted as less than it is";
    }
}

TEST(PixelMemory, RefusedSizesGiveNoImage) {
    EXPECT_TRUE(kx::zeroedImage(0, 10, QImage::Format_Alpha8).isNull());
    EXPECT_TRUE(kx::zeroedImage(10, -1, QImage::Format_Alpha8).isNull());
    EXPECT_TRUE(kx::zeroedImage(10, 10, QImage::Format_Invalid).isNull());
}

TEST(PixelMemory, LargeBufferGrowsZeroFilledAndKeepsWhatFits) {
    for (const std::size_t first : {std::size_t(100), std::size_t(3) << 20}) {
        kx::LargeBuffer buffer(first);
        ASSERT_NE(buffer.data(), nullptr);
        ASSERT_GE(buffer.size(), first);
        auto* bytes = static_cast<unsigned char*>(buffer.data());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[first - 1], 0);
        bytes[0] = 7;
        // Enough room already: the memory and its contents stay.
        ASSERT_TRUE(buffer.reserve(first / 2));
        EXPECT_EQ(static_cast<unsigned char*>(buffer.data())[0], 7);
        // More room: fresh zero-filled memory.
        const std::size_t larger = first * 3;
        ASSERT_TRUE(buffer.reserve(larger));
        ASSERT_GE(buffer.size(), larger);
        bytes = static_cast<unsigned char*>(buffer.data());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[larger - 1], 0);
        // Moving hands the memory over.
        kx::LargeBuffer moved(std::move(buffer));
        EXPECT_EQ(moved.data(), bytes);
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), 0u);
    }
}

}  // namespace
