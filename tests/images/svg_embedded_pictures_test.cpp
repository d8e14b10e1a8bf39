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
#include "support/bounded_run.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QStringEncoder>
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

namespace {

// The document in the encoding `name` names, as a converter of the desktop writes it; empty when there is none.
QByteArray encoded(const QByteArray& document, const char* name) {
    QStringEncoder encoder(name);
    if (!encoder.isValid())
        return {};
    const QByteArray bytes = encoder(QString::fromUtf8(document));
    return encoder.hasError() ? QByteArray() : bytes;
}

QByteArray declaring(const char* encoding, const QByteArray& document) {
    return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>" + document;
}

}  // namespace

// A drawing nested in a form whose characters the check cannot be sure of reading as librsvg's XML reader does
// (an encoding other than UTF-8 and UTF-16: code pages of EBCDIC, UCS-4, a declaration naming another; a
// type of XML that does not read as XML) is refused whatever it holds; one in UTF-16 is read, and what it
// holds decides.
TEST_F(SVGEmbeddedPictures, ADrawingInAnEncodingTheCheckCannotReadIsRefused) {
    const QByteArray scans = kxtest::dataAddress("image/jpeg", picturesBeyondTheBounds()[1].bytes);
    const QByteArray red = kxtest::dataAddress("image/png", kxtest::flatPng(kPictureSize, qRgb(255, 0, 0)));
    for (const QByteArray& picture : {scans, red}) {
        const QByteArray inner = kxtest::svgDocument(kxtest::imageElement(picture));
        const auto nestedAs = [&](const QByteArray& bytes) {
            return kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress("image/svg+xml", bytes)));
        };
        const std::string which = picture == scans ? "a JPEG of too many scans" : "a red PNG";
        for (const char* codePage : {"IBM037", "IBM500", "IBM1047"}) {
            const QByteArray bytes = encoded(declaring(codePage, inner), codePage);
            ASSERT_FALSE(bytes.isEmpty()) << codePage;
            ASSERT_TRUE(bytes.startsWith("\x4c\x6f\xa7\x94")) << codePage;  // "<?xm" in the code page
            expectRefusedEverywhere(which + " in a drawing in " + codePage, nestedAs(bytes));
        }
        // An XInclude takes in XML whatever type its address declares.
        const QByteArray includedInIbm037 =
            encoded(declaring("IBM037", "<image xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
                                        "preserveAspectRatio=\"none\" href=\"" + picture + "\"/>"), "IBM037");
        expectRefusedEverywhere(which + " in XML in IBM037 an XInclude takes in, its address declaring a font",
                                kxtest::svgDocument("<style/><xi:include parse=\"xml\" href=\"" +
                                                    kxtest::dataAddress("font/woff2", includedInIbm037) + "\"/>"));
        expectRefusedEverywhere(which + " in a drawing in UCS-4", nestedAs(encoded(inner, "UTF-32BE")));
        expectRefusedEverywhere(which + " in a drawing in UCS-4 with its mark",
                                nestedAs("\xff\xfe\x00\x00" + encoded(inner, "UTF-32LE")));
        for (const char* declared : {"ISO-8859-1", "UTF-7", "US-ASCII", "UTF-16"})
            expectRefusedEverywhere(which + " in a drawing declaring " + declared,
                                    nestedAs(declaring(declared, inner)));
        expectRefusedEverywhere(which + " in the document itself, which declares ISO-8859-1",
                                declaring("ISO-8859-1", kxtest::svgDocument("<style/>" + kxtest::imageElement(picture))));
        expectRefusedEverywhere(which + " and a drawing that does not read as XML",
                                kxtest::svgDocument(kxtest::imageElement(picture) + kxtest::imageElement(
                                    kxtest::dataAddress("image/svg+xml", "svg width=100 height=100"))));
    }
    // UTF-16 in either byte order is read as XML readers read it.
    for (const auto& [name, bytes] :
         {std::pair{"UTF-16LE", "\xff\xfe" + encoded(declaring("UTF-16", nested(red, 1)), "UTF-16LE")},
          std::pair{"UTF-16BE", "\xfe\xff" + encoded(nested(red, 1), "UTF-16BE")}}) {
        SCOPED_TRACE(name);
        const QByteArray document = kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress("image/svg+xml", bytes)));
        EXPECT_TRUE(kx::svgEmbeddedPicturesWithinBounds(document));
        EXPECT_EQ(QColor(rasterizeSVGFile(write(document), 64, 64).qimage().pixel(32, 32)), QColor(255, 0, 0));
        const QByteArray hostile = "\xff\xfe" + encoded(nested(scans, 1), "UTF-16LE");
        expectRefusedEverywhere(std::string(name) + ", a JPEG of too many scans",
                                kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress("image/svg+xml", hostile))));
    }
}

