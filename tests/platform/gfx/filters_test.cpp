/*
 * Tests the named filters from the outside, through Filter objects and applyFilter. Each test
 * builds a small QImage, wraps it as an Image or a FilterImage with an origin, runs a filter with
 * chosen inputs, and compares the result with an expectation computed here. Expectations come from
 * hand-worked values, from per-pixel formulas, from exact box and Gaussian references, and from
 * ImageMagick's convert. The helpers in the anonymous namespace make the pictures, compare bytes,
 * and run a filter on a single pixel. The last test covers how inputs are observed, copied, reset
 * to defaults and checked.
 */
#include "platform/gfx/filters.h"

#include "support/outside_tools.h"
#include "support/pixel_probe.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using namespace kx;
using kxtest::pixelAt;
using kxtest::Rgba;

namespace {

QImage filled(int w, int h, QColor color) {
    // Straight, non-premultiplied RGBA, so the colour's components are stored exactly as given,
    // whatever its alpha.
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// A smooth, colourful opaque test picture: every channel varies, none is constant.
QImage colourfulImage(int w, int h) {
    // Needs w and h of at least 2, since it divides by w - 1 and h - 1. Red runs 0..255 across the
    // width and green 0..255 down the height. Blue wraps modulo 256: at x + y = 3 it is 291 % 256
    // = 35.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x * 255) / (w - 1), (y * 255) / (h - 1), ((x + y) * 97) % 256));
    return image;
}

// Random premultiplied pixels: half of them opaque, the rest of any coverage, transparent ones included.
QImage randomPremultipliedImage(int w, int h, std::mt19937& random) {
    // Premultiplied format: each colour byte must not exceed the pixel's alpha.
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            // A first draw below 128 (half the time) makes the pixel opaque. Otherwise a second
            // draw gives any alpha, 0 included.
            const int a = byte(random) < 128 ? 255 : byte(random);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(byte(random) * a / 255);
            p[3] = std::uint8_t(a);
        }
    }
    return image;
}

// The largest difference between the premultiplied bytes of two images of one size and format.
int maxByteDifference(const QImage& a, const QImage& b) {
    // Compares raw bytes, width × 4 per row, so both images must have the same size and a 4-byte
    // format. Premultiplied values are compared, not un-premultiplied colours.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (qsizetype i = 0; i < qsizetype(a.width()) * 4; ++i)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i])));
    return worst;
}

// Runs one filter on a 1 × 1 picture. A null output comes back as all -1, so a filter that fails
// shows up as a colour mismatch.
Rgba apply1(const QString& name, QColor color, const std::map<QString, Value>& inputs) {
    const Image out = applyFilter(name, Image(filled(1, 1, color)), inputs);
    return out.isNull() ? Rgba{-1, -1, -1, -1} : pixelAt(out.qimage(), 0, 0);
}

}  // namespace

TEST(Filter, KnowsEachNameWithItsInputsAndDefaults) {
    struct Case {
        const char* name;
        QStringList keys;
        std::vector<double> defaults;
    } cases[] = {
        {"CIExposureAdjust", {"inputEV"}, {0.5}},
        {"CIColorControls", {"inputSaturation", "inputBrightness", "inputContrast"}, {1, 0, 1}},
        {"CIHueAdjust", {"inputAngle"}, {0}},
        {"CIGammaAdjust", {"inputPower"}, {0.75}},
        {"CISepiaTone", {"inputIntensity"}, {1}},
        {"CIColorPosterize", {"inputLevels"}, {6}},
        {"CIBloom", {"inputRadius", "inputIntensity"}, {10, 0.5}},
        {"CIBoxBlur", {"inputRadius"}, {10}},
        {"CIGaussianBlur", {"inputRadius"}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name must give a filter whose name, input keys in order, and default values match
        // the table.
        FilterPtr f = Filter::filterWithName(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->name(), c.name);
        EXPECT_EQ(f->inputKeys(), c.keys);
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_DOUBLE_EQ(f->valueForKey(c.keys[i]).toDouble(), c.defaults[size_t(i)]);
    }
    FilterPtr matrix = Filter::filterWithName("CIColorMatrix");
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->inputKeys(),
              QStringList({"inputRVector", "inputGVector", "inputBVector", "inputAVector", "inputBiasVector"}));
    // The nine names in the table plus CIColorMatrix make ten.
    EXPECT_EQ(Filter::filterNames().size(), 10);
    EXPECT_FALSE(Filter::filterWithName("CIUnknown"));
    // The lookup is case-sensitive: "CIBloom" is known but "cibloom" is not.
    EXPECT_FALSE(Filter::filterWithName("cibloom"));
}

