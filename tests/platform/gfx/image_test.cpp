/*
 * Tests for kx::Image covering four behaviours: how construction from a QImage sorts pixel formats
 * into the kinds it keeps, how pixels read back, how point size works, and how encoded data and
 * files are decoded. Wrapping a QImage keeps grey as Grayscale8, even when the source is 16-bit,
 * and keeps Alpha8 as it is. Every other format becomes premultiplied RGBA8888. The decoding tests
 * build their input with encoded, or with a helper that forges a header claiming a given size.
 */
#include "platform/gfx/image.h"

#include "support/damaged_image.h"

#include <QBuffer>
#include <gtest/gtest.h>

using kx::Image;

namespace {

// Saves into a QBuffer over a byte array, so the tests get real file bytes without touching the
// disk.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

TEST(Image, KeepsGreyAndAlphaAndMakesEverythingElseRgbaPremultiplied) {
    struct Case {
        QImage::Format in;
        Image::Format kind;
        QImage::Format stored;
    };
    // Each case lists the input format, the kind Image reports, and the QImage format it stores.
    const Case cases[] = {
        {QImage::Format_ARGB32, Image::Format::RGBA, QImage::Format_RGBA8888_Premultiplied},
        {QImage::Format_RGB888, Image::Format::RGBA, QImage::Format_RGBA8888_Premultiplied},
        {QImage::Format_Grayscale8, Image::Format::Gray, QImage::Format_Grayscale8},
        {QImage::Format_Grayscale16, Image::Format::Gray, QImage::Format_Grayscale8},
        {QImage::Format_Alpha8, Image::Format::Alpha, QImage::Format_Alpha8},
    };
    for (const Case& c : cases) {
        QImage q(3, 2, c.in);
        q.fill(Qt::white);
        const Image image(q);
        EXPECT_EQ(image.format(), c.kind);
        EXPECT_EQ(image.qimage().format(), c.stored);
        EXPECT_EQ(image.pixelSize(), kx::Size(3, 2));
    }
    EXPECT_TRUE(Image().isNull());
    EXPECT_TRUE(Image(QImage()).isNull());
}

TEST(Image, PixelsReadUnpremultipliedWithRowZeroOnTop) {
    QImage q(2, 2, QImage::Format_ARGB32);
    q.fill(Qt::transparent);
    q.setPixelColor(1, 0, QColor(200, 100, 50, 128));
    const Image image(q);
    const QColor top = image.pixelColor(1, 0);
    EXPECT_NEAR(top.red(), 200, 2);
    EXPECT_NEAR(top.green(), 100, 2);
    EXPECT_NEAR(top.blue(), 50, 2);
    EXPECT_EQ(top.alpha(), 128);
    // Pixel (1, 0) starts at byte 4 because each pixel takes 4 bytes, so byte 7 is its alpha.
    EXPECT_EQ(image.constBits()[7], 128);          // alpha of (1, 0) in R, G, B, A order
    // Premultiplying red gives 200 * 128 / 255 ≈ 100.4, hence 100 within 1.
    EXPECT_NEAR(image.constBits()[4], 100, 1);     // red premultiplied
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    // A coordinate beyond the width reads as transparent.
    EXPECT_EQ(image.pixelColor(5, 0).alpha(), 0);  // outside
}

TEST(Image, PointSizeDefaultsToPixelSize) {
    QImage q(40, 20, QImage::Format_RGBA8888);
    const Image image(q);
    EXPECT_EQ(image.pointSize(), kx::Size(40, 20));
    const Image half = image.withPointSize({20, 10});
    EXPECT_EQ(half.pointSize(), kx::Size(20, 10));
    EXPECT_EQ(half.width(), 40);
    EXPECT_EQ(image.pointSize(), kx::Size(40, 20));  // the original is untouched
}

TEST(Image, DecodesPlainFormatsFromData) {
    QImage q(5, 4, QImage::Format_ARGB32);
    q.fill(QColor(10, 20, 30, 40));
    const Image png = Image::fromData(encoded(q, "PNG"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), 5);
    EXPECT_EQ(png.pixelColor(2, 2).alpha(), 40);
}

TEST(Image, RefusesImagesBeyondThePixelLimitBeforeDecoding) {
    // Only the header is read: a huge claimed size gives no image and no huge allocation.
    EXPECT_TRUE(Image::fromData(kxtest::pngOfSize(100000, 100000)).isNull());
    EXPECT_TRUE(Image::fromData(kxtest::pngOfSize(0x7FFFFFFF, 3)).isNull());
    // Empty data, a missing file and an empty path all give a null image.
    EXPECT_TRUE(Image::fromData(QByteArray()).isNull());
    EXPECT_TRUE(Image::fromFile("/nonexistent/file.png").isNull());
    EXPECT_TRUE(Image::fromFile(QString()).isNull());
}
