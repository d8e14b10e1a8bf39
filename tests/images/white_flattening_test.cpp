// A picture laid on white: every format a page or a picture comes in gives the colour Qt's painter gives
// drawing it over white, and a picture someone else holds is never changed under them.
#include "images/white_flattening.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Four pixels: opaque orange, half see-through blue, a faint grey shadow, nothing at all.
QImage samplePicture(QImage::Format format) {
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(250, 120, 10, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 128));
    picture.setPixel(2, 0, qRgba(0, 0, 0, 40));
    picture.setPixel(3, 0, qRgba(0, 0, 0, 0));
    return picture.convertToFormat(format);
}

QImage paintedOnWhite(const QImage& picture) {
    QImage white(picture.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter painter(&white);
    painter.drawImage(0, 0, picture);
    return white;
}

TEST(WhiteFlatteningTest, EveryFormatShowsAsPaintedOnWhite) {
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied,
                                        QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_RGB32,
                                        QImage::Format_RGB888}) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        const QImage picture = samplePicture(format);
        const QImage expected = paintedOnWhite(picture);
        const QImage flat = kx::flattenOnWhite(picture.copy());
        ASSERT_EQ(flat.size(), picture.size());
        EXPECT_FALSE(flat.hasAlphaChannel());
        for (int x = 0; x < 4; ++x) {
            const QRgb a = flat.pixel(x, 0), b = expected.pixel(x, 0);
            EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}), 1)
                << "pixel " << x;
        }
    }
    // Nothing at all is white, not black.
    EXPECT_EQ(kx::flattenOnWhite(samplePicture(QImage::Format_ARGB32_Premultiplied)).pixel(3, 0), qRgb(255, 255, 255));
}

TEST(WhiteFlatteningTest, AnUnsharedPictureIsFlattenedWhereItLiesAndASharedOneIsLeftAsItWas) {
    QImage picture = samplePicture(QImage::Format_RGBA8888_Premultiplied);
    const uchar* const pixels = picture.constBits();
    const QImage flat = kx::flattenOnWhite(std::move(picture));
    EXPECT_EQ(flat.constBits(), pixels);
    EXPECT_EQ(flat.format(), QImage::Format_RGBX8888);

    const QImage held = samplePicture(QImage::Format_ARGB32_Premultiplied);
    const QImage before = held.copy();
    const QImage other = kx::flattenOnWhite(held);
    EXPECT_EQ(held, before);
    EXPECT_NE(other.constBits(), held.constBits());
}

}  // namespace
