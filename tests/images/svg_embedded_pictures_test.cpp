// A picture embedded in an SVG document as a data: address meets the bounds it would meet as a file of its
// own, before librsvg reads the document, wherever in the document librsvg would decode it and however the
// address is written: a JPEG of too many segments or scans, a PNG of too many pixels, a drawing nested too
// deep, compressed, or in a form readers disagree on make the document a damaged picture on every road that
// reads SVG files (the page's pictures, their output, thumbnails, shared decorations and the image cache of
// clip-art). The same documents with pictures within the bounds draw the pictures as before.
#include "images/image_cache.h"
#include "images/image_loading.h"
#include "images/svg_embedded_pictures.h"
#include "images/svg_image.h"
#include "images/png_bytes.h"
#include "platform/gfx/image.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const QSize kPictureSize(40, 24);
// The smallest segment, so that a JPEG of many stays small.
const QByteArray kEmptyComment = kxtest::jpegSegment(0xFE, {});

struct EmbeddedPicture {
    const char* name;
    QByteArray type;
    QByteArray bytes;
};

// A PNG of `width` x `height` black pixels of one bit, its rows compressed in one IDAT chunk.
QByteArray blackPng(quint32 width, quint32 height) {
    const QByteArray header = kxtest::be32(width) + kxtest::be32(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    const QByteArray rows = QByteArray(qsizetype(1 + (width + 7) / 8) * height, '\0');
    const QByteArray compressed = qCompress(rows).mid(4);  // a zlib stream, without Qt's length before it
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + kxtest::pngChunk("IHDR", header) +
           kxtest::pngChunk("IDAT", compressed) +
           kxtest::pngChunk("IEND", {});
}

// The data in gzip's form, as compressed SVG files are.
QByteArray gzipped(const QByteArray& data) {
    const QByteArray zlib = qCompress(data).mid(4);
    QByteArray trailer(8, '\0');
    const quint32 crc = kxtest::crc32(data);
    for (int i = 0; i < 4; ++i) {
        trailer[i] = char(crc >> (8 * i));
        trailer[4 + i] = char(quint32(data.size()) >> (8 * i));
    }
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + zlib.mid(2, zlib.size() - 6) + trailer;
}

std::vector<EmbeddedPicture> picturesBeyondTheBounds() {
    const int side = int(std::sqrt(double(kx::Image::maximumPixelCount))) + 1;
    return {
        {"a JPEG of too many segments", "image/jpeg",
         kxtest::withSegmentsAt(kxtest::qtJpeg(kPictureSize), 2, kx::kMaximumJpegMarkerSegments, kEmptyComment)},
        {"a JPEG of too many scans", "image/jpeg",
         kxtest::progressiveJpegOfScans(kPictureSize, kx::kMaximumJpegScans)},
        {"a PNG of too many pixels", "image/png", blackPng(quint32(side), quint32(side))},
    };
}

std::vector<EmbeddedPicture> picturesWithinTheBounds() {
    return {
        {"a red PNG", "image/png", kxtest::flatPng(kPictureSize, qRgb(255, 0, 0))},
        {"a JPEG of as many segments as may be", "image/jpeg",
         kxtest::withSegmentsAt(kxtest::qtJpeg(kPictureSize), 2, kx::kMaximumJpegMarkerSegments - 1, kEmptyComment)},
        {"a JPEG of as many scans as may be", "image/jpeg",
         kxtest::progressiveJpegOfScans(kPictureSize, kx::kMaximumJpegScans - 1)},
    };
}

// The document `depth` drawings deep: each nests the next as an image, the last holds the picture.
QByteArray nested(const QByteArray& pictureAddress, int depth) {
    QByteArray address = pictureAddress;
    for (int level = 1; level < depth; ++level)
        address = kxtest::dataAddress("image/svg+xml", kxtest::svgDocument(kxtest::imageElement(address)));
    return kxtest::svgDocument(kxtest::imageElement(address));
}

class SVGEmbeddedPictures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QByteArray& document) {
        const QString path = dir.filePath(QStringLiteral("clipart%1.svg").arg(++written));
        EXPECT_TRUE(kxtest::writeFile(path, document));
        return path;
    }

    // The roads that read an SVG file or data, each answering whether a picture came out of it.
    struct Road {
        const char* name;
        std::function<bool(const QString& path, const QByteArray& document)> reads;
    };
    static std::vector<Road> roads() {
        return {
            {"KXSVGImage from data",
             [](const QString&, const QByteArray& d) { return KXSVGImage::imageWithSVGData(d)->size() != kx::Size(); }},
            {"loadImageFromFile", [](const QString& p, const QByteArray&) { return !loadImageFromFile(p).isNull(); }},
            {"loadSharedImageFromFile",
             [](const QString& p, const QByteArray&) { return !loadSharedImageFromFile(p).isNull(); }},
            {"rasterizeSVGFile, a thumbnail's size",
             [](const QString& p, const QByteArray&) { return !rasterizeSVGFile(p, 64, 64).isNull(); }},
            {"the image cache, as clip-art placed on a page",
             [](const QString& p, const QByteArray&) {
                 const KXCachePtr cache = KXCache::initWithPath(p);
                 return cache && !cache->thumbImage().isNull();
             }},
        };
    }

    void expectRefusedEverywhere(const std::string& name, const QByteArray& document) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kx::svgEmbeddedPicturesWithinBounds(document));
        const QString path = write(document);
        for (const Road& road : roads())
            EXPECT_FALSE(road.reads(path, document)) << road.name;
    }

    KXCacheManager manager;
    QTemporaryDir dir;
    int written = 0;
};

}  // namespace

