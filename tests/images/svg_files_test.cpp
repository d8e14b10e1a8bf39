// SVG files as the program reads them when a person adds one: files that keep to the program's own
// drawing conventions draw exactly as they always have, and other files draw what other programs show.
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "platform/gfx/bitmap_context.h"

#include "support/outside_tools.h"
#include "support/qt_message_check.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

QByteArray pixelHash(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
    return QByteArray::number(pixels.width()) + "x" + QByteArray::number(pixels.height()) + ":" +
           hash.result().toHex().left(16);
}

// The drawings the files written to the program's own conventions gave before the reader learnt the wider
// forms: for each file, the picture at its own size and fitted into 32, 120 and 512 pixels, as the image
// loader draws an added file. The dashed files were recorded again once dashes came to be laid along the whole
// line before it is cut to the area drawn, which moves their anti-aliased edges by a level here and there.
const std::map<QString, QByteArray> kRecordedDrawings = {
    {"tests/images/fixtures/svg/caps_joins.svg", "120x120:cc62d7d0cffb4b75 32x32:878b576a3cfcc241 120x120:cc62d7d0cffb4b75 512x512:651674aab5ce5769"},
    {"tests/images/fixtures/svg/dashes.svg", "120x120:dfdf0d12d16a10cf 32x32:40760c063b916849 120x120:dfdf0d12d16a10cf 512x512:cc0c307ae6962aeb"},
    {"tests/images/fixtures/svg/gradients.svg", "120x120:f5169f1edc5eb7ab 32x32:6dd9207bea193bb7 120x120:f5169f1edc5eb7ab 512x512:a843e95055d2460d"},
    {"tests/images/fixtures/svg/shapes.svg", "120x120:5ccd18656f3133de 32x32:e4afaf87a35cb47e 120x120:5ccd18656f3133de 512x512:7e4f198c7b5b05a6"},
    {"tests/images/fixtures/svg/winding.svg", "120x120:33ae20f821d7026e 32x32:587805b7fcf2a781 120x120:33ae20f821d7026e 512x512:75b38705909e3a9f"},
    {"fuzz/corpus/svg_reader/dashes.svg", "120x120:dfdf0d12d16a10cf 32x32:40760c063b916849 120x120:dfdf0d12d16a10cf 512x512:cc0c307ae6962aeb"},
    {"fuzz/corpus/svg_reader/entities.svg", "10x10:d4b30269f0959668 32x32:427c3eecb4119c1c 120x120:938b2c566383f047 512x512:b34387368ca5d28a"},
    {"fuzz/corpus/svg_reader/far_gradient_rect.svg", "0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d"},
    {"fuzz/corpus/svg_reader/gradients.svg", "120x120:f5169f1edc5eb7ab 32x32:6dd9207bea193bb7 120x120:f5169f1edc5eb7ab 512x512:a843e95055d2460d"},
    {"fuzz/corpus/svg_reader/huge_viewbox_side.svg", "0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d"},
    {"fuzz/corpus/svg_reader/shapes.svg", "120x120:5ccd18656f3133de 32x32:e4afaf87a35cb47e 120x120:5ccd18656f3133de 512x512:7e4f198c7b5b05a6"},
};


QByteArray drawings(const QString& file) {
    QByteArray result = pixelHash(KXSVGImage::imageWithContentsOfFile(file)->image().qimage());
    for (int side : {32, 120, 512})
        result += " " + pixelHash(rasterizeSVGFile(file, side, side).qimage());
    return result;
}

}  // namespace

TEST(SVGFiles, TheProgramsOwnFilesDrawAsTheyAlwaysHave) {
    // Some of the files are broken on purpose.
    kxtest::ExpectedQtWarning brokenFiles(QStringLiteral("^parserError: "), 0);
    for (const auto& [name, recorded] : kRecordedDrawings) {
        const QString file = QStringLiteral(KX_SOURCE_DIR "/") + name;
        ASSERT_TRUE(QFileInfo(file).isFile()) << name.toStdString();
        EXPECT_EQ(drawings(file).toStdString(), recorded.toStdString()) << name.toStdString();
    }
}

