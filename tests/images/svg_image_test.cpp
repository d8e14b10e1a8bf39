/*
 * Tests for the SVG picture type: data is parsed into styled paths with a size taken from the
 * viewBox, then drawn into bitmap contexts and checked pixel by pixel or against librsvg's
 * converter. Most tests build a document with `document`, parse it with `imageWithSVGData`, draw
 * it with `render` and probe pixels with `pixelAt`. Colour checks work on rows counted from the
 * top, so a red square in the file's top-left shows near row 0 when drawing is upright. The
 * resource-folder test changes a process-wide path and puts it back before any assertion can
 * return early. The robustness and reference tests cover hostile documents and compare against an
 * outside rasteriser.
 */
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "images/svg_wide_reader.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"

#include "support/outside_tools.h"
#include "support/pixel_probe.h"
#include "support/qt_message_check.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using kxtest::pixelAt;
using kxtest::Rgba;
using namespace kxtest::colors;

namespace {

// Wraps a body in an `svg` root; with the default viewBox of 0 0 100 50 the tests expect a 100x50
// picture.
QByteArray document(const QByteArray& body, const QByteArray& viewBox = "0 0 100 50") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + viewBox + "\">" + body + "</svg>";
}

// Draws the picture stretched over a fresh context of the given size; row 0 of the result is the top.
QImage render(const KXSVGImage& picture, int width, int height) {
    // The target rectangle covers the whole context, so the picture is stretched to it: a 100x50
    // picture drawn at 200x100 doubles both axes.
    kx::BitmapContext context(width, height);
    picture.drawInRect(context, kx::Rect(0, 0, width, height));
    return context.makeImage().qimage();
}

QImage render(const QByteArray& data, int width, int height) {
    // Dereferences the result without a check; the tests rely on even broken data giving a picture
    // object, as the size test asserts.
    return render(*KXSVGImage::imageWithSVGData(data), width, height);
}

// All channels zero: a pixel nothing was drawn on.
const Rgba kTransparent{0, 0, 0, 0};

}  // namespace

TEST(SVGImage, SizeAndScaleComeFromTheViewBox) {
    // Only the broken data below triggers this warning; the `document` output is complete.
    kxtest::ExpectedQtWarning truncated(QStringLiteral("^parserError: Premature end of document"));
    // One 1x1 rect yields exactly one styled path, and the size is read from the default viewBox.
    const auto picture = KXSVGImage::imageWithSVGData(document("<rect width=\"1\" height=\"1\"/>"));
    EXPECT_EQ(picture->size(), kx::Size(100, 50));
    EXPECT_EQ(picture->scale(), 1);
    EXPECT_EQ(picture->styledPaths().size(), 1u);
    // Unterminated data still returns a picture, but with zero size.
    const auto broken = KXSVGImage::imageWithSVGData("<svg><rect width=\"1\"");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->size(), kx::Size(0, 0));
}

TEST(SVGImage, DrawnInARectangleAtTwiceItsSizeRightSideUp) {
    // A red square at the file's top-left corner and a blue one at its bottom-right.
    const QImage image = render(document("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                         "<rect x=\"90\" y=\"40\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>"),
                                200, 100);
    // Picture coordinates double at 200x100, so the red square at 0..10 covers pixels 0..20: 18
    // lies inside it and 21 outside.
    EXPECT_COLOR_NEAR(pixelAt(image, 1, 1), kRed, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 18, 18), kRed, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 21, 21), kTransparent, 0);
    // The blue square at 90..100 by 40..50 maps to pixels 180..200 by 80..100, so 181 is inside
    // and 178 outside; blue at the bottom proves the drawing is not flipped.
    EXPECT_COLOR_NEAR(pixelAt(image, 198, 98), kBlue, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 181, 81), kBlue, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 178, 78), kTransparent, 0);
}

TEST(SVGImage, ViewBoxOriginIsNotApplied) {
    // The rect at 10..20 would land at 0..10 if the viewBox origin were subtracted; the test
    // expects it to stay at 10..20.
    const QImage image =
        render(document("<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>", "10 10 100 50"), 100, 50);
    EXPECT_COLOR_NEAR(pixelAt(image, 5, 5), kTransparent, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 15, 15), kRed, 0);
}