TEST(Filter, NeutralInputsLeaveOpaquePixelsAlone) {
    // An opaque picture, so premultiplying changes nothing and a one-level tolerance covers only
    // rounding.
    const QImage source = colourfulImage(16, 12);
    struct Case {
        const char* name;
        std::map<QString, Value> inputs;
    } cases[] = {
        {"CIColorMatrix", {}},
        {"CIExposureAdjust", {{"inputEV", 0.0}}},
        {"CIColorControls", {}},
        {"CIHueAdjust", {}},
        {"CIGammaAdjust", {{"inputPower", 1.0}}},
        {"CISepiaTone", {{"inputIntensity", 0.0}}},
        {"CIColorPosterize", {{"inputLevels", 256.0}}},
        {"CIBloom", {{"inputIntensity", 0.0}}},
        {"CIBoxBlur", {{"inputRadius", 0.0}}},
        {"CIGaussianBlur", {{"inputRadius", 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image out = applyFilter(c.name, Image(source), c.inputs);
        ASSERT_FALSE(out.isNull());
        EXPECT_LE(kxtest::maxChannelDifference(out.qimage(), source), 1);
    }
}

TEST(Filter, InputsThatChangeNothingHandOnTheInputPixels) {
    // Translucent pixels included: running such a filter would round them through un-premultiplied values.
    std::mt19937 random(7);
    // Fixed seed 7, so the same translucent pixels are drawn on every run.
    const QImage source = randomPremultipliedImage(24, 16, random);
    struct Case {
        const char* name;
        std::map<QString, Value> inputs;
    } cases[] = {
        {"CIColorMatrix", {}},
        {"CIExposureAdjust", {{"inputEV", 0.0}}},
        {"CIColorControls", {}},
        {"CIHueAdjust", {}},
        {"CIGammaAdjust", {{"inputPower", 1.0}}},
        {"CISepiaTone", {{"inputIntensity", 0.0}}},
        {"CIColorPosterize", {{"inputLevels", 256.0}}},
        {"CIBloom", {{"inputIntensity", 0.0}, {"inputRadius", 40.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPtr f = Filter::filterWithName(c.name);
        for (const auto& [key, value] : c.inputs)
            f->setValueForKey(key, value);
        // A non-zero origin checks that the output keeps the input's placement.
        const FilterImage out = f->apply(FilterImage(Image(source), Point(3, 4)));
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.extent(), Rect(3, 4, 24, 16));
        // The very same pixels, not a copy made by running the formula.
        EXPECT_EQ(out.image.qimage().constBits(), source.constBits());
    }
    // A grey image is handed on as RGBA, as every filter returns.
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(90);
    // EV 0 changes no colour, but the grey image still comes back in RGBA form. Grey 90 becomes
    // (90, 90, 90) and is opaque.
    const Image out = applyFilter("CIExposureAdjust", Image(grey), {{"inputEV", 0.0}});
    EXPECT_EQ(out.format(), Image::Format::RGBA);
    EXPECT_EQ(pixelAt(out.qimage(), 1, 1), (Rgba{90, 90, 90, 255}));
}

// The colour formulas computed directly on every pixel, un-premultiplied, in single precision: what the
// filters must give within one level whatever shortcut they take.
TEST(Filter, ColourFiltersMatchTheirFormulasOnRandomPixelsAndInputs) {
    using Formula = std::function<void(float*, const std::vector<float>&)>;
    // The sRGB transfer function and its inverse, on values in 0..1. They are used by the exposure
    // formula, which works in linear light.
    const auto srgbToLinear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    const auto linearToSrgb = [](float c) {
        return c > 0.0031308f ? 1.055f * std::pow(c, 1.f / 2.4f) - 0.055f : c * 12.92f;
    };
    struct Case {
        const char* name;
        std::vector<QString> keys;
        std::vector<std::pair<float, float>> ranges;  // each input drawn from this range
        Formula formula;
    } cases[] = {
        {"CIExposureAdjust", {"inputEV"}, {{-3.f, 3.f}},
         [&](float* c, const std::vector<float>& in) {
             for (int i = 0; i < 3; ++i)
                 c[i] = linearToSrgb(srgbToLinear(c[i]) * std::exp2(in[0]));
         }},
        {"CIGammaAdjust", {"inputPower"}, {{0.2f, 3.f}},
         [](float* c, const std::vector<float>& in) {
             for (int i = 0; i < 3; ++i)
                 c[i] = std::pow(c[i], in[0]);
         }},
        {"CIColorPosterize", {"inputLevels"}, {{2.f, 40.f}},
         [](float* c, const std::vector<float>& in) {
             // With steps = levels - 1 and at least 1, fewer than two levels act as two. For
             // example, levels 3 gives steps 2, so 0.3 → round(0.6) / 2 = 0.5.
             const float steps = std::max(in[0], 2.f) - 1.f;
             for (int i = 0; i < 3; ++i)
                 c[i] = std::round(c[i] * steps) / steps;
         }},
        // Saturation 1 (each component on its own) and any saturation.
        {"CIColorControls", {"inputBrightness", "inputContrast"}, {{-0.5f, 0.5f}, {0.3f, 2.5f}},
         [](float* c, const std::vector<float>& in) {
             // Brightness is added first. Contrast then scales the distance from 0.5.
             for (int i = 0; i < 3; ++i)
                 c[i] = (c[i] + in[0] - 0.5f) * in[1] + 0.5f;
         }},
        {"CIColorControls", {"inputBrightness", "inputContrast", "inputSaturation"},
         {{-0.5f, 0.5f}, {0.3f, 2.5f}, {0.f, 2.f}},
         [](float* c, const std::vector<float>& in) {
             for (int i = 0; i < 3; ++i)
                 c[i] = (c[i] + in[0] - 0.5f) * in[1] + 0.5f;
             // Rec. 709 luma weights. Saturation scales each component's distance from that luma,
             // so 0 gives grey and 1 changes nothing.
             const float luma = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
             for (int i = 0; i < 3; ++i)
                 c[i] = luma + (c[i] - luma) * in[2];
         }},
        {"CIHueAdjust", {"inputAngle"}, {{-3.2f, 3.2f}},
         [](float* c, const std::vector<float>& in) {
             // Rodrigues' rotation about the grey axis.
             const float k = 1.f / std::sqrt(3.f), cs = std::cos(in[0]), sn = std::sin(in[0]);
             // Here k is each component of the unit grey axis. dot is the axis·colour product and
             // cross is axis × colour. k × dot is the colour's projection onto the axis, which the
             // rotation keeps.
             const float dot = k * (c[0] + c[1] + c[2]);
             const float cross[3] = {k * (c[2] - c[1]), k * (c[0] - c[2]), k * (c[1] - c[0])};
             float out[3];
             for (int i = 0; i < 3; ++i)
                 out[i] = c[i] * cs + cross[i] * sn + k * dot * (1 - cs);
             std::copy(out, out + 3, c);
         }},
        {"CIColorMatrix", {"inputRVector", "inputGVector", "inputBVector", "inputBiasVector"},
         {{-0.5f, 1.2f}, {-0.5f, 1.2f}, {-0.5f, 1.2f}, {-0.3f, 0.3f}},
         [](float* c, const std::vector<float>& in) {
             // Row i weighs the colour with in[i] on its own component and in[i] / 3 on the others.
             float out[3];
             for (int i = 0; i < 3; ++i)
                 out[i] = in[std::size_t(i)] * c[i] + in[std::size_t(i)] / 3 * (c[(i + 1) % 3] + c[(i + 2) % 3]) + in[3];
             std::copy(out, out + 3, c);
         }},
        {"CISepiaTone", {"inputIntensity"}, {{0.f, 1.f}},
         [](float* c, const std::vector<float>& in) {
             // The full sepia matrix. Intensity then mixes linearly from the original (0) to it
             // (1).
             const float s[3] = {0.393f * c[0] + 0.769f * c[1] + 0.189f * c[2],
                                 0.349f * c[0] + 0.686f * c[1] + 0.168f * c[2],
                                 0.272f * c[0] + 0.534f * c[1] + 0.131f * c[2]};
             for (int i = 0; i < 3; ++i)
                 c[i] += (s[i] - c[i]) * in[0];
         }},
    };
    // Fixed seed, so inputs and pictures repeat from run to run.
    std::mt19937 random(2024);
    for (const Case& c : cases) {
        // Six rounds per case, each with freshly drawn inputs and a new picture.
        for (int round = 0; round < 6; ++round) {
            std::vector<float> inputs;
            std::map<QString, Value> values;
            for (std::size_t k = 0; k < c.keys.size(); ++k) {
                // Each input is drawn uniformly from its case's range. The same number goes both
                // to the formula and, as a Value, to the filter.
                inputs.push_back(std::uniform_real_distribution<float>(c.ranges[k].first, c.ranges[k].second)(random));
                values[c.keys[k]] = Value(inputs.back());
            }
            if (QLatin1String(c.name) == QLatin1String("CIColorMatrix")) {
                // Vector inputs: the rows described in the formula, the same bias for every component.
                for (std::size_t row = 0; row < 3; ++row) {
                    // Four entries: the fourth, the alpha weight, stays 0.
                    ValueArray vector(4, Value(0.0));
                    for (std::size_t column = 0; column < 3; ++column)
                        vector[column] = Value(double(row == column ? inputs[row] : inputs[row] / 3));
                    values[c.keys[row]] = vector;
                }
                // The same bias for red, green and blue, and 0 for alpha, so alpha should stay the
                // input's, as the reference assumes.
                values[c.keys[3]] = ValueArray{double(inputs[3]), double(inputs[3]), double(inputs[3]), 0.0};
            }
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            // Drawn after the inputs from the same generator, so each round's picture differs.
            const QImage source = randomPremultipliedImage(64, 48, random);
            const Image out = applyFilter(c.name, Image(source), values);
            ASSERT_FALSE(out.isNull());
            // Bytes are compared raw, so the output must be in the same premultiplied format as
            // the reference.
            ASSERT_EQ(out.qimage().format(), QImage::Format_RGBA8888_Premultiplied);
            QImage expected(source.size(), QImage::Format_RGBA8888_Premultiplied);
            for (int y = 0; y < source.height(); ++y) {
                const std::uint8_t* in = source.constScanLine(y);
                std::uint8_t* e = expected.scanLine(y);
                for (int x = 0; x < source.width(); ++x, in += 4, e += 4) {
                    const float a = in[3];
                    float v[3] = {0, 0, 0};
                    // Un-premultiply. A transparent pixel has no colour to recover and is treated
                    // as black.
                    if (a > 0)
                        for (int i = 0; i < 3; ++i)
                            v[i] = in[i] / a;
                    c.formula(v, inputs);
                    for (int i = 0; i < 3; ++i)
                        e[i] = std::uint8_t(std::clamp(v[i], 0.f, 1.f) * a + 0.5f);
                    e[3] = in[3];
                }
            }
            // One level of slack covers single- versus other-precision arithmetic and any lookup
            // table the filters use.
            EXPECT_LE(maxByteDifference(out.qimage(), expected), 1);
        }
    }
}

TEST(Filter, ColourFormulasGiveTheirDocumentedValues) {
    struct Case {
        const char* name;
        std::map<QString, Value> inputs;
        QColor in;
        Rgba expected;
    } cases[] = {
        // sRGB 128 is 0.2158 in linear light; doubled, 0.4317 encodes as 177.
        {"CIExposureAdjust", {{"inputEV", 1.0}}, QColor(128, 128, 128), {177, 177, 177, 255}},
        {"CIExposureAdjust", {{"inputEV", -20.0}}, QColor(200, 100, 50), {0, 0, 0, 255}},
        {"CIColorControls", {{"inputSaturation", 0.0}}, QColor(255, 0, 0), {54, 54, 54, 255}},
        {"CIColorControls", {{"inputBrightness", 0.25}}, QColor(100, 100, 100), {164, 164, 164, 255}},
        {"CIColorControls", {{"inputContrast", 2.0}}, QColor(64, 192, 128), {1, 255, 129, 255}},
        {"CIHueAdjust", {{"inputAngle", 2 * M_PI / 3}}, QColor(255, 0, 0), {0, 255, 0, 255}},
        {"CIHueAdjust", {{"inputAngle", -2 * M_PI / 3}}, QColor(255, 0, 0), {0, 0, 255, 255}},
        {"CIGammaAdjust", {{"inputPower", 2.0}}, QColor(128, 255, 0), {64, 255, 0, 255}},
        {"CISepiaTone", {}, QColor(255, 255, 255), {255, 255, 239, 255}},
        {"CISepiaTone", {{"inputIntensity", 0.5}}, QColor(0, 0, 255), {24, 21, 144, 255}},
        {"CIColorPosterize", {{"inputLevels", 2.0}}, QColor(100, 160, 30), {0, 255, 0, 255}},
        {"CIColorPosterize", {{"inputLevels", 3.0}}, QColor(100, 160, 230), {128, 128, 255, 255}},
        // Levels below 2 act as 2 rather than dividing by zero.
        {"CIColorPosterize", {{"inputLevels", 0.0}}, QColor(100, 160, 30), {0, 255, 0, 255}},
        // With radius 0 the glow is the pixel itself: 0.5 + 0.5 x 0.5 = 0.75.
        {"CIBloom", {{"inputRadius", 0.0}, {"inputIntensity", 1.0}}, QColor(128, 128, 128), {192, 192, 192, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.in.name().toStdString());
        // A one-level tolerance over the expected straight colour of the single output pixel.
        EXPECT_COLOR_NEAR(apply1(c.name, c.in, c.inputs), c.expected, 1);
    }
}

TEST(Filter, ColourFiltersWorkOnUnpremultipliedValuesAndKeepAlpha) {
    // Half-transparent pure red: saturation 0 must give the luma of red (54), not of a darkened red.
    EXPECT_COLOR_NEAR(apply1("CIColorControls", QColor(255, 0, 0, 128), {{"inputSaturation", 0.0}}),
                      (Rgba{54, 54, 54, 128}), 2);
    // Results beyond 1 are clamped before they are premultiplied, so colour never exceeds coverage.
    EXPECT_COLOR_NEAR(apply1("CIColorControls", QColor(200, 100, 50, 128), {{"inputBrightness", 1.0}}),
                      (Rgba{255, 255, 255, 128}), 2);
    // A transparent pixel stays transparent even under a colour bias.
    EXPECT_EQ(apply1("CIColorMatrix", QColor(0, 0, 0, 0), {{"inputBiasVector", ValueArray{1.0, 1.0, 1.0, 0.0}}}).a,
              0);
    // The alpha row acts like the others: full alpha from the bias.
    EXPECT_EQ(apply1("CIColorMatrix", QColor(10, 20, 30, 0),
                     {{"inputAVector", ValueArray{0.0, 0.0, 0.0, 0.0}},
                      {"inputBiasVector", ValueArray{0.0, 0.0, 0.0, 1.0}}})
                  .a,
              255);
    // A three-number vector leaves the alpha weight 0.
    EXPECT_COLOR_NEAR(apply1("CIColorMatrix", QColor(100, 200, 50, 255), {{"inputRVector", ValueArray{0.0, 1.0, 0.0}}}),
                      (Rgba{200, 200, 50, 255}), 1);
}

TEST(Filter, ColourMatrixMatchesImageMagick) {
    // Needs ImageMagick's convert.
    KX_REQUIRE_TOOLS("convert");
    const QString convert = kxtest::toolPath("convert");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
    ASSERT_TRUE(colourfulImage(40, 30).save(in));
    // Rows: output red, green, blue; columns: input red, green, blue, alpha, bias in 0..1.
    const double m[3][5] = {{0.5, 0.3, 0.1, 0, 0.1}, {0.2, 0.9, -0.3, 0, 0.05}, {-0.2, 0.4, 0.7, 0, 0.2}};
    // ImageMagick's 6 x 6 form: columns red, green, blue, black, alpha, offset.
    QStringList rows;
    // Rows 0..2 take m's colour weights, with the bias moved to column 5, the offset column. The
    // black and alpha columns are 0. Rows 3..5 are the identity, so black, alpha and offset pass
    // through.
    for (int r = 0; r < 6; ++r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) {
            double v = (r == c) ? 1 : 0;
            if (r < 3)
                v = c < 3 ? m[r][c] : (c == 5 ? m[r][4] : 0);
            cells << QString::number(v);
        }
        rows << cells.join(' ');
    }
    QProcess p;
    // -depth 8 and PNG32 make convert write 8-bit RGBA, which QImage reads back for a byte-level
    // comparison.
    p.start(convert, {in, "-color-matrix", rows.join(' '), "-depth", "8", "PNG32:" + out});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage expected(out);
    ASSERT_FALSE(expected.isNull());

    // The same matrix in the filter's own form: the fourth entry of each vector is the alpha
    // weight and is 0, as is the bias for alpha.
    std::map<QString, Value> inputs = {
        {"inputRVector", ValueArray{m[0][0], m[0][1], m[0][2], 0.0}},
        {"inputGVector", ValueArray{m[1][0], m[1][1], m[1][2], 0.0}},
        {"inputBVector", ValueArray{m[2][0], m[2][1], m[2][2], 0.0}},
        {"inputBiasVector", ValueArray{m[0][4], m[1][4], m[2][4], 0.0}},
    };
    const Image ours = applyFilter("CIColorMatrix", Image(QImage(in)), inputs);
    ASSERT_FALSE(ours.isNull());
    // Two levels allow for differences in rounding between the two implementations.
    EXPECT_LE(kxtest::maxChannelDifference(ours.qimage(), expected), 2);
}

TEST(Filter, BoxBlurAveragesTheSquareAndGrowsTheExtent) {
    QImage dot = filled(1, 1, QColor(255, 255, 255));
    FilterPtr f = Filter::filterWithName("CIBoxBlur");
    f->setValueForKey("inputRadius", 1.0);
    // Origin (5, 7): a radius-1 blur should grow the extent by one pixel on each side, to (4, 6)
    // with size 3 × 3.
    f->setInputImage(FilterImage(Image(dot), Point(5, 7)));
    const FilterImage out = f->outputImage();
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.extent(), Rect(4, 6, 3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_COLOR_NEAR(pixelAt(out.image.qimage(), x, y), (Rgba{255, 255, 255, 28}), 1);
}

// Small radii, and radii on both sides of where the sums outgrow 16-bit arithmetic, against exact averages. The
// larger pictures are wider and taller than the box, so that its sums reach the top of their range.
TEST(Filter, BoxBlurMatchesExactAveragesAtEveryRadius) {
    struct Case {
        int radius, width, height;
    } cases[] = {{1, 11, 6}, {2, 11, 6}, {5, 11, 6}, {100, 230, 210}, {102, 230, 210},
                 {127, 260, 256}, {128, 260, 258}, {300, 7, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.radius);
        const int radius = k.radius;
        QImage picture(k.width, k.height, QImage::Format_RGBA8888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor((x * 23 + y * 7) % 256, (y * 41 + x) % 256, ((x + y) * 67) % 256,
                                                   (x + y) % 4 == 0 ? 0 : 255 - (x * y) % 50));
        // The reference sums premultiplied bytes, since the blur averages coverage-weighted
        // colour.
        const QImage source = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const Image out = applyFilter("CIBoxBlur", Image(source), {{"inputRadius", double(radius)}});
        // The canvas grows by the radius on every side.
        const int w = source.width() + 2 * radius, h = source.height() + 2 * radius;
        ASSERT_EQ(out.width(), w);
        ASSERT_EQ(out.height(), h);
        const QImage result = out.qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        // Summed-area table of the source placed in the grown canvas, one per channel.
        std::vector<double> table(size_t(4) * (w + 1) * (h + 1), 0.0);
        // A (w + 1) × (h + 1) table: row 0 and column 0 stay 0, so the window sums need no special
        // case at the edges.
        const auto at = [&](int x, int y, int c) -> double& { return table[(size_t(y) * (w + 1) + x) * 4 + c]; };
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Canvas cell (x - 1, y - 1) holds source pixel (x - 1 - radius, y - 1 -
                    // radius). Anything outside the source counts as transparent zero.
                    const int sx = x - 1 - radius, sy = y - 1 - radius;
                    const bool inside = sx >= 0 && sy >= 0 && sx < source.width() && sy < source.height();
                    // Standard summed-area recurrence: this cell, plus left and up, minus the
                    // up-left overlap counted twice.
                    at(x, y, c) = (inside ? source.constScanLine(sy)[4 * sx + c] : 0) + at(x - 1, y, c) +
                                  at(x, y - 1, c) - at(x - 1, y - 1, c);
                }
        const double area = double(2 * radius + 1) * (2 * radius + 1);
        double worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    // The window is clipped to the canvas but still divided by the full area.
                    // Clipped cells are outside the source, so they count as zeros.
                    const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
                    const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
                    // Inclusion–exclusion gives the window's sum. For radius 1 it is divided by 9.
                    const double mean = (at(x1, y1, c) - at(x0, y1, c) - at(x1, y0, c) + at(x0, y0, c)) / area;
                    worst = std::max(worst, std::abs(result.constScanLine(y)[4 * x + c] - mean));
                }
        // The row pass and the column pass each round to whole levels.
        EXPECT_LE(worst, 1.0);
    }
}

namespace {

// Reference Gaussian on premultiplied values with a real-valued kernel, the image spread by ceil(3 sigma).
std::vector<double> referenceGaussianAlpha(const QImage& src, double sigma, int& outW, int& outH) {
    // Spread g = ceil(3σ): σ 0.7 gives 3 and a 7-tap kernel, σ 2 gives 6.
    const int g = int(std::ceil(3 * sigma));
    outW = src.width() + 2 * g;
    outH = src.height() + 2 * g;
    std::vector<double> k(size_t(2 * g + 1));
    double total = 0;
    for (int i = -g; i <= g; ++i)
        total += k[size_t(i + g)] = std::exp(-i * i / (2 * sigma * sigma));
    // Normalized so the weights sum to 1, so an opaque flat area keeps alpha 255.
    for (double& v : k)
        v /= total;
    std::vector<double> alpha(size_t(outW * outH), 0.0);
    // A direct 2-D sum with the product of the 1-D weights, costing w × h × (2g + 1)². Only alpha
    // is kept, because colour is checked separately.
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            double acc = 0;
            for (int j = -g; j <= g; ++j)
                for (int i = -g; i <= g; ++i) {
                    const int sx = x - g + i, sy = y - g + j;
                    if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height())
                        acc += k[size_t(i + g)] * k[size_t(j + g)] * src.pixelColor(sx, sy).alpha();
                }
            alpha[size_t(y * outW + x)] = acc;
        }
    return alpha;
}

}  // namespace

TEST(Filter, GaussianBlurFollowsTheTrueGaussian) {
    // A 12 × 8 opaque red block on a transparent 24 × 24 field.
    QImage square = filled(24, 24, Qt::transparent);  // small, so that the reference stays quick
    for (int y = 8; y < 16; ++y)
        for (int x = 6; x < 18; ++x)
            square.setPixelColor(x, y, QColor(200, 40, 10));
    for (double sigma : {0.7, 2.0, 3.9, 4.0, 6.5}) {
        SCOPED_TRACE(sigma);
        FilterPtr f = Filter::filterWithName("CIGaussianBlur");
        f->setValueForKey("inputRadius", sigma);
        const FilterImage out = f->apply(FilterImage(Image(square)));
        int w = 0, h = 0;
        const std::vector<double> alpha = referenceGaussianAlpha(square, sigma, w, h);
        ASSERT_EQ(out.image.width(), w);
        ASSERT_EQ(out.image.height(), h);
        const int g = int(std::ceil(3 * sigma));
        // The output is placed g pixels up and left of the input, matching its growth.
        EXPECT_EQ(out.origin, Point(-g, -g));
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QColor c = out.image.qimage().pixelColor(x, y);
                worst = std::max(worst, int(std::lround(std::abs(c.alpha() - alpha[size_t(y * w + x)]))));
                // Transparent surroundings add no dark fringe: wherever there is coverage the colour is red.
                if (c.alpha() > 40) {
                    EXPECT_COLOR_NEAR(pixelAt(out.image.qimage(), x, y), (Rgba{200, 40, 10, c.alpha()}), 6);
                }
            }
        // One level below σ 4. From σ 4 on, up to six levels of alpha are allowed.
        EXPECT_LE(worst, sigma < 4 ? 1 : 6);
    }
}

TEST(Filter, BloomKeepsThePlaceAndBrightensAroundLight) {
    QImage picture = filled(20, 20, QColor(40, 40, 40));
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x)
            picture.setPixelColor(x, y, Qt::white);
    FilterPtr f = Filter::filterWithName("CIBloom");
    f->setValueForKey("inputRadius", 3.0);
    f->setValueForKey("inputIntensity", 1.0);
    // Unlike the blurs, bloom keeps the input's extent and origin.
    const FilterImage out = f->apply(FilterImage(Image(picture), Point(3, 4)));
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.extent(), Rect(3, 4, 20, 20));
    // (7, 10) sits just left of the white 4 × 4 block at x 8..11. (0, 0) is the far corner.
    const Rgba nearLight = pixelAt(out.image.qimage(), 7, 10), far = pixelAt(out.image.qimage(), 0, 0);
    EXPECT_GT(nearLight.r, 80);
    EXPECT_LT(far.r, nearLight.r);
    // Screening never darkens, so the far pixel keeps at least its grey 40.
    EXPECT_GE(far.r, 40);
    EXPECT_EQ(nearLight.a, 255);
}