TEST_F(SVGEmbeddedPictures, APictureBeyondTheBoundsMakesTheDocumentDamagedWhereverItIsEmbedded) {
    for (const EmbeddedPicture& picture : picturesBeyondTheBounds()) {
        // The PNG's pixels alone would take a gigabyte: it is tried in one place only.
        const bool everywhere = picture.type != "image/png";
        for (const kxtest::SvgEmbedding& embedding : kxtest::svgEmbeddings()) {
            for (const auto form : {kxtest::AddressForm::Base64, kxtest::AddressForm::PercentEncoded})
                expectRefusedEverywhere(std::string(picture.name) + " in " + embedding.name +
                                            (form == kxtest::AddressForm::Base64 ? ", base64" : ", percent-encoded"),
                                        embedding.document(kxtest::dataAddress(picture.type, picture.bytes, form)));
            if (!everywhere)
                break;
        }
        // Declared as no type, or as the wrong one: the bytes tell what they are.
        expectRefusedEverywhere(std::string(picture.name) + " of no declared type",
                                kxtest::svgDocument(kxtest::imageElement("data:;base64," + picture.bytes.toBase64())));
        expectRefusedEverywhere(std::string(picture.name) + " declared as another picture type",
                                kxtest::svgDocument(kxtest::imageElement(
                                    kxtest::dataAddress("image/gif", picture.bytes))));
    }
}

TEST_F(SVGEmbeddedPictures, PicturesWithinTheBoundsDrawAsBefore) {
    for (const EmbeddedPicture& picture : picturesWithinTheBounds()) {
        for (const kxtest::SvgEmbedding& embedding : kxtest::svgEmbeddings()) {
            SCOPED_TRACE(std::string(picture.name) + " in " + embedding.name);
            const QByteArray document = embedding.document(kxtest::dataAddress(picture.type, picture.bytes));
            EXPECT_TRUE(kx::svgEmbeddedPicturesWithinBounds(document));
            const QString path = write(document);
            const QImage drawn = rasterizeSVGFile(path, 64, 64).qimage();
            ASSERT_EQ(drawn.size(), QSize(64, 64));
            // librsvg decoded and drew the picture: the red one shows in the middle.
            if (picture.type == "image/png")
                EXPECT_EQ(QColor(drawn.pixel(32, 32)), QColor(255, 0, 0));
            else
                EXPECT_GT(qAlpha(drawn.pixel(32, 32)), 0);
        }
    }
    const EmbeddedPicture red = picturesWithinTheBounds().front();
    const QString path = write(kxtest::svgEmbeddings().front().document(kxtest::dataAddress(red.type, red.bytes)));
    for (const Road& road : roads())
        EXPECT_TRUE(road.reads(path, kxtest::readFile(path))) << road.name;
}

// Drawings nest as deep as the bound; one level more, or one compressed, is damaged.
TEST_F(SVGEmbeddedPictures, NestedDrawingsAreReadToTheDepthBound) {
    const EmbeddedPicture red = picturesWithinTheBounds().front();
    const QByteArray address = kxtest::dataAddress(red.type, red.bytes);
    const QByteArray deepest = nested(address, kx::kMaximumSVGEmbeddingDepth);
    EXPECT_TRUE(kx::svgEmbeddedPicturesWithinBounds(deepest));
    EXPECT_EQ(QColor(rasterizeSVGFile(write(deepest), 64, 64).qimage().pixel(32, 32)), QColor(255, 0, 0));
    expectRefusedEverywhere("nested one level deeper than the bound",
                            nested(address, kx::kMaximumSVGEmbeddingDepth + 1));
    expectRefusedEverywhere("a compressed drawing",
                            kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress(
                                "image/svg+xml", gzipped(kxtest::svgDocument(kxtest::imageElement(address)))))));
}

