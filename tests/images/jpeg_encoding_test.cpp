// JPEG files of opaque pictures encoded from their rows as they lie: the same file Qt's writer makes of the
// same pixels, in every 32-bit layout a rendered page comes in, with its resolution and colour profile.
#include "images/jpeg_encoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// What Qt's JPEG writer makes of the picture.
QByteArray qtJpeg(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is written into an in-memory buffer; a failed write gives an empty array, which
    // the test below rejects before it compares anything.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(picture) ? bytes : QByteArray();
}

// An opaque picture of sharp edges and smooth ramps (so that every table and the chroma subsampling show)
// in the format, premultiplied where the format is.
QImage opaquePicture(int width, int height, QImage::Format format) {
    // The picture is drawn in straight ARGB first, so convertToFormat premultiplies it only where
    // the target format is premultiplied, and its fully opaque pixels come out with the same
    // colours.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Where (x / 7 + y / 5) % 4 is zero, as for x 0 to 6 with y 0 to 4, the pixel takes one
        // fixed colour, which makes sharp edges along 7 by 5 tiles; everywhere else the red and
        // green channels ramp with x and y.
        for (int x = 0; x < width; ++x)
            line[x] = (x / 7 + y / 5) % 4 ? qRgb(x * 255 / width, y * 255 / height, (x * y) % 256) : qRgb(250, 20, 120);
    }
    return picture.convertToFormat(format);
}

TEST(JpegEncodingTest, AnOpaquePictureEncodesToTheFileQtWritesInEveryLayout) {
    // profile attaches a Display P3 colour space; dotsPerInch is turned into dots per metre for
    // both axes.
    struct Case {
        const char* name;
        QImage::Format format;
        int width, height, quality, dotsPerInch;
        bool profile;
    };
    // The sizes cover more than the default 64 by 48: 37 by 21 is not a multiple of 16 on either
    // side, 1 by 1 is the smallest picture, and 19 by 301 and 600 by 500 are larger in rows or
    // bytes.
    const Case cases[] = {
        {"opaque pixels", QImage::Format_RGB32, 64, 48, 70, 72, false},
        {"premultiplied page", QImage::Format_ARGB32_Premultiplied, 64, 48, 70, 72, false},
        {"straight ARGB", QImage::Format_ARGB32, 64, 48, 70, 72, false},
        {"RGBA page", QImage::Format_RGBA8888_Premultiplied, 64, 48, 70, 72, false},
        {"straight RGBA", QImage::Format_RGBA8888, 64, 48, 70, 72, false},
        {"RGBX", QImage::Format_RGBX8888, 64, 48, 70, 72, false},
        {"size off the 16-pixel blocks", QImage::Format_RGBA8888_Premultiplied, 37, 21, 70, 72, false},
        {"one pixel", QImage::Format_ARGB32_Premultiplied, 1, 1, 70, 72, false},
        {"taller than a chunk of rows", QImage::Format_RGB32, 19, 301, 70, 72, false},
        {"print resolution", QImage::Format_RGBA8888_Premultiplied, 40, 30, 70, 300, false},
        {"low quality", QImage::Format_ARGB32_Premultiplied, 40, 30, 5, 72, false},
        {"high quality", QImage::Format_RGBA8888_Premultiplied, 40, 30, 98, 72, false},
        {"with a colour profile", QImage::Format_ARGB32_Premultiplied, 40, 30, 70, 72, true},
        {"large file past a chunk", QImage::Format_RGBA8888, 600, 500, 95, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = opaquePicture(c.width, c.height, c.format);
        // This converts inches to metres, so 72 dpi gives 72 / 0.0254 ≈ 2834.6, which rounds to
        // 2835; 300 dpi gives 11811.
        picture.setDotsPerMeterX(qRound(c.dotsPerInch / 0.0254));
        picture.setDotsPerMeterY(qRound(c.dotsPerInch / 0.0254));
        if (c.profile)
            picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        // Every listed layout must be accepted by the format query before its encoder is called.
        ASSERT_TRUE(kx::encodesOpaqueJpegFrom(c.format));
        const QByteArray ours = kx::encodeOpaqueJpeg(picture, c.quality);
        const QByteArray qts = qtJpeg(picture, c.quality);
        ASSERT_FALSE(qts.isEmpty());
        ASSERT_FALSE(ours.isEmpty());
        // Pixels, resolution and colour space are each compared before the bytes, so a failure
        // shows which of them differs.
        const QImage decoded = QImage::fromData(ours, "jpeg");
        const QImage expected = QImage::fromData(qts, "jpeg");
        ASSERT_FALSE(decoded.isNull());
        // Both decodes are converted to RGB32 so that the comparison does not depend on the format
        // each decoder hands back.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(decoded.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(decoded.colorSpace(), expected.colorSpace());
        EXPECT_EQ(ours, qts);
    }
}

TEST(JpegEncodingTest, OtherLayoutsAndEmptyPicturesGiveNoFile) {
    // None of these layouts is a 32-bit layout, so each one must be refused both by the query and
    // by the encoder.
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGB16,
                                        QImage::Format_A2RGB30_Premultiplied, QImage::Format_RGBA64}) {
        SCOPED_TRACE(int(format));
        EXPECT_FALSE(kx::encodesOpaqueJpegFrom(format));
        EXPECT_TRUE(kx::encodeOpaqueJpeg(opaquePicture(8, 8, format), 70).isEmpty());
    }
    // A null picture gives an empty array rather than a file.
    EXPECT_TRUE(kx::encodeOpaqueJpeg(QImage(), 70).isEmpty());
}

}  // namespace