TEST(Filter, BloomScreensTheBlurOverEachPixel) {
    QImage picture = colourfulImage(30, 20);
    for (int x = 0; x < 30; ++x)
        picture.setPixelColor(x, 5, QColor(200, 100, 50, 90));  // a half-transparent row
    // One fully transparent pixel, and the half-transparent row, check the alpha handling.
    picture.setPixelColor(3, 3, Qt::transparent);
    const Image source(picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    for (double radius : {2.0, 6.0}) {
        SCOPED_TRACE(radius);
        const double intensity = 0.8;
        const Image bloom = applyFilter("CIBloom", source, {{"inputRadius", radius}, {"inputIntensity", intensity}});
        const Image blur = applyFilter("CIGaussianBlur", source, {{"inputRadius", radius}});
        ASSERT_FALSE(bloom.isNull());
        ASSERT_FALSE(blur.isNull());
        ASSERT_EQ(bloom.width(), 30);
        ASSERT_EQ(bloom.qimage().format(), QImage::Format_RGBA8888_Premultiplied);
        // The blur's canvas is offset by its spread, so source pixel (x, y) lines up with blur
        // pixel (x + spread, y + spread).
        const int spread = int(std::ceil(3 * radius));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const QColor in = source.qimage().pixelColor(x, y);
                const QColor glow = blur.qimage().pixelColor(x + spread, y + spread);
                // The result's premultiplied components.
                const uchar* got = bloom.qimage().constScanLine(y) + 4 * x;
                // Bloom must keep each pixel's alpha exactly.
                ASSERT_EQ(got[3], in.alpha());
                const double component[3][2] = {{in.redF(), glow.redF()}, {in.greenF(), glow.greenF()},
                                                 {in.blueF(), glow.blueF()}};
                for (int k = 0; k < 3; ++k) {
                    const double c = component[k][0], b = component[k][1];
                    // Screen blend on straight components, then premultiplied by the input alpha:
                    // c + i·b·(1 − c). For example, c = b = 0.5 and i = 0.8 give 0.5 + 0.4 − 0.2 =
                    // 0.7.
                    const double expected = std::clamp(c + intensity * b - intensity * b * c, 0.0, 1.0) * in.alpha();
                    // Un-premultiplying the 8-bit pixels costs up to a level either side.
                    EXPECT_NEAR(got[k], expected, 2.0) << x << "," << y;
                }
            }
    }
}