// What the program's own readers cannot vouch for is refused too: a picture in a format they do not read, a
// drawing they cannot read to its end or that declares entities, and an address whose form readers read
// differently.
TEST_F(SVGEmbeddedPictures, EmbeddedDataTheProgramsReadersCannotVouchForIsRefused) {
    const QByteArray red = kxtest::flatPng(kPictureSize, qRgb(255, 0, 0));
    const QByteArray xpm = "/* XPM */\nstatic char *red[] = {\"2 2 1 1\", \"a c #ff0000\", \"aa\", \"aa\"};\n";
    const QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e \"#ff0000\">]>" +
                                kxtest::svgDocument("<rect width=\"100\" height=\"100\" fill=\"&e;\"/>");
    const struct {
        const char* name;
        QByteArray address;
    } cases[] = {
        {"a picture in a format the program does not read", kxtest::dataAddress("image/x-xpixmap", xpm)},
        {"a drawing cut short", kxtest::dataAddress("image/svg+xml", kxtest::svgDocument("").left(60))},
        {"a drawing that declares entities", kxtest::dataAddress("image/svg+xml", entities)},
        {"base64 named where readers disagree whether it is",
         "data:image/png%3Bbase64," + red.toBase64()},
    };
    for (const auto& c : cases)
        expectRefusedEverywhere(c.name, kxtest::svgDocument(kxtest::imageElement(c.address)));
}

// What no picture reader takes for a picture (a font of a style sheet) and text without addresses pass; a
// picture the document names by path or by any scheme other than data: is not read at all.
TEST_F(SVGEmbeddedPictures, DataNoReaderTakesForAPictureAndPicturesByNameAreLeftAlone) {
    const QByteArray font = QByteArray("wOF2\x00\x01\x00\x00", 8) + QByteArray(200, '\x07');
    const QByteArray red = kxtest::flatPng(kPictureSize, qRgb(255, 0, 0));
    const QString redFile = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(kxtest::writeFile(redFile, red));
    const QByteArray document = kxtest::svgDocument(
        "<style>@font-face { font-family: F; src: url(" + kxtest::dataAddress("font/woff2", font) +
        ") } rect { fill: #00ff00 }</style><rect width=\"100\" height=\"100\"/>" +
        kxtest::imageElement(QUrl::fromLocalFile(redFile).toEncoded()) + kxtest::imageElement(redFile.toUtf8()) +
        kxtest::imageElement("red.png") + "<a href=\"data:text/plain,hello\"><text>data: a word</text></a>");
    EXPECT_TRUE(kx::svgEmbeddedPicturesWithinBounds(document));
    EXPECT_EQ(QColor(rasterizeSVGFile(write(document), 64, 64).qimage().pixel(32, 32)), QColor(0, 255, 0));
}

// Documents made at random: pictures within and beyond the bounds, each embedded in a chain of drawings, style
// sheets and inclusions of random kinds, addresses in either form, side by side in one document. Each is a
// damaged picture exactly when one of its pictures is beyond the bounds or lies deeper than the depth bound,
// and the check agrees with what the readers then make of it.
TEST_F(SVGEmbeddedPictures, GeneratedDocumentsAreDamagedExactlyWhenAnEmbeddedPictureIsBeyondTheBounds) {
    QRandomGenerator random(95);
    const std::vector<kxtest::SvgEmbedding> embeddings = kxtest::svgEmbeddings();
    const std::vector<EmbeddedPicture> beyond = picturesBeyondTheBounds();
    const std::vector<EmbeddedPicture> within = picturesWithinTheBounds();
    const auto form = [&] {
        return random.bounded(2) ? kxtest::AddressForm::Base64 : kxtest::AddressForm::PercentEncoded;
    };
    for (int round = 0; round < 24; ++round) {
        QByteArray body;
        bool damaged = false;
        std::string made;
        for (int chain = 0, chains = 1 + int(random.bounded(2)); chain < chains; ++chain) {
            // The PNG beyond the bounds is left out: librsvg would take seconds over its gigabyte of pixels.
            const bool isBeyond = random.bounded(4) == 0;
            const EmbeddedPicture& picture =
                isBeyond ? beyond[random.bounded(2)] : within[random.bounded(int(within.size()))];
            QByteArray address = kxtest::dataAddress(picture.type, picture.bytes, form());
            int depth = 1;  // the chain's document, held at the top document's address
            made += std::string(chain ? "; " : "") + picture.name;
            for (int link = 0, links = 1 + int(random.bounded(2)); link < links; ++link) {
                const kxtest::SvgEmbedding& embedding = embeddings[random.bounded(int(embeddings.size()))];
                address = kxtest::dataAddress("image/svg+xml", embedding.document(address), form());
                depth += embedding.depth;
                made += std::string(" in ") + embedding.name;
            }
            body += kxtest::imageElement(address);
            damaged = damaged || isBeyond || depth > kx::kMaximumSVGEmbeddingDepth;
        }
        SCOPED_TRACE(made);
        const QByteArray document = kxtest::svgDocument(body);
        EXPECT_EQ(kx::svgEmbeddedPicturesWithinBounds(document), !damaged);
        EXPECT_EQ(KXSVGImage::imageWithSVGData(document)->size() == kx::Size(), damaged);
    }
}