// Text of a text type is searched only when it is plain UTF-8: a style sheet with one control character, or in
// another encoding, or an XInclude's text said to be in another, is refused; the same sheet without the
// character is searched, and draws what it names when that is within the bounds.
TEST_F(SVGEmbeddedPictures, TextTheCheckCannotSearchAsItsReadersReadItIsRefused) {
    const QByteArray scans = kxtest::dataAddress("image/jpeg", picturesBeyondTheBounds()[1].bytes);
    const QByteArray red = kxtest::dataAddress("image/png", kxtest::flatPng(kPictureSize, qRgb(255, 0, 0)));
    const auto importing = [](const QByteArray& sheet) {
        return kxtest::svgDocument("<style>@import url(\"" + kxtest::dataAddress("text/css", sheet) +
                                   "\");</style><rect class=\"r\" width=\"100\" height=\"100\"/>");
    };
    const auto sheet = [](const QByteArray& comment, const QByteArray& picture) {
        return "/* " + comment + " */ rect.r { fill: url(" +
               kxtest::dataAddress("image/svg+xml", kxtest::patternDocument(picture)) + "#p) }";
    };
    for (const QByteArray& picture : {scans, red}) {
        const std::string which = picture == scans ? "a JPEG of too many scans" : "a red PNG";
        expectRefusedEverywhere(which + " named by a sheet holding a control character",
                                importing(sheet("\x01", picture)));
        expectRefusedEverywhere(which + " named by a sheet that is no UTF-8", importing(sheet("\xe9", picture)));
        const QByteArray included = kxtest::dataAddress("text/plain", "rect.r { fill: url(" +
                                                        kxtest::dataAddress("image/svg+xml", kxtest::patternDocument(picture)) +
                                                        "#p) }");
        expectRefusedEverywhere(which + " in an XInclude's text said to be in ISO-8859-1",
                                kxtest::svgDocument("<style><xi:include parse=\"text\" encoding=\"ISO-8859-1\" href=\"" +
                                                    included + "\"/></style><rect class=\"r\" width=\"100\" height=\"100\"/>"));
    }
    expectRefusedEverywhere("a JPEG of too many scans named by a plain sheet", importing(sheet("plain", scans)));
    const QByteArray plain = importing(sheet("plain", red));
    EXPECT_TRUE(kx::svgEmbeddedPicturesWithinBounds(plain));
    EXPECT_EQ(QColor(rasterizeSVGFile(write(plain), 64, 64).qimage().pixel(32, 32)), QColor(255, 0, 0));
}