namespace {
struct Recorder : KeyObserver {
    std::vector<std::tuple<QString, double, double>> changes;
    // Records each change's key with its old and new values as doubles, in the order the changes
    // arrive.
    void observeValue(const QString& key, Observable*, const Value& oldValue, const Value& newValue) override {
        changes.emplace_back(key, oldValue.toDouble(), newValue.toDouble());
    }
};
}  // namespace

TEST(Filter, InputsAreObservableCopyableAndChecked) {
    FilterPtr f = Filter::filterWithName("CIColorControls");
    Recorder recorder;
    f->addObserver(&recorder);
    // 0.5f is passed as a float. The stored value must keep float type, as isFloat checks below.
    EXPECT_TRUE(f->setValueForKey("inputSaturation", 0.5f));
    // An unknown key is refused, and the change count shows that it notifies no one.
    EXPECT_FALSE(f->setValueForKey("inputNothing", 1.0));
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(std::get<0>(recorder.changes[0]), "inputSaturation");
    EXPECT_DOUBLE_EQ(std::get<1>(recorder.changes[0]), 1.0);
    EXPECT_DOUBLE_EQ(std::get<2>(recorder.changes[0]), 0.5);
    EXPECT_TRUE(f->valueForKey("inputSaturation").isFloat());

    // The copy's inputs are independent: changing them leaves f's value alone, and the recorder
    // added to f hears nothing from twin.
    FilterPtr twin = f->copy();
    twin->setValueForKey("inputSaturation", 2.0);
    EXPECT_DOUBLE_EQ(f->valueForKey("inputSaturation").toDouble(), 0.5);
    EXPECT_EQ(recorder.changes.size(), 1u);

    // setDefaults brings saturation back to 1.
    f->setDefaults();
    EXPECT_DOUBLE_EQ(f->valueForKey("inputSaturation").toDouble(), 1.0);
    // The recorder is declared after f and so destroyed before it; removing it here leaves f with
    // no pointer to it.
    f->removeObserver(&recorder);

    // Inputs that are not numbers read as the default instead of poisoning the pixels.
    FilterPtr exposure = Filter::filterWithName("CIExposureAdjust");
    // NaN is stored, but numberForKey reads it as the default 0.5.
    exposure->setValueForKey("inputEV", std::nan(""));
    EXPECT_DOUBLE_EQ(exposure->numberForKey("inputEV"), 0.5);
    FilterPtr blur = Filter::filterWithName("CIGaussianBlur");
    blur->setValueForKey("inputRadius", std::nan(""));
    // A NaN radius falls back to the default 10: spread ceil(3 × 10) = 30 on each side, so 2 + 60
    // = 62 pixels wide.
    EXPECT_EQ(blur->apply(FilterImage(Image(filled(2, 2, Qt::red)))).image.width(), 2 + 2 * 30);
    // apply took its image as an argument and set no input image, so outputImage has nothing to
    // work on.
    EXPECT_TRUE(blur->outputImage().isNull());  // no input image
}
