#include "images/area_downscaler.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage greyRow(const std::vector<int>& values, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(values[std::size_t(y * width + x)]);
    return image;
}

std::vector<int> greyValues(const QImage& image) {
    std::vector<int> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            values.push_back(image.constScanLine(y)[x]);
    return values;
}

// Each output pixel is the average of the source area it covers, pixels on its edges counting in part.
TEST(AreaDownscaler, OutputPixelsAverageTheAreaTheyCover) {
    struct Case {
        const char* name;
        QSize from, to;
        std::vector<int> source, expected;
    };
    const Case cases[] = {
        {"halved across", {4, 1}, {2, 1}, {0, 255, 10, 20}, {128, 15}},
        {"three to two across", {3, 1}, {2, 1}, {30, 60, 90}, {40, 80}},
        {"three to two down", {1, 3}, {1, 2}, {30, 60, 90}, {40, 80}},
        {"five by two to two by one", {5, 2}, {2, 1}, {10, 20, 30, 40, 50, 10, 20, 30, 40, 50}, {18, 42}},
        {"all to one", {3, 3}, {1, 1}, {0, 9, 18, 27, 36, 45, 54, 63, 72}, {36}},
        {"same size", {2, 2}, {2, 2}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = greyRow(c.source, c.from.width(), c.from.height());
        kx::AreaDownscaler downscaler(c.from, c.to, QImage::Format_Grayscale8);
        ASSERT_TRUE(downscaler.isValid());
        for (int y = 0; y < source.height(); ++y) {
            EXPECT_TRUE(downscaler.result().isNull());
            downscaler.addRow(source.constScanLine(y));
        }
        const QImage result = downscaler.result();
        ASSERT_EQ(result.size(), c.to);
        EXPECT_EQ(result.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(greyValues(result), c.expected);
        // The whole-image form gives the same.
        EXPECT_EQ(greyValues(kx::downscaleImage(source, c.to)), c.expected);
    }
}

// Colours are averaged in proportion to how much of them shows: a transparent pixel gives its neighbour no
// tint, and an average never has a colour above its alpha.
TEST(AreaDownscaler, ColoursAreWeightedByTheirAlpha) {
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 0));
    source.setPixel(1, 0, qRgba(0, 0, 255, 255));
    source.setPixel(2, 0, qRgba(0, 255, 0, 1));
    const QImage result = kx::downscaleImage(source, {1, 1});
    ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = result.pixel(0, 0);
    EXPECT_EQ(qAlpha(p), 85);
    EXPECT_EQ(qRed(p), 0);
    EXPECT_EQ(qBlue(p), 85);
    EXPECT_LE(qGreen(p), qAlpha(p));
}

// Any format is read a row at a time: grey stays grey, the rest becomes premultiplied colour, with the same
// averages whatever format the picture came in.
TEST(AreaDownscaler, EveryFormatShrinksLikeItsColourForm) {
    QImage colour(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgba(x * 6, y * 8, (x * y) % 256, 255));
    const QImage expected = kx::downscaleImage(colour, {13, 10});
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGBA8888,
                                        QImage::Format_RGBX64, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        const QImage converted = colour.convertToFormat(format);
        const QImage result = kx::downscaleImage(converted, {13, 10});
        ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
        // An indexed picture has fewer colours to start with.
        const QImage reference = kx::downscaleImage(converted.convertToFormat(QImage::Format_ARGB32), {13, 10});
        EXPECT_EQ(result, reference);
        if (format != QImage::Format_Indexed8)
            EXPECT_EQ(result, expected);
    }
    const QImage deepGrey = colour.convertToFormat(QImage::Format_Grayscale16);
    const QImage fromDeepGrey = kx::downscaleImage(deepGrey, {13, 10});
    EXPECT_EQ(fromDeepGrey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(fromDeepGrey, kx::downscaleImage(deepGrey.convertToFormat(QImage::Format_Grayscale8), {13, 10}));
}

TEST(AreaDownscaler, SizesItCannotMakeGiveNoImage) {
    EXPECT_FALSE(kx::AreaDownscaler({4, 4}, {5, 4}, QImage::Format_Grayscale8).isValid());
    EXPECT_FALSE(kx::AreaDownscaler({4, 4}, {0, 4}, QImage::Format_Grayscale8).isValid());
    EXPECT_FALSE(kx::AreaDownscaler({4, 4}, {2, 2}, QImage::Format_RGB888).isValid());
    EXPECT_TRUE(kx::downscaleImage(QImage(), {2, 2}).isNull());
}

}  // namespace