namespace {

// A document made at random from a seed: pictures within and beyond the bounds, each wrapped in a chain of
// drawings, style sheets and XInclude texts, in forms the check can read (UTF-8, UTF-16, plain UTF-8 sheets)
// and forms it cannot (code pages of EBCDIC, UCS-4, a declaration of another encoding, a sheet with a control
// character or in Latin-1, an XInclude's text said to be in Latin-1). It must be refused exactly when a picture
// is beyond the bounds or a wrapping is one the check cannot read.
struct GeneratedDocument {
    QByteArray bytes;
    bool refused = false;
    std::string made;
};

GeneratedDocument generatedDocument(QRandomGenerator& random) {
    static const QByteArray pictures[] = {
        kxtest::dataAddress("image/png", kxtest::flatPng(kPictureSize, qRgb(255, 0, 0))),
        kxtest::dataAddress("image/jpeg", kxtest::progressiveJpegOfScans(kPictureSize, kx::kMaximumJpegScans - 1)),
        // What a hostile file holds: a grey JPEG of 4096 x 4096 in two thousand scans of 52 bytes, each a pass
        // over all its blocks, minutes of decoding.
        kxtest::dataAddress("image/jpeg", kxtest::progressiveJpegOfScans(QSize(4096, 4096), 2000)),
    };
    const char* pictureNames[] = {"a red PNG", "a JPEG within the bounds", "a JPEG of 2,000 scans"};
    struct Wrapping {
        const char* name;
        bool readable;
        int depth;  // how deep `address` lies in the document it makes
        std::function<QByteArray(const QByteArray& address)> wrap;  // a document showing what `address` holds
    };
    const auto nestedIn = [](QByteArray (*form)(const QByteArray&)) {
        return [form](const QByteArray& address) { return form(kxtest::svgDocument(kxtest::imageElement(address))); };
    };
    const auto sheetIn = [](const QByteArray& comment) {
        return [comment](const QByteArray& address) {
            const QByteArray sheet = "/* " + comment + " */ rect.r { fill: url(" +
                                     kxtest::dataAddress("image/svg+xml", kxtest::patternDocument(address)) + "#p) }";
            return kxtest::svgDocument("<style>@import url(\"" + kxtest::dataAddress("text/css", sheet) +
                                       "\");</style><rect class=\"r\" width=\"100\" height=\"100\"/>");
        };
    };
    const auto includedText = [](const QByteArray& encodingAttribute) {
        return [encodingAttribute](const QByteArray& address) {
            const QByteArray sheet =
                "rect.r { fill: url(" + kxtest::dataAddress("image/svg+xml", kxtest::patternDocument(address)) + "#p) }";
            return kxtest::svgDocument("<style><xi:include parse=\"text\"" + encodingAttribute + " href=\"" +
                                       kxtest::dataAddress("text/plain", sheet) +
                                       "\"/></style><rect class=\"r\" width=\"100\" height=\"100\"/>");
        };
    };
    const std::vector<Wrapping> wrappings = {
        {"a drawing", true, 1, nestedIn([](const QByteArray& d) { return d; })},
        {"a drawing in UTF-16LE", true, 1,
         nestedIn([](const QByteArray& d) { return "\xff\xfe" + encoded(d, "UTF-16LE"); })},
        {"a drawing in UTF-16BE", true, 1,
         nestedIn([](const QByteArray& d) { return "\xfe\xff" + encoded(d, "UTF-16BE"); })},
        {"a plain style sheet", true, 3, sheetIn("plain")},
        {"an XInclude's text", true, 3, includedText("")},
        {"a drawing in IBM037", false, 1,
         nestedIn([](const QByteArray& d) { return encoded(declaring("IBM037", d), "IBM037"); })},
        {"a drawing in IBM1047", false, 1,
         nestedIn([](const QByteArray& d) { return encoded(declaring("IBM1047", d), "IBM1047"); })},
        {"a drawing in UCS-4", false, 1, nestedIn([](const QByteArray& d) { return encoded(d, "UTF-32BE"); })},
        {"a drawing declaring ISO-8859-1", false, 1,
         nestedIn([](const QByteArray& d) { return declaring("ISO-8859-1", d); })},
        {"a style sheet holding a control character", false, 3, sheetIn("\x01")},
        {"a style sheet in Latin-1", false, 3, sheetIn("caf\xe9")},
        {"an XInclude's text said to be in Latin-1", false, 3, includedText(" encoding=\"ISO-8859-1\"")},
        {"XML in IBM037 an XInclude takes in, its address declaring a font", false, 1,
         [](const QByteArray& address) {
             const QByteArray included = encoded(
                 declaring("IBM037", "<image xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
                                     "preserveAspectRatio=\"none\" href=\"" + address + "\"/>"), "IBM037");
             return kxtest::svgDocument("<style/><xi:include parse=\"xml\" href=\"" +
                                        kxtest::dataAddress("font/woff2", included) + "\"/>");
         }},
    };
    GeneratedDocument generated;
    QByteArray body;
    for (int chain = 0, chains = 1 + int(random.bounded(2)); chain < chains; ++chain) {
        const int picture = random.bounded(4) == 0 ? 2 : int(random.bounded(2));
        QByteArray address = pictures[picture];
        generated.refused = generated.refused || picture == 2;
        generated.made += std::string(chain ? "; " : "") + pictureNames[picture];
        int depth = 1;  // of the picture in the document made
        for (int link = 0, links = 1 + int(random.bounded(3)); link < links; ++link) {
            // The forms the check reads come as often as all the others together.
            const int readable = 5;
            const int pick = random.bounded(2) ? int(random.bounded(readable))
                                               : readable + int(random.bounded(int(wrappings.size()) - readable));
            const Wrapping& wrapping = wrappings[std::size_t(pick)];
            if (depth + wrapping.depth > kx::kMaximumSVGEmbeddingDepth)
                break;
            address = kxtest::dataAddress("image/svg+xml", wrapping.wrap(address));
            depth += wrapping.depth;
            generated.refused = generated.refused || !wrapping.readable;
            generated.made += std::string(" in ") + wrapping.name;
        }
        body += kxtest::imageElement(address);
    }
    generated.bytes = kxtest::svgDocument(body);
    return generated;
}

constexpr quint32 kGeneratedSeed = 103;
constexpr int kGeneratedDocuments = 24;

}  // namespace

