// The memory a picture's decode takes is counted in the decode budget for what its decoders make, read from the
// streams the file holds, whatever else in the file claims a size, and a picture is held once while it is made:
// JPNG files (a JPEG and a PNG stream), and the icon containers ICO and ICNS, whose pictures may be PNG streams
// of their own size. A container whose picture is not the size its directory gives, or that holds a picture
// larger than any icon, is a damaged picture on every road.
#include "images/area_downscaler.h"
#include "images/bitmap_headers.h"
#include "images/decode_budget.h"
#include "images/image_cache.h"
#include "images/image_loading.h"
#include "support/blank_png.h"
#include "support/bounded_run.h"
#include "support/file_bytes.h"
#include "support/hostile_pictures.h"
#include "support/jpeg_marker_bytes.h"
#include "support/jpng_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

QByteArray greyPng(const QSize& size, int grey) {
    return kxtest::flatPng(size, qRgb(grey, grey, grey), QImage::Format_Grayscale8);
}

// A DIB of an icon: its header (the height counting the mask), 32-bit pixels and the mask rows.
QByteArray dib(const QSize& size) {
    using kxtest::le16Bytes, kxtest::le32Bytes;
    QByteArray header = le32Bytes(40) + le32Bytes(size.width()) + le32Bytes(2 * size.height()) + le16Bytes(1) +
                        le16Bytes(32) + QByteArray(24, '\0');
    const qint64 maskRow = ((size.width() + 31) / 32) * 4;
    return header + QByteArray(qsizetype(qint64(size.width()) * size.height() * 4), '\x40') +
           QByteArray(qsizetype(maskRow * size.height()), '\0');
}

class PictureDecodeMemory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(kxtest::writeFile(path, bytes));
        return path;
    }

    // The roads a picture file takes to a decoder, each answering what came out (null: nothing).
    struct Road {
        const char* name;
        std::function<kx::Image(const QString& path)> read;
    };
    static std::vector<Road> roads() {
        return {
            {"loadImageFromFile", [](const QString& p) { return loadImageFromFile(p); }},
            {"loadImageThumbnail", [](const QString& p) { return loadImageThumbnail(p, 64); }},
            {"the image cache's thumbnail",
             [](const QString& p) {
                 const KXCachePtr entry = KXCache::initWithPath(p);
                 return entry ? entry->thumbImage() : kx::Image();
             }},
            {"the image cache's large image",
             [](const QString& p) {
                 const KXCachePtr entry = KXCache::initWithPath(p);
                 return entry ? entry->largeImage() : kx::Image();
             }},
        };
    }

    QTemporaryDir dir;
};

}  // namespace

// A JPNG takes from the budget what its decoders hold, read from its streams: the picture its JPEG stream decodes
// to where the whole picture is made (a file loaded, the thumbnail of the image readers, which is the whole
// picture), and where a smaller picture is wanted (the image cache's versions) what the
// decode holds as it shrinks each row as it comes, the picture never held whole. The opacity (here a 1 x 1
// PNG, stretched over the picture) is baked in on every road.
TEST_F(PictureDecodeMemory, AJpngIsChargedForWhatItsDecodersHold) {
    const QSize size(4000, 3000);
    const qint64 picture = qint64(size.width()) * size.height() * 4;
    const QString path = write(QStringLiteral("grey.jpng"),
                               kxtest::jpngBytes(kxtest::baselineGreyJpeg(size), greyPng(QSize(1, 1), 128)));
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        kx::DecodeBudget::shared().resetHighestUse();
        const kx::Image image = road.read(path);
        ASSERT_FALSE(image.isNull());
        const bool whole = image.width() == size.width();
        EXPECT_EQ(whole, std::string(road.name).find("load") == 0);
        const qint64 charged = kx::DecodeBudget::shared().highestUse();
        EXPECT_GE(charged, qint64(image.width()) * image.height() * 4);
        if (whole)
            EXPECT_GE(charged, picture);
        else
            EXPECT_LT(charged, picture / 4);
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_EQ(middle.alpha(), 128);
        EXPECT_NEAR(middle.red(), 128, 2);
    }
}

// A JPNG shrunk as its rows are decoded is the whole picture shrunk: its colour, and its opacity whether that is
// as large as the colour picture, smaller (stretched) or larger, each row's alpha baked into the right row.
TEST_F(PictureDecodeMemory, AJpngShrunkAsItIsDecodedIsTheWholePictureShrunk) {
    const QSize size(640, 480), to(100, 75);
    QImage colour(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x / 80 + y / 60) % 2 ? 220 : 40));
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    ASSERT_TRUE(jpegBuffer.open(QIODevice::WriteOnly) && colour.save(&jpegBuffer, "JPEG", 95));
    for (const QSize opacitySize : {size, QSize(64, 48), QSize(1280, 960)}) {
        SCOPED_TRACE(opacitySize.width());
        // Opaque at the top, clear at the bottom, with a clear band across the left.
        QImage opacity(opacitySize, QImage::Format_Grayscale8);
        for (int y = 0; y < opacitySize.height(); ++y)
            for (int x = 0; x < opacitySize.width(); ++x)
                opacity.setPixel(x, y, x < opacitySize.width() / 4 ? 0 : 255 - y * 255 / opacitySize.height());
        QByteArray png;
        QBuffer pngBuffer(&png);
        ASSERT_TRUE(pngBuffer.open(QIODevice::WriteOnly) && opacity.save(&pngBuffer, "PNG"));
        const QByteArray data = kxtest::jpngBytes(jpeg, png);
        const kx::Image whole = decodeJPNGData(data);
        ASSERT_EQ(whole.width(), size.width());
        // Compared premultiplied, as both are made: a clear pixel's colour is nothing.
        const QImage expected =
            kx::downscaleImage(whole.qimage(), to).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const kx::Image shrunk = decodeJPNGData(data, to);
        ASSERT_EQ(shrunk.qimage().size(), to);
        const QImage made = shrunk.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int worst = 0;
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x) {
                const QRgb a = expected.pixel(x, y), b = made.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 12);
    }
}

