// A PDF page's picture made opaque for its JPEG stream: laid on white, as the page shows on paper, in the
// program's own pixel memory where a render left it.
#include "export/pdf_writer.h"

#include "platform/gfx/pixel_memory.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// A page-like picture of 1024 x 1024 pixels (large enough to lie in mapped pixel memory): a white page with
// coloured stripes, premultiplied as a render leaves it, with `translucent` pixels of partial alpha.
QImage renderedPicture(QImage::Format format, int translucent) {
    QImage picture = kx::zeroedImage(1024, 1024, format);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = (x / 16 + y / 32) % 3 ? qRgb(255, 255, 255) : qRgb(x % 256, y % 256, (x + y) % 256);
    }
    // setPixel takes the colour as the format holds it.
    const bool premultiplied =
        format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA8888_Premultiplied;
    const QRgb halfSeeThrough = qRgba(200, 100, 50, 128);
    for (int i = 0; i < translucent; ++i)
        picture.setPixel(100 + i, 700, premultiplied ? qPremultiply(halfSeeThrough) : halfSeeThrough);
    return picture;
}

// The picture drawn over opaque white by Qt's painter.
QImage laidOnWhite(const QImage& picture) {
    QImage white(picture.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter painter(&white);
    painter.drawImage(0, 0, picture);
    painter.end();
    return white;
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

TEST(PdfPictureTest, PagesAreLaidOnWhiteInTheirOwnMemory) {
    struct Case {
        const char* name;
        QImage::Format format;
        int translucent;
        bool inPlace;
    };
    const Case cases[] = {
        {"opaque premultiplied page", QImage::Format_ARGB32_Premultiplied, 0, true},
        {"opaque straight page", QImage::Format_ARGB32, 0, false},
        {"opaque pixels already", QImage::Format_RGB32, 0, true},
        {"opaque page as pages render (RGBA, premultiplied)", QImage::Format_RGBA8888_Premultiplied, 0, true},
        {"opaque straight RGBA page", QImage::Format_RGBA8888, 0, false},
        {"page with translucent pixels", QImage::Format_ARGB32_Premultiplied, 3, true},
        {"RGBA page with translucent pixels", QImage::Format_RGBA8888_Premultiplied, 3, true},
        {"straight RGBA page with translucent pixels", QImage::Format_RGBA8888, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = renderedPicture(c.format, c.translucent);
        ASSERT_FALSE(picture.isNull());
        const QImage expected = laidOnWhite(picture);
        const uchar* const pixels = picture.constBits();
        const QImage opaque = opaquePdfPixels(std::move(picture));
        ASSERT_EQ(opaque.format(), QImage::Format_RGB32);
        EXPECT_LE(largestDifference(opaque, expected), 1);
        // A pixel of (200, 100, 50) half see-through shows light over white, not in its full colour.
        if (c.translucent) {
            const QRgb shown = opaque.pixel(100, 700);
            EXPECT_NEAR(qRed(shown), 227, 2);
            EXPECT_NEAR(qGreen(shown), 177, 2);
            EXPECT_NEAR(qBlue(shown), 152, 2);
        }
        if (c.inPlace)
            EXPECT_EQ(opaque.constBits(), pixels) << "the page was copied to become opaque";
    }
}

// The JPEG stream of a page in pixel memory is the one the same pixels make from a copy in Qt's own memory.
TEST(PdfPictureTest, TheJPEGStreamIsTheSameWhereverThePictureLies) {
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied}) {
        for (const int translucent : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", translucent " << translucent);
            const QImage picture = renderedPicture(format, translucent);
            const KXPdfPicture inQtMemory = preparePdfPicture(picture.copy());
            const KXPdfPicture inPixelMemory = preparePdfPicture(renderedPicture(format, translucent));
            ASSERT_FALSE(inQtMemory.jpeg.isEmpty());
            EXPECT_TRUE(inPixelMemory.opaque.isNull());
            EXPECT_EQ(inPixelMemory.jpeg, inQtMemory.jpeg);
        }
    }
}

}  // namespace