// Draws the generated documents the check passes, in a run of its own whose cost the test below reads: at a
// thumbnail's size, for librsvg decodes what a drawing embeds whole at any size.
TEST_F(SVGEmbeddedPictures, DISABLED_GeneratedDocumentsTheCheckPassesAreDrawn) {
    QRandomGenerator random(kGeneratedSeed);
    std::vector<QString> passed;
    for (int round = 0; round < kGeneratedDocuments; ++round) {
        const GeneratedDocument generated = generatedDocument(random);
        if (kx::svgEmbeddedPicturesWithinBounds(generated.bytes))
            passed.push_back(write(generated.bytes));
    }
    kxtest::markBoundedWorkStart();
    int drawn = 0;
    for (const QString& path : passed)
        drawn += !rasterizeSVGFile(path, 256, 256).isNull();
    kxtest::reportBoundedAnswer(QString::number(drawn));
}

// The rule on documents made at random: what the check cannot classify is refused, whatever it holds, and so is
// a picture beyond the bounds in any form it can read; what it passes draws within the bounds of a person's
// opening of a file (at most 3 s of processor time and 1 GB more resident memory, in a fresh process), all of them
// together.
TEST_F(SVGEmbeddedPictures, GeneratedDocumentsAreRefusedWhereTheCheckCannotClassifyThemAndDrawnWithinBounds) {
    QRandomGenerator random(kGeneratedSeed);
    int passed = 0;
    for (int round = 0; round < kGeneratedDocuments; ++round) {
        const GeneratedDocument generated = generatedDocument(random);
        SCOPED_TRACE(generated.made);
        const bool withinBounds = kx::svgEmbeddedPicturesWithinBounds(generated.bytes);
        EXPECT_EQ(withinBounds, !generated.refused);
        passed += withinBounds;
    }
    EXPECT_GT(passed, 0);
    const kxtest::BoundedRun run = kxtest::runBounded(
        QStringLiteral("SVGEmbeddedPictures.DISABLED_GeneratedDocumentsTheCheckPassesAreDrawn"), QStringLiteral("all"));
    EXPECT_TRUE(run.withinLimits({})) << run.describe();
    EXPECT_EQ(run.answer, QString::number(passed)) << run.describe();
}