// Run in a fresh process by the test below.
TEST_F(PictureDecodeMemory, DISABLED_DecodeAJpng) {
    const QString path = write(QStringLiteral("large.jpng"), kxtest::jpngBytes(kxtest::baselineGreyJpeg(QSize(4000, 4000)),
                                                                              greyPng(QSize(4000, 4000), 200)));
    kxtest::markBoundedWorkStart();
    const kx::Image image = loadImageFromFile(path);
    kxtest::reportBoundedAnswer(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
}

// A JPNG's picture is held once while it is made: its colour decoded straight into the memory the opacity is
// baked into, beside the opacity picture (a quarter of it), not decoded, converted, stretched and baked again.
TEST_F(PictureDecodeMemory, AJpngIsHeldOnceWhileItIsMade) {
    const qint64 picture = qint64(4000) * 4000 * 4;
    const kxtest::BoundedRun run =
        kxtest::runBounded(QStringLiteral("PictureDecodeMemory.DISABLED_DecodeAJpng"), QStringLiteral("4000 x 4000"));
    EXPECT_EQ(run.answer, QStringLiteral("4000x4000")) << run.describe();
    EXPECT_TRUE(run.withinLimits({3, picture * 3 / 2})) << run.describe();
}

// An ICO whose picture is the size its directory says decodes at it, and is charged for it; one whose picture
// (a PNG or a DIB) is of another size is damaged on every road, its header included. An ICNS holding a PNG
// larger than any icon, anywhere (its table of contents may point the reader there), is damaged too; one of
// icons' sizes decodes, charged for its largest picture rather than for a whole budget.
TEST_F(PictureDecodeMemory, IconContainersAreChargedForTheirPicturesAndRefusedWhenThePicturesLie) {
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QSize decoded;  // invalid: refused
    } cases[] = {
        {"an ICO of a 256 x 256 PNG listed as 256", "a.ico", kxtest::icoHolding({256, 256}, kxtest::blankPng({256, 256})), {256, 256}},
        {"an ICO of a 32 x 32 DIB", "b.ico", kxtest::icoHolding({32, 32}, dib({32, 32})), {32, 32}},
        {"an ICO of a 3000 x 2000 PNG listed as 256", "c.ico", kxtest::icoHolding({256, 256}, kxtest::blankPng({3000, 2000})), {}},
        {"an ICO of a 2000 x 2000 DIB listed as 32", "d.ico", kxtest::icoHolding({32, 32}, dib({2000, 2000})), {}},
        {"an ICO of a 16 x 16 PNG listed as 256", "e.ico", kxtest::icoHolding({256, 256}, kxtest::blankPng({16, 16})), {}},
        {"an ICNS of a 256 x 256 PNG", "f.icns", kxtest::icnsHolding({{"ic08", kxtest::blankPng({256, 256})}}), {256, 256}},
        {"an ICNS of a 3000 x 2000 PNG", "g.icns", kxtest::icnsHolding({{"ic08", kxtest::blankPng({3000, 2000})}}), {}},
        {"an ICNS whose 3000 x 2000 PNG hides in a block no icon is",
         "h.icns", kxtest::icnsHolding({{"ic07", kxtest::blankPng({128, 128})}, {"info", "xxxx" + kxtest::blankPng({3000, 2000})}}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file, c.bytes);
        for (const Road& road : roads()) {
            SCOPED_TRACE(road.name);
            kx::DecodeBudget::shared().resetHighestUse();
            const kx::Image image = road.read(path);
            // The image cache places a picture by its header's size, which Qt's ICNS reader does not tell.
            const bool placed = std::string(road.name).find("cache") == std::string::npos || c.file.endsWith(".ico");
            if (!c.decoded.isValid() || !placed) {
                EXPECT_TRUE(image.isNull());
                continue;
            }
            ASSERT_FALSE(image.isNull());
            if (std::string(road.name) == "loadImageFromFile") {
                EXPECT_EQ(image.width(), c.decoded.width());
                EXPECT_EQ(image.height(), c.decoded.height());
            }
            // Charged for the picture, and for no whole budget as a picture of unknown size would be.
            EXPECT_GE(kx::DecodeBudget::shared().highestUse(), qint64(c.decoded.width()) * c.decoded.height() * 4);
            EXPECT_LT(kx::DecodeBudget::shared().highestUse(), qint64(64) << 20);
        }
        if (c.file.endsWith(QLatin1String(".ico")))
            EXPECT_EQ(kx::readBitmapHeaderOfFile(path).isValid(), c.decoded.isValid());
    }
}