// ---- files written by other programs ----------------------------------------------------------------

namespace {

struct OtherProgramsFile {
    const char* name;
    QByteArray content;
    kx::Size size;  // the picture's own size
};

// The share of pixels whose premultiplied channels differ by more than `levels` anywhere.
double shareDiffering(const QImage& actual, const QImage& reference, int levels) {
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage r = reference.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width() * 4; x += 4) {
            int diff = 0;
            for (int c = 0; c < 4; ++c)
                diff = std::max(diff, std::abs(int(a.constScanLine(y)[x + c]) - int(r.constScanLine(y)[x + c])));
            differing += diff > levels;
        }
    }
    return double(differing) / (a.width() * a.height());
}

double shareDrawn(const QImage& image) {
    const QImage a = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int drawn = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            drawn += a.constScanLine(y)[x * 4 + 3] > 0;
    return double(drawn) / (a.width() * a.height());
}

QByteArray svg(const QByteArray& rootAttributes, const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + rootAttributes + ">" + body + "</svg>";
}

const OtherProgramsFile kOtherProgramsFiles[] = {
    {"size_without_viewbox", svg("width=\"60\" height=\"40\"", "<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"#00a000\"/>"), {60, 40}},
    {"size_in_millimetres", svg("width=\"20mm\" height=\"10mm\" viewBox=\"0 0 20 10\"", "<circle cx=\"10\" cy=\"5\" r=\"4\" fill=\"#0000ff\"/>"), {20 * 96 / 25.4, 10 * 96 / 25.4}},
    {"style_declarations", svg("width=\"60\" height=\"60\"", "<rect x=\"8\" y=\"8\" width=\"44\" height=\"44\" style=\"fill:#ff8000;stroke:#000080;stroke-width:6;font-size:12px\"/>"), {60, 60}},
    {"colour_keywords", svg("viewBox=\"0 0 60 60\"", "<rect width=\"60\" height=\"60\" fill=\"navy\"/><circle cx=\"30\" cy=\"30\" r=\"20\" fill=\"white\" stroke=\"Orange\" stroke-width=\"4\"/>"), {60, 60}},
    {"rgb_colours_and_short_hex", svg("viewBox=\"0 0 60 60\"", "<rect width=\"30\" height=\"60\" fill=\"rgb(255, 128, 0)\"/><rect x=\"30\" width=\"30\" height=\"30\" fill=\"rgb(0%,50%,100%)\"/><rect x=\"30\" y=\"30\" width=\"30\" height=\"30\" fill=\"#f80\"/>"), {60, 60}},
    {"even_odd_holes", svg("viewBox=\"0 0 60 60\"", "<path fill-rule=\"evenodd\" fill=\"#c03020\" d=\"M4 4H56V56H4z M16 16H44V44H16z\"/>"), {60, 60}},
    {"group_paint_and_transforms", svg("viewBox=\"0 0 60 60\"", "<g fill=\"green\" stroke=\"black\" stroke-width=\"2\" transform=\"translate(10 5) scale(2)\"><rect width=\"10\" height=\"10\"/><g transform=\"rotate(45 15 15)\" style=\"fill:#ff0000\"><rect x=\"10\" y=\"10\" width=\"10\" height=\"10\"/></g></g>"), {60, 60}},
    {"opacities", svg("viewBox=\"0 0 60 60\"", "<rect width=\"40\" height=\"40\" fill=\"blue\" fill-opacity=\"0.5\" stroke=\"red\" stroke-width=\"8\" stroke-opacity=\"0.25\"/><circle cx=\"40\" cy=\"40\" r=\"15\" fill=\"lime\" opacity=\"0.6\"/>"), {60, 60}},
    {"arcs_and_repeated_arguments", svg("viewBox=\"0 0 60 60\"", "<path fill=\"#6040a0\" d=\"m 10,30 a 20,20 0 0 1 40,0 l -5,5 -5,-5 -5,5 -5,-5 -5,5 z\"/><path fill=\"none\" stroke=\"#000\" stroke-width=\"2\" d=\"M5 55 A10 5 30 1 0 25 50 Q35 40 45 55 T55 50\"/>"), {60, 60}},
    {"rounded_rectangles_and_dashes", svg("viewBox=\"0 0 60 60\"", "<rect x=\"5\" y=\"5\" width=\"50\" height=\"30\" rx=\"8\" fill=\"#808000\"/><line x1=\"5\" y1=\"48\" x2=\"55\" y2=\"48\" stroke=\"black\" stroke-width=\"4\" stroke-dasharray=\"6 3\"/>"), {60, 60}},
    {"centred_in_a_wider_size", svg("width=\"90\" height=\"60\" viewBox=\"10 10 40 40\"", "<rect x=\"10\" y=\"10\" width=\"40\" height=\"40\" fill=\"#209020\"/>"), {90, 60}},
    {"text_goes_to_librsvg", svg("viewBox=\"0 0 80 40\"", "<rect width=\"80\" height=\"40\" fill=\"#ffffe0\"/><text x=\"6\" y=\"30\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#000080\">Ab</text>"), {80, 40}},
    {"use_and_clipping_go_to_librsvg", svg("viewBox=\"0 0 60 60\"", "<defs><clipPath id=\"c\"><circle cx=\"30\" cy=\"30\" r=\"20\"/></clipPath><rect id=\"r\" width=\"20\" height=\"20\" fill=\"teal\"/></defs><rect width=\"60\" height=\"60\" fill=\"orange\" clip-path=\"url(#c)\"/><use xlink:href=\"#r\" x=\"35\" y=\"35\"/>"), {60, 60}},
    {"box_gradients_and_style_sheets_go_to_librsvg", svg("viewBox=\"0 0 60 60\"", "<style>.a{fill:#c000c0}</style><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient><rect width=\"60\" height=\"30\" fill=\"url(#g)\"/><rect class=\"a\" y=\"35\" width=\"60\" height=\"20\"/>"), {60, 60}},
};

}  // namespace

namespace {

// Draws the file as the image loader draws one a person adds, and the same with librsvg's own converter.
void checkAgainstConverter(const OtherProgramsFile& c, const QTemporaryDir& dir) {
    const QString file = dir.filePath(QString::fromLatin1(c.name) + ".svg");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content);
    out.close();

    const auto picture = KXSVGImage::imageWithContentsOfFile(file);
    // What the program's reader can draw it draws itself; the rest goes to librsvg whole.
    EXPECT_EQ(picture->isDrawnByLibrary(), QByteArray(c.name).endsWith("librsvg"));
    EXPECT_NEAR(picture->size().width, c.size.width, 1e-6);
    EXPECT_NEAR(picture->size().height, c.size.height, 1e-6);
    // As the image loader draws a file a person adds.
    const QImage ours = rasterizeSVGFile(file, 240, 240).qimage();
    ASSERT_FALSE(ours.isNull());
    EXPECT_NEAR(double(ours.width()) / ours.height(), c.size.width / c.size.height, 0.02);

    const QString png = dir.filePath(QString::fromLatin1(c.name) + ".png");
    QProcess convert;
    convert.start(kxtest::toolPath("rsvg-convert"), {"-w", QString::number(ours.width()), "-h",
                                                     QString::number(ours.height()), file, "-o", png});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    const QImage reference(png);
    ASSERT_EQ(reference.size(), ours.size());
    ASSERT_GT(shareDrawn(reference), 0.05);
    EXPECT_LE(shareDiffering(ours, reference, 32), 0.02);
}

}  // namespace

// A file added from elsewhere draws what librsvg's own converter draws: the same size, and at most 2% of
// the pixels more than 32 levels apart (edges that two rasterisers cover differently).
TEST(SVGFiles, FilesFromOtherProgramsDrawAsOtherProgramsShowThem) {
    KX_REQUIRE_TOOLS("rsvg-convert");
    QTemporaryDir dir;
    for (const OtherProgramsFile& c : kOtherProgramsFiles) {
        SCOPED_TRACE(c.name);
        checkAgainstConverter(c, dir);
    }
}
