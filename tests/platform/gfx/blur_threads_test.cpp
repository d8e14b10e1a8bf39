// The RGBA blurs share their rows among threads; any number of threads must give the same bytes as one.
#include "platform/gfx/filter_kernels.h"
#include "platform/gfx/filters.h"
#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using kx::filterkernels::boxBlur;
using kx::filterkernels::gaussianBlur;

constexpr QImage::Format kRgbaFormat = QImage::Format_RGBA8888_Premultiplied;

// Premultiplied noise with opaque blocks and fully transparent gaps, so that sums reach both ends of the range.
QImage randomPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(w, h, kRgbaFormat);
    for (int y = 0; y < h; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const int a = (x / 5 + y / 7) % 4 == 0 ? 0 : (x / 3 + y / 2) % 3 == 0 ? 255 : int(random() % 256);
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(a == 0 ? 0 : int(random() % unsigned(a + 1)));
            p[3] = uchar(a);
        }
    }
    return image;
}

struct PictureSize {
    int w, h;
};

// One row, one column, odd sizes, and pictures tall enough to be cut into several bands of rows.
const PictureSize kPictureSizes[] = {{1, 1},   {37, 1},   {1, 41},  {5, 3},  {64, 33},
                                     {97, 61}, {61, 300}, {3, 420}, {300, 7}};

TEST(BlurThreads, GaussianGivesTheSameBytesOnAnyNumberOfThreads) {
    // Below sigma 4 the sampled kernel, from 4 the cascade of boxes.
    for (const double sigma : {0.5, 1.0, 1.5, 2.3, 3.0, 3.9, 4.0, 6.5}) {
        for (const PictureSize& s : kPictureSizes) {
            const QImage source = randomPicture(s.w, s.h, unsigned(s.w * 131 + s.h));
            const QImage one = gaussianBlur(source, sigma, 1);
            ASSERT_FALSE(one.isNull());
            for (const int threads : {2, 3, 8, 13})
                EXPECT_EQ(gaussianBlur(source, sigma, threads), one)
                    << s.w << "x" << s.h << " sigma " << sigma << " on " << threads << " threads";
        }
    }
}

TEST(BlurThreads, BoxBlurGivesTheSameBytesOnAnyNumberOfThreads) {
    for (const int radius : {1, 3, 9, 40}) {
        for (const PictureSize& s : kPictureSizes) {
            const QImage source = randomPicture(s.w, s.h, unsigned(s.w * 7 + s.h));
            const QImage one = boxBlur(source, radius, 1);
            ASSERT_FALSE(one.isNull());
            for (const int threads : {2, 5, 13})
                EXPECT_EQ(boxBlur(source, radius, threads), one)
                    << s.w << "x" << s.h << " radius " << radius << " on " << threads << " threads";
        }
    }
}

TEST(BlurThreads, TheFiltersShareALargePictureAndGiveTheOneThreadBytes) {
    // Large enough for the filters to hand rows to other threads on their own.
    const QImage source = randomPicture(500, 400, 3);
    for (const double radius : {0.5, 2.0, 3.5, 10.0}) {
        kx::FilterPtr gaussian = kx::Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
        ASSERT_TRUE(gaussian);
        gaussian->setValueForKey(QStringLiteral("inputRadius"), radius);
        const kx::FilterImage out = gaussian->apply(kx::FilterImage(kx::Image(source)));
        EXPECT_EQ(out.image.qimage(), gaussianBlur(source, radius, 1)) << "Gaussian radius " << radius;

        kx::FilterPtr box = kx::Filter::filterWithName(QStringLiteral("CIBoxBlur"));
        ASSERT_TRUE(box);
        box->setValueForKey(QStringLiteral("inputRadius"), radius);
        const kx::FilterImage boxed = box->apply(kx::FilterImage(kx::Image(source)));
        EXPECT_EQ(boxed.image.qimage(), boxBlur(source, int(std::lround(radius)), 1)) << "box radius " << radius;
    }
}

TEST(BlurThreads, SeveralCallersAtOnceEachGetTheirOwnBlur) {
    // Callers on several threads share the blurs' threads.
    struct Job {
        QImage source, expected, result;
        double sigma;
    };
    std::vector<Job> jobs;
    for (int k = 0; k < 4; ++k) {
        Job job;
        job.source = randomPicture(70 + 13 * k, 150 - 20 * k, unsigned(k));
        job.sigma = 0.8 + 2.5 * k;
        job.expected = gaussianBlur(job.source, job.sigma, 1);
        jobs.push_back(job);
    }
    std::vector<std::thread> callers;
    for (Job& job : jobs)
        callers.emplace_back([&job] {
            for (int round = 0; round < 3; ++round)
                job.result = gaussianBlur(job.source, job.sigma, 3);
        });
    for (std::thread& t : callers)
        t.join();
    for (const Job& job : jobs)
        EXPECT_EQ(job.result, job.expected) << "sigma " << job.sigma;
}

}  // namespace
