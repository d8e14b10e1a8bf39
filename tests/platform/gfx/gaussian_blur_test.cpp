// The short Gaussian (sigma below 4) on RGBA: the vector code against the same whole-number arithmetic done one
// value at a time, on rows of every length a block of the vector code can end on, and on a picture large
// enough to be made in memory of its own.
#include "platform/gfx/filter_kernels.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using kx::filterkernels::gaussianBlur;

constexpr QImage::Format kRgba = QImage::Format_RGBA8888_Premultiplied;

QImage noise(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(w, h, kRgba);
    for (int y = 0; y < h; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int a = (x + y) % 5 == 0 ? 0 : (x / 4 + y) % 3 == 0 ? 255 : int(random() % 256);
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(a == 0 ? 0 : int(random() % unsigned(a + 1)));
            p[3] = uchar(a);
        }
    }
    return image;
}

// The sampled kernel in whole numbers: weights of 14 bits summing to exactly 2^14 (the rounding left over going
// to the centre), rows summed and kept with 6 bits of fraction, columns summed and rounded to whole levels.
QImage fixedPointGaussian(const QImage& src, double sigma) {
    const int half = int(std::ceil(3 * sigma));
    std::vector<double> raw(size_t(2 * half + 1));
    double total = 0;
    for (int k = -half; k <= half; ++k)
        total += raw[size_t(k + half)] = std::exp(-(k * k) / (2 * sigma * sigma));
    std::vector<int> weight(raw.size());
    int assigned = 0;
    for (size_t i = 0; i < raw.size(); ++i)
        assigned += weight[i] = int(std::lround(raw[i] / total * (1 << 14)));
    weight[size_t(half)] += (1 << 14) - assigned;

    const int w = src.width() + 2 * half, h = src.height() + 2 * half;
    const auto at = [&](int x, int y, int c) {
        return x < 0 || y < 0 || x >= src.width() || y >= src.height() ? 0 : int(src.constScanLine(y)[4 * x + c]);
    };
    std::vector<int> rows(size_t(w) * size_t(src.height()) * 4);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int k = 0; k <= 2 * half; ++k)
                    sum += weight[size_t(k)] * at(x - 2 * half + k, y, c);
                rows[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = (sum + (1 << 7)) >> 8;
            }
    QImage out(w, h, kRgba);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                std::int64_t sum = 0;
                for (int k = 0; k <= 2 * half; ++k) {
                    const int j = y - 2 * half + k;
                    if (j >= 0 && j < src.height())
                        sum += std::int64_t(weight[size_t(k)]) * rows[(size_t(j) * size_t(w) + size_t(x)) * 4 + size_t(c)];
                }
                out.scanLine(y)[4 * x + c] = uchar(std::clamp<std::int64_t>((sum + (1 << 19)) >> 20, 0, 255));
            }
    return out;
}

TEST(GaussianBlur, ShortKernelsGiveTheWholeNumberSumsOnRowsOfEveryLength) {
    // Every result width from 7 to 7 + 2 * 16 pixels, so that the rows end at each place within a vector block.
    for (const double sigma : {0.4, 0.8, 1.0, 1.7, 2.5, 3.2}) {
        const int spread = int(std::ceil(3 * sigma));
        for (int w = 1; w <= 33; ++w) {
            const QImage source = noise(w, 5 + w % 4, unsigned(w * 17) + unsigned(sigma * 10));
            const QImage expected = fixedPointGaussian(source, sigma);
            for (const int threads : {1, 3}) {
                const QImage blurred = gaussianBlur(source, sigma, threads);
                ASSERT_EQ(blurred.size(), QSize(w + 2 * spread, source.height() + 2 * spread));
                EXPECT_EQ(blurred, expected) << w << " wide, sigma " << sigma << " on " << threads << " threads";
            }
        }
    }
}

TEST(GaussianBlur, ALargePictureBlursLikeTheSmallOneItHolds) {
    // A small picture in a corner of a large transparent one: the large result holds the small one's result
    // there and is transparent everywhere else.
    const QImage small = noise(61, 47, 5);
    QImage large(1700, 1400, kRgba);
    large.fill(Qt::transparent);
    const QPoint at(1500, 1200);
    for (int y = 0; y < small.height(); ++y)
        std::copy_n(small.constScanLine(y), 4 * small.width(), large.scanLine(at.y() + y) + 4 * at.x());
    for (const double sigma : {1.0, 2.5, 6.0}) {
        const QImage expected = gaussianBlur(small, sigma, 1);
        for (const int threads : {1, 4}) {
            const QImage blurred = gaussianBlur(large, sigma, threads);
            const int spread = int(std::ceil(3 * sigma));
            ASSERT_EQ(blurred.size(), large.size() + QSize(2 * spread, 2 * spread));
            EXPECT_EQ(blurred.copy(QRect(at, expected.size())), expected) << "sigma " << sigma;
            QImage rest = blurred;
            for (int y = 0; y < expected.height(); ++y)
                std::fill_n(rest.scanLine(at.y() + y) + 4 * at.x(), 4 * expected.width(), uchar(0));
            const uchar* bytes = rest.constBits();
            EXPECT_TRUE(std::all_of(bytes, bytes + rest.sizeInBytes(), [](uchar b) { return b == 0; }))
                << "sigma " << sigma << " on " << threads << " threads";
        }
    }
}

}  // namespace
