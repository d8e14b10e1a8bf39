// PNG files through the image loader: every kind of PNG gives the pixels Qt's own reader gives (the reader the
// loader used before it decoded PNG row by row), shrinks while it is decoded to the averages ImageMagick's box
// filter gives, and holds a row rather than the picture when it is shrunk.
#include "images/bitmap_headers.h"
#include "images/decode_budget.h"
#include "images/image_cache.h"
#include "images/image_loading.h"

#include "png_bytes.h"
#include "support/jpng_bytes.h"
#include "support/outside_tools.h"

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>

namespace {

using kxtest::be32;

// The PNG data with an ancillary chunk put right after its header chunk.
QByteArray withChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data) {
    const int afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + kxtest::pngChunk(type, data) + png.mid(afterHeader);
}

// 96 x 64 pixels of gradients, a product pattern and alpha that varies across the picture.
QImage pattern() {
    QImage image(96, 64, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 255 / 95, y * 255 / 63, (x * y) % 256, 40 + (x + 3 * y) % 216));
    return image;
}

QByteArray pngOf(const QImage& image, const char* format = "PNG") {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

bool runTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What the loader gave for a PNG before: Qt's reader, converted to sRGB, as an application image.
kx::Image qtDecode(const QString& path) {
    QImageReader reader(path);
    QImage image = reader.read();
    const QColorSpace space = image.colorSpace();
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb) && !grey) {
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return kx::Image(image);
}

// The largest difference of one byte of two pictures in premultiplied RGBA; -1 when their sizes differ.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i])));
    return largest;
}

class PngLoading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    QTemporaryDir dir;
};

struct Kind {
    const char* name;
    QString path;
    bool sixteenBits = false;  // rounded to 8 bits by libpng, not by Qt: a step apart at most
    bool compareWithBoxFilter = true;
};

}  // namespace