TEST(SVGImage, OpacityAppliesToFillAndStrokeAndZeroWidthIsNotStroked) {
    const QImage image = render(
        document("<rect x=\"20\" y=\"10\" width=\"60\" height=\"30\" fill=\"#ff0000\" stroke=\"#0000ff\""
                 " stroke-width=\"6\" opacity=\"0.5\"/>"
                 "<rect x=\"2\" y=\"2\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"#0000ff\" stroke-width=\"0\"/>"),
        100, 50);
    // Opacity 0.5 on the fill alone gives alpha 128.
    EXPECT_COLOR_NEAR(pixelAt(image, 50, 25), (Rgba{255, 0, 0, 128}), 2);  // fill alone
    // A stroke of width 6 centred on the top edge at y=10 spans y 7..13, so row 8 has stroke but
    // no fill.
    EXPECT_COLOR_NEAR(pixelAt(image, 50, 8), (Rgba{0, 0, 255, 128}), 2);   // stroke outside the fill
    // Where the stroke lies over the fill, the two half-transparent layers add up.
    const Rgba overlap = pixelAt(image, 50, 12);
    // Opacity is applied to fill and stroke separately, so they composite as 0.5 + 0.5 × (1 − 0.5)
    // = 0.75, about 191; one group opacity over both layers would leave 128.
    EXPECT_NEAR(overlap.a, 191, 2);
    // The rect with stroke-width 0 spans 2..12; its left edge at (2, 7) must stay empty.
    EXPECT_COLOR_NEAR(pixelAt(image, 2, 7), kTransparent, 0);
}

TEST(SVGImage, RadialGradientFillsTheWholeShape) {
    const QImage image = render(
        document("<radialGradient id=\"g\" cx=\"50\" cy=\"25\" r=\"20\">"
                 "<stop offset=\"0\" style=\"stop-color:#ff0000\"/><stop offset=\"1\" style=\"stop-color:#0000ff\"/>"
                 "</radialGradient><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"url(#g)\"/>"),
        100, 50);
    // The gradient is centred at (50, 25) with radius 20; (50, 46) is 21 away, just past the last
    // stop.
    EXPECT_COLOR_NEAR(pixelAt(image, 50, 25), kRed, 12);
    EXPECT_COLOR_NEAR(pixelAt(image, 50, 46), kBlue, 12);  // just beyond the radius
    EXPECT_COLOR_NEAR(pixelAt(image, 2, 2), kBlue, 0);      // far beyond: the end colour extends
    // Pixel (60, 25) is 10 from the centre, half the radius, so red and blue each come out near
    // 128.
    const Rgba middle = pixelAt(image, 60, 25);             // half the radius
    EXPECT_NEAR(middle.r, 128, 16);
    EXPECT_NEAR(middle.b, 128, 16);
}

TEST(SVGImage, GradientFillIsDrawnOverTheBlackFill) {
    const QImage image = render(
        document("<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\">"
                 "<stop offset=\"0\" style=\"stop-color:#ff0000;stop-opacity:0.5\"/>"
                 "<stop offset=\"1\" style=\"stop-color:#ff0000;stop-opacity:0.5\"/>"
                 "</linearGradient><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"url(#g)\"/>"),
        100, 50);
    // The half-transparent red stops are drawn over a black fill, so the pixel is opaque with red
    // about 128 instead of red at alpha 128.
    EXPECT_COLOR_NEAR(pixelAt(image, 50, 25), (Rgba{128, 0, 0, 255}), 2);
}

// Gradient fills clip to their shape; shapes whose pixel bounds pass the 32-bit range draw safely: one far
// off the picture leaves it untouched, one around the whole picture fills it.
TEST(SVGImage, GradientShapesBeyondThe32BitPixelRangeDrawSafely) {
    // Both stops are red, so every pixel the gradient covers is red whatever its position along
    // the gradient.
    const QByteArray gradient = "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\">"
                                "<stop offset=\"0\" style=\"stop-color:#ff0000\"/>"
                                "<stop offset=\"1\" style=\"stop-color:#ff0000\"/></linearGradient>";
    // At scale 1 this rect starts 65 million pixels to the right, so nothing may reach the 100x50
    // context.
    const QImage away = render(document(gradient + "<rect x=\"65000000\" y=\"0\" width=\"9\" height=\"9\" "
                                                   "fill=\"url(#g)\"/>"),
                               100, 50);
    EXPECT_EQ(pixelAt(away, 50, 25), kTransparent);
    // Its bounds run from −3e9 to 3e9, past the signed 32-bit range of about ±2.1e9, and surround
    // the whole picture, which must come out filled.
    const QImage around = render(document(gradient + "<rect x=\"-3e9\" y=\"-3e9\" width=\"6e9\" height=\"6e9\" "
                                                     "fill=\"url(#g)\"/>"),
                                 100, 50);
    EXPECT_COLOR_NEAR(pixelAt(around, 50, 25), kRed, 2);
    // A drawing of a thousand million points a side, loaded as an image, comes out fitted and filled.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("huge.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The picture is 1e9 points a side and the rect 2e16, so through `loadImageFromFile` the
    // centre pixel of whatever size it produces must be red.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e9\" height=\"1e9\" viewBox=\"0 0 1e9 1e9\">" +
               gradient + "<rect x=\"-1e16\" y=\"-1e16\" width=\"2e16\" height=\"2e16\" fill=\"url(#g)\"/></svg>");
    file.close();
    const kx::Image image = loadImageFromFile(file.fileName());
    ASSERT_FALSE(image.isNull());
    EXPECT_COLOR_NEAR(pixelAt(image.qimage(), image.width() / 2, image.height() / 2), kRed, 2);
}

TEST(SVGImage, OddGradientStopsStillDraw) {
    // Offsets outside 0..1, out of order, and a stop without a colour.
    const QImage image = render(
        document("<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\">"
                 "<stop offset=\"50%\" style=\"stop-color:#0000ff\"/>"
                 "<stop offset=\"-3\" style=\"stop-color:#ff0000\"/>"
                 "<stop offset=\"0.5\"/>"
                 "</linearGradient><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"url(#g)\"/>"),
        100, 50);
    // "50%" reads 50 and is kept at 1; the later stop at -3 cannot go back before it, so the first
    // stop's colour covers the shape.
    EXPECT_COLOR_NEAR(pixelAt(image, 2, 25), kBlue, 2);
    // Both ends being blue shows no red from the stop at −3 shows through.
    EXPECT_COLOR_NEAR(pixelAt(image, 98, 25), kBlue, 2);
    // The stop without a colour does not leave a transparent band in the middle.
    EXPECT_EQ(pixelAt(image, 50, 25).a, 255);
}

TEST(SVGImage, ImageHasThePictureSizeAndIsUpright) {
    const auto picture = KXSVGImage::imageWithSVGData(
        document("<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#ff0000\"/>"));
    const kx::Image image = picture->image();
    ASSERT_FALSE(image.isNull());
    // At scale 1 the image has one pixel per point: 100x50.
    EXPECT_EQ(image.width(), 100);
    EXPECT_EQ(image.height(), 50);
    EXPECT_EQ(image.pointSize(), kx::Size(100, 50));
    EXPECT_COLOR_NEAR(pixelAt(image.qimage(), 1, 1), kRed, 0);
    // The rect covers only rows 0..5, so row 48 near the bottom stays empty, which shows the image
    // is upright.
    EXPECT_COLOR_NEAR(pixelAt(image.qimage(), 1, 48), kTransparent, 0);

    // At scale 2 the image doubles to 200 pixels wide and the 10x5 rect covers 20x10 pixels, so
    // (18, 8) is inside it.
    picture->setScale(2);
    const kx::Image doubled = picture->image();
    EXPECT_EQ(doubled.width(), 200);
    EXPECT_COLOR_NEAR(pixelAt(doubled.qimage(), 18, 8), kRed, 0);
}

// A picture whose size can be drawn is drawn at that size (whole pixels, rounded up), however lopsided; a
// viewBox of numbers with thirty digits, one side far beyond any image and the other far below a pixel, gives
// no size at all.
TEST(SVGImage, PicturesAreDrawnAtTheirOwnSizeOrHaveNone) {
    struct Case {
        const char* viewBox;
        QSize expected;  // empty: no size
    };
    const Case cases[] = {
        {"0 0 4000 0.001", QSize(4000, 1)},
        {"0 0 0.25 0.25", QSize(1, 1)},
        {"0 0 2.5 30000.2", QSize(3, 30001)},
        {"0 0 000000000300000000000000000000.000000000300000000000000000000000.0000000715 0449", QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewBox);
        const auto picture = KXSVGImage::imageWithSVGData(document("<rect width=\"1\" height=\"1\"/>", c.viewBox));
        const kx::Image image = picture->image();
        // An empty expected size marks the case where the picture has no size and `image()` is
        // null.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(picture->size(), kx::Size());
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(QSize(image.width(), image.height()), c.expected);
    }
}

TEST(SVGImage, DrawAtPointUsesThePictureSize) {
    const auto picture =
        KXSVGImage::imageWithSVGData(document("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"));
    kx::BitmapContext context(200, 100);
    // With y pointing up, the 100x50 picture drawn at (50, 10) spans x 50..150 and y 10..60 of the
    // context.
    picture->drawAtPoint(context, kx::Point(50, 10));  // y up: the picture spans y 10..60
    const QImage image = context.makeImage().qimage();
    // In the top-down image, y 60 is row 100 − 60 = 40, the picture's top; five rows below that
    // lies inside the 10x10 red square, and x 45 is left of the picture.
    EXPECT_COLOR_NEAR(pixelAt(image, 55, 100 - 60 + 5), kRed, 0);
    EXPECT_COLOR_NEAR(pixelAt(image, 45, 100 - 60 + 5), kTransparent, 0);
}

TEST(SVGImage, DegenerateSizesDrawNothing) {
    struct Case {
        const char* viewBox;
        kx::Rect rect;
    };
    // The cases are a zero viewBox width, a zero viewBox height, a zero target width and a NaN
    // target width, and each must leave the centre pixel untouched.
    const Case cases[] = {{"0 0 0 50", kx::Rect(0, 0, 100, 50)},
                          {"0 0 100 0", kx::Rect(0, 0, 100, 50)},
                          {"0 0 100 50", kx::Rect(0, 0, 0, 50)},
                          {"0 0 100 50", kx::Rect(0, 0, std::nan(""), 50)}};
    for (const Case& c : cases) {
        const auto picture = KXSVGImage::imageWithSVGData(
            document("<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/>", c.viewBox));
        kx::BitmapContext context(100, 50);
        picture->drawInRect(context, c.rect);
        EXPECT_COLOR_NEAR(pixelAt(context.makeImage().qimage(), 50, 25), kTransparent, 0) << c.viewBox;
    }
    // An all-zero viewBox gives a null image.
    EXPECT_TRUE(KXSVGImage::imageWithSVGData(document("", "0 0 0 0"))->image().isNull());
}

TEST(SVGImage, NamedImageComesFromTheResourceFolder) {
    QTemporaryDir dir;
    QFile file(dir.filePath("star.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document("<rect width=\"1\" height=\"1\"/>", "0 0 7 9"));
    file.close();
    // `imageNamed` resolves names against this process-wide resource path.
    kx::Bundle::setMainResourcePath(dir.path());
    const auto picture = KXSVGImage::imageNamed("star");
    // An unknown name still gives a picture, one with no paths.
    const auto missing = KXSVGImage::imageNamed("nothing");
    // The path is reset before any assertion, so a failing ASSERT_TRUE below cannot return early
    // and leave it pointing at the temporary folder.
    kx::Bundle::setMainResourcePath(QString());
    EXPECT_EQ(picture->size(), kx::Size(7, 9));
    EXPECT_EQ(picture->styledPaths().size(), 1u);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->styledPaths().empty());
}

// ---- robustness --------------------------------------------------------------------------------

TEST(SVGImageRobustness, HostileDocumentsGiveEmptyOrPartialPictures) {
    // Entity a holds 10 characters and each of b..j holds ten references to the one before, so &j;
    // would expand to 10^10 characters; the reader must stop with a parser error.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c) {
        const QByteArray prev = QByteArray("&") + char(c - 1) + ";";
        laughs += QByteArray("<!ENTITY ") + c + " \"" + prev.repeated(10) + "\">";
    }
    laughs += "]><svg viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"5\"/><text>&j;</text></svg>";
    struct Case {
        const char* name;
        QByteArray data;
        size_t maxPaths;
        // `maxPaths` is an upper bound, since partial pictures may keep fewer paths than the
        // document has.
        bool xmlError;  // the reader stops with a logged parser error
    };
    const Case cases[] = {
        {"billion laughs", laughs, 1, true},
        {"truncated commands", document("<path d=\"M10 10 C20 20 30\"/><path d=\"M5 5 L\"/><path d=\"z l h\"/>"), 3, false},
        {"malformed numbers", document("<path d=\"M1e99999 -- L.e5 1.2.3 C- - - S++\" stroke=\"#000000\""
                                       " stroke-width=\"1e999\" opacity=\"--1\"/>"), 1, false},
        {"huge coordinates", document("<path d=\"M-3e38 -3e38 L3e38 3e38 L-3e38 3e38 Z\" stroke=\"#000000\""
                                      " stroke-width=\"3e38\" stroke-dasharray=\"1e-30,1e-30\"/>"), 1, false},
        {"tiny dashes on a long line", document("<line x1=\"0\" y1=\"0\" x2=\"1e9\" y2=\"1e9\" stroke=\"#000000\""
                                                " stroke-dasharray=\"0.001,0.001\"/>"), 1, false},
        {"huge viewBox", document("<rect width=\"1e30\" height=\"1e30\"/>", "0 0 1e300 1e300"), 1, false},
        {"singular transform", document("<rect width=\"10\" height=\"10\" transform=\"matrix(0 0 0 0 0 0)\"/>"), 1, false},
        {"not xml", QByteArray("\x00\xff\xfe<svg", 8), 0, true},
    };
    for (const Case& c : cases) {
        // Expects exactly one parser warning for the cases marked `xmlError` and none otherwise.
        kxtest::ExpectedQtWarning parserError(QStringLiteral("^parserError: "), c.xmlError ? 1 : 0);
        const auto picture = KXSVGImage::imageWithSVGData(c.data);
        EXPECT_LE(picture->styledPaths().size(), c.maxPaths) << c.name;
        // Drawing only has to finish without crashing; no pixel is checked.
        render(*picture, 64, 64);
        const kx::Image image = picture->image();
        // When the size is larger than the largest image allowed, `image()` must return null
        // rather than allocate.
        if (picture->size().width * picture->size().height > double(kx::Image::maximumPixelCount)) {
            EXPECT_TRUE(image.isNull()) << c.name;
        }
        if (!c.xmlError)
            EXPECT_EQ(parserError.count(), 0) << c.name;
    }
}

// A root whose width or height is negative, zero or no length (one a fuzzer found: width="-90") gives the
// wider reader's picture no size, never a negative one, and leaves the file to librsvg.
TEST(SVGImageRobustness, ARootOfNoLengthOrANegativeOneGivesNoSize) {
    // Negative, zero, hugely negative and non-numeric widths all leave the size empty; the XML
    // itself is well-formed, so no XML error is expected.
    for (const char* width : {"-90", "0", "-1e300", "wide"}) {
        SCOPED_TRACE(width);
        const SVGWideReading reading = readWideSVG(
            QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + width +
            "\" height=\"60\" viewBox=\"10 10 40 40\"><rect width=\"40\" height=\"40\"/></svg>");
        EXPECT_EQ(reading.size, kx::Size());
        EXPECT_TRUE(reading.beyondWideReader);
        EXPECT_FALSE(reading.xmlError);
    }
}

// ---- reference renders ------------------------------------------------------------------------

namespace {

// Compares premultiplied pixels. Pixels whose 3x3 neighbourhood in the reference is flat must match
// within `flatTolerance`; the rest (anti-aliased edges, which two rasterisers cover differently) only
// count when they differ by more than `edgeTolerance`, and at most `edgeFraction` of them may.
::testing::AssertionResult matchesReference(const QImage& actual, const QImage& reference, int flatTolerance,
                                            int edgeTolerance, double edgeFraction) {
    // Different sizes fail at once, before any pixel is indexed.
    if (actual.size() != reference.size())
        return ::testing::AssertionFailure() << "sizes differ";
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage r = reference.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = a.width(), h = a.height();
    // Reads byte `c` (R, G, B, A in that order) of pixel x in row y of an RGBA8888 image.
    const auto channel = [](const QImage& img, int x, int y, int c) { return int(img.constScanLine(y)[x * 4 + c]); };
    int flatFailures = 0, edgeFailures = 0, edgePixels = 0;
    QString firstFailure;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int spread = 0, diff = 0;
            for (int c = 0; c < 4; ++c) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Clamping repeats border pixels, so the 3x3 window never reads outside
                        // the image.
                        const int v = channel(r, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1), c);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                // `spread` is the largest range of any channel over the reference neighbourhood,
                // and `diff` is the largest channel difference at this pixel.
                spread = std::max(spread, hi - lo);
                diff = std::max(diff, std::abs(channel(a, x, y, c) - channel(r, x, y, c)));
            }
            // A spread of at most 12 marks the pixel flat: inside a solid fill the spread is 0 and
            // the pixel must match within `flatTolerance`, while across a hard edge it can reach
            // 255 and the pixel only counts when its difference passes `edgeTolerance`.
            if (spread <= 12) {
                if (diff > flatTolerance) {
                    // Only the first flat failure is described; the rest are counted.
                    if (flatFailures++ == 0)
                        firstFailure = QStringLiteral("(%1, %2) differs by %3").arg(x).arg(y).arg(diff);
                }
            } else {
                ++edgePixels;
                if (diff > edgeTolerance)
                    ++edgeFailures;
            }
        }
    }
    if (flatFailures > 0)
        return ::testing::AssertionFailure() << flatFailures << " flat pixels differ, first " << firstFailure.toStdString();
    // The `edgePixels > 0` guard avoids dividing by zero for images without edges.
    if (edgePixels > 0 && double(edgeFailures) / edgePixels > edgeFraction)
        return ::testing::AssertionFailure() << edgeFailures << " of " << edgePixels << " edge pixels differ";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Parameterised by fixture file name.
class SVGReferenceRender : public ::testing::TestWithParam<const char*> {};

TEST_P(SVGReferenceRender, MatchesIndependentRenderer) {
    KX_REQUIRE_TOOLS("rsvg-convert");
    const QString tool = kxtest::toolPath("rsvg-convert");
    const QString file = QStringLiteral(KX_FIXTURES_DIR "/svg/") + GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath("reference.png");
    QProcess process;
    // rsvg-convert writes the reference PNG at the same 120x120 size the picture is drawn at.
    process.start(tool, {"-w", "120", "-h", "120", file, "-o", out});
    // Waits up to 30000 ms for the converter to finish.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QImage reference(out);
    ASSERT_FALSE(reference.isNull());

    const auto picture = KXSVGImage::imageWithContentsOfFile(file);
    // The fixtures are expected to be 120x120, so drawing at 120 does not scale them.
    ASSERT_EQ(picture->size(), kx::Size(120, 120));
    const QImage ours = render(*picture, 120, 120);
    // Flat pixels may differ by 6 levels; no more than 2% of edge pixels may differ by more than
    // 64.
    EXPECT_TRUE(matchesReference(ours, reference, 6, 64, 0.02)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SVGReferenceRender,
                         ::testing::Values("winding.svg", "caps_joins.svg", "dashes.svg", "gradients.svg",
                                           "shapes.svg"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may not contain dots, so each is cut at the first one:
                             // "caps_joins.svg" becomes "caps_joins".
                             return name.substr(0, name.find('.'));
                         });
