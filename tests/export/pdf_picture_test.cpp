// A PDF page's picture made opaque for its JPEG stream: a rendered page in the program's own pixel memory
// stays where it is when it is opaque already, and every picture comes out as Qt's own conversion makes it.
#include "export/pdf_writer.h"

#include "platform/gfx/pixel_memory.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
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
    for (int i = 0; i < translucent; ++i)
        picture.setPixel(100 + i, 700, qPremultiply(qRgba(200, 100, 50, 128)));
    return picture;
}

TEST(PdfPictureTest, OpaquePagesStayInTheirMemoryAndEveryPictureComesOutAsQtConvertsIt) {
    struct Case {
        const char* name;
        QImage::Format format;
        int translucent;
        bool inPlace;
    };
    const Case cases[] = {
        {"opaque premultiplied page", QImage::Format_ARGB32_Premultiplied, 0, true},
        {"opaque straight page", QImage::Format_ARGB32, 0, true},
        {"opaque pixels already", QImage::Format_RGB32, 0, true},
        {"opaque page as pages render (RGBA, premultiplied)", QImage::Format_RGBA8888_Premultiplied, 0, true},
        {"opaque straight RGBA page", QImage::Format_RGBA8888, 0, true},
        {"page with translucent pixels", QImage::Format_ARGB32_Premultiplied, 3, false},
        {"RGBA page with translucent pixels", QImage::Format_RGBA8888_Premultiplied, 3, false},
        {"straight RGBA page with translucent pixels", QImage::Format_RGBA8888, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = renderedPicture(c.format, c.translucent);
        ASSERT_FALSE(picture.isNull());
        // What Qt's conversion makes of the same pixels, from a copy in Qt's own memory.
        const QImage expected = picture.copy().convertToFormat(QImage::Format_RGB32);
        const uchar* const pixels = picture.constBits();
        const QImage opaque = opaquePdfPixels(std::move(picture));
        ASSERT_EQ(opaque.format(), QImage::Format_RGB32);
        EXPECT_EQ(opaque, expected);
        for (int y = 0; y < opaque.height(); ++y)
            ASSERT_EQ(0, std::memcmp(opaque.constScanLine(y), expected.constScanLine(y), std::size_t(opaque.width()) * 4))
                << "row " << y;
        if (c.inPlace)
            EXPECT_EQ(opaque.constBits(), pixels) << "the page was copied to become opaque";
    }
}

// The JPEG stream of a page in pixel memory is the one the same pixels make when Qt converts them itself.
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