TEST_F(PngLoading, EveryKindGivesQtsPixelsAndShrinksToTheAverageOfItsArea) {
    KX_REQUIRE_TOOLS("convert");
    const QImage picture = pattern();
    std::vector<Kind> kinds = {
        {"grey", write("grey.png", pngOf(picture.convertToFormat(QImage::Format_Grayscale8)))},
        {"16-bit grey", write("grey16.png", pngOf(picture.convertToFormat(QImage::Format_Grayscale16))), true},
        {"1-bit", write("mono.png", pngOf(picture.convertToFormat(QImage::Format_Mono)))},
        {"palette with alpha", write("palette.png", pngOf(picture.convertToFormat(QImage::Format_Indexed8)))},
        {"colour", write("colour.png", pngOf(picture.convertToFormat(QImage::Format_RGB32)))},
        {"colour with alpha", write("alpha.png", pngOf(picture))},
        {"16-bit colour", write("colour16.png", pngOf(picture.convertToFormat(QImage::Format_RGBX64))), true},
        {"16-bit colour with alpha", write("alpha16.png", pngOf(picture.convertToFormat(QImage::Format_RGBA64))),
         true},
    };
    const QByteArray grey = pngOf(picture.convertToFormat(QImage::Format_Grayscale8));
    const QByteArray colour = pngOf(picture.convertToFormat(QImage::Format_RGB32));
    kinds.push_back({"grey with a transparent shade", write("greyKey.png", withChunk(grey, "tRNS", QByteArray("\0\x40", 2)))});
    kinds.push_back({"colour with a transparent colour",
                     write("colourKey.png", withChunk(colour, "tRNS", QByteArray("\0\xff\0\0\0\0", 6)))});
    // Colour profiles, which the box filter's reference does not apply.
    kinds.push_back({"gamma 1", write("gamma.png", withChunk(colour, "gAMA", be32(100000))), false, false});
    kinds.push_back({"gamma and chromaticities",
                     write("chrm.png", withChunk(withChunk(colour, "cHRM",
                                                           be32(31270) + be32(32900) + be32(64000) + be32(33000) +
                                                               be32(21000) + be32(71000) + be32(15000) + be32(6000)),
                                                 "gAMA", be32(45455))),
                     false, false});
    kinds.push_back({"sRGB over gamma", write("srgb.png", withChunk(withChunk(colour, "gAMA", be32(100000)), "sRGB",
                                                                    QByteArray(1, '\0'))),
                     false, false});
    QImage wide = picture.convertToFormat(QImage::Format_RGB32);
    wide.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    kinds.push_back({"ICC profile", write("icc.png", pngOf(wide)), false, false});
    // Kinds Qt does not write, made by ImageMagick from the colour picture, with no colour chunks.
    const QString source = write("source.png", pngOf(picture));
    const QStringList plain = {"-define", "png:exclude-chunk=bKGD,cHRM,gAMA,iCCP,sRGB,tEXt,zTXt,tIME,pHYs,date"};
    struct Made {
        const char* name;
        const char* file;
        QStringList options;
    };
    const Made made[] = {
        {"interlaced colour with alpha", "interlaced.png",
         {"-interlace", "PNG", "-define", "png:color-type=6", "-define", "png:bit-depth=8"}},
        {"interlaced grey", "interlacedGrey.png",
         {"-colorspace", "Gray", "-alpha", "off", "-interlace", "PNG", "-define", "png:color-type=0", "-define",
          "png:bit-depth=8"}},
        {"grey with alpha", "greyAlpha.png",
         {"-colorspace", "Gray", "-define", "png:color-type=4", "-define", "png:bit-depth=8"}},
        {"2-bit grey", "grey2.png",
         {"-colorspace", "Gray", "-alpha", "off", "-depth", "2", "-define", "png:color-type=0", "-define",
          "png:bit-depth=2"}},
    };
    for (const Made& m : made) {
        const QString path = dir.filePath(m.file);
        ASSERT_TRUE(runTool("convert", QStringList{source} + m.options + plain + QStringList{path})) << m.name;
        kinds.push_back({m.name, path});
    }

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const kx::Image expected = qtDecode(kind.path);
        ASSERT_FALSE(expected.isNull());
        const kx::Image whole = loadImageFromFile(kind.path);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(whole.format(), expected.format());
        EXPECT_LE(largestDifference(whole.qimage(), expected.qimage()), kind.sixteenBits ? 1 : 0);

        const kx::Image thumbnail = loadImageThumbnail(kind.path, 24);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(24, 16));
        EXPECT_EQ(thumbnail.format(), expected.format());
        if (!kind.compareWithBoxFilter)
            continue;
        // An exact quarter: ImageMagick's box filter averages the same four by four pixels, alpha-weighted.
        const QString reference = kind.path + ".box.png";
        ASSERT_TRUE(runTool("convert", {kind.path, "-filter", "box", "-resize", "24x16!", reference}));
        EXPECT_LE(largestDifference(thumbnail.qimage(), QImage(reference)), 2);
    }
}

// Shrunk while it is read, a big PNG holds a few rows and the result, never the picture; read whole, it holds
// the picture once, in its own format.
TEST_F(PngLoading, AShrunkDecodeReservesRowsNotThePicture) {
    QImage grey(3000, 2000, QImage::Format_Grayscale8);
    QImage palette(3000, 2000, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, 255 - i, i / 2);
    palette.setColorTable(colours);
    for (int y = 0; y < grey.height(); ++y) {
        std::fill_n(grey.scanLine(y), grey.width(), uchar(y % 256));
        std::fill_n(palette.scanLine(y), palette.width(), uchar(y % 256));
    }
    struct Case {
        const char* name;
        QImage image;
        qint64 bytesPerPixel;
    };
    const Case cases[] = {{"grey", grey, 1}, {"palette", palette, 4}};
    kx::DecodeBudget& budget = kx::DecodeBudget::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("%1.png").arg(c.name), pngOf(c.image));
        const qint64 whole = 3000 * 2000 * c.bytesPerPixel;
        budget.resetHighestUse();
        const kx::Image thumbnail = loadImageThumbnail(path, 256);
        ASSERT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(256, 171));
        EXPECT_LT(budget.highestUse(), whole / 10);
        budget.resetHighestUse();
        const kx::Image full = loadImageFromFile(path);
        ASSERT_EQ(QSize(full.width(), full.height()), QSize(3000, 2000));
        EXPECT_GE(budget.highestUse(), whole);
        EXPECT_LT(budget.highestUse(), whole + whole / 10);
        EXPECT_EQ(budget.bytesInUse(), 0);
    }
}

// Damage anywhere gives no image, whole or shrunk: a file cut short inside its pixels, a broken checksum of its
// header, a palette image without a palette.
TEST_F(PngLoading, DamagedFilesGiveNoImage) {
    const QByteArray colour = pngOf(pattern());
    QByteArray badHeader = colour;
    badHeader[8 + 8 + 13] = char(badHeader[8 + 8 + 13] ^ 0x55);
    QImage indexed = pattern().convertToFormat(QImage::Format_Indexed8);
    QByteArray noPalette = pngOf(indexed);
    noPalette.replace("PLTE", "xLTE");
    for (const auto& [name, data] : {std::pair{"cut short", colour.left(colour.size() / 2)},
                                     std::pair{"header checksum", badHeader}, std::pair{"no palette", noPalette}}) {
        SCOPED_TRACE(name);
        const QString path = write("damaged.png", data);
        EXPECT_TRUE(loadImageFromFile(path).isNull());
        EXPECT_TRUE(loadImageThumbnail(path, 24).isNull());
        EXPECT_TRUE(decodeBitmapData(data, 24).isNull());
    }
}

namespace {

QByteArray stallingPng() {
    QFile file(QStringLiteral(KX_FIXTURES_DIR "/text_chunk_stall.png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpegOf16x9() {
    QImage colour(16, 9, QImage::Format_RGB32);
    colour.fill(Qt::darkCyan);
    return pngOf(colour, "JPEG");
}

// Far more than any of these needs; the reader that stalled took tens of seconds.
constexpr qint64 kStallGuardMs = 1000;

}  // namespace

// A PNG of 203 bytes whose text chunk, after a broken checksum, claims nearly two gigabytes: it once held Qt's
// reader half a minute in the reading of its size. Every reader of pictures the program did not make refuses
// it, at once.
TEST_F(PngLoading, AFileWithAnEndlessTextChunkGivesNoPictureOrSizeAtOnce) {
    const QByteArray png = stallingPng();
    ASSERT_EQ(png.size(), 203);
    const QString path = write(QStringLiteral("photo.png"), png);
    const QString misnamed = write(QStringLiteral("photo.jpg"), png);
    const QString jpng = write(QStringLiteral("photo.jpng"), kxtest::jpngBytes(jpegOf16x9(), png));
    // What each reader gives: true when it refused the file.
    const std::vector<std::pair<const char*, std::function<bool()>>> readers = {
        {"header of the file", [&] { return !kx::readBitmapHeaderOfFile(path).isValid(); }},
        {"header of a misnamed file", [&] { return !kx::readBitmapHeaderOfFile(misnamed).isValid(); }},
        {"header of the data", [&] { return !kx::readBitmapHeaderOfData(png).isValid(); }},
        {"whole picture", [&] { return loadImageFromFile(path).isNull(); }},
        {"thumbnail", [&] { return loadImageThumbnail(path, 64).isNull(); }},
        {"picture for output", [&] { return loadImageForOutput(path, 64).isNull(); }},
        {"downloaded data", [&] { return decodeBitmapData(png, 64).isNull(); }},
        {"cache entry", [&] { return KXCache::initWithPath(path) == nullptr; }},
        {"cache entry of a misnamed file", [&] { return KXCache::initWithPath(misnamed) == nullptr; }},
        {"JPNG opacity", [&] { return loadImageFromFile(jpng).isNull(); }},
        {"Ghostscript's answer", [&] { return epsImageFromPNG(png, kx::Size(16, 9)).isNull(); }},
    };
    for (const auto& [name, refuses] : readers) {
        SCOPED_TRACE(name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(refuses());
        EXPECT_LT(clock.elapsed(), kStallGuardMs);
    }
    // The same JPNG with a sound opacity stream is a picture: the refusal above is the stream's.
    QImage grey(16, 9, QImage::Format_Grayscale8);
    grey.fill(200);
    const QString sound = write(QStringLiteral("sound.jpng"), kxtest::jpngBytes(jpegOf16x9(), pngOf(grey)));
    EXPECT_EQ(loadImageFromFile(sound).pixelSize(), kx::Size(16, 9));
}
