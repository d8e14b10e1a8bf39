/*
 * Checks the packed colour helpers: KXPackedRGBA holds red in bits 8 to 15, green in 16 to 23,
 * blue in the top byte and alpha in the low byte, as a signed value. Packing truncates and clamps
 * each component to 0 to 255, unpacking gives sRGB colours, and null or pattern colours pack to
 * zero. Also checks conversions between colour kinds and firstPixelColor.
 */
#include "images/color_utilities.h"

#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kx::Color;
using kx::ColorSpace;

TEST(PackedRGBA, LayoutAndSign) {
    // Opaque red fills bits 0 to 15, giving 0x0000FFFF, and opaque white sets all 32 bits, which
    // reads as -1.
    EXPECT_EQ(rgbaFromCGColor(Color::srgb(1, 0, 0, 1)), 0x0000FFFF);
    EXPECT_EQ(rgbaFromCGColor(Color::srgb(1, 1, 1, 1)), -1);
    const KXPackedRGBA v = makeRGBA(113, 185, 255, 255);
    const auto u = static_cast<std::uint32_t>(v);
    EXPECT_EQ(u >> 24, 255u);
    EXPECT_EQ((u >> 16) & 0xFF, 185u);
    EXPECT_EQ((u >> 8) & 0xFF, 113u);
    EXPECT_EQ(u & 0xFF, 255u);
    // Negative because blue 255 sets the top bit.
    EXPECT_LT(v, 0);
}

TEST(PackedRGBA, ComponentsAreTruncated) {
    // 0.999 × 255 = 254.745 truncates to 254, and 0.5 × 255 = 127.5 truncates to 127, placed in
    // the red byte.
    EXPECT_EQ(rgbaFromCGColor(Color::srgb(0, 0, 0, 0.999)), 254);
    EXPECT_EQ(rgbaFromCGColor(Color::srgb(0.5, 0, 0, 0)), 127 << 8);
}

TEST(PackedRGBA, UnpackingGivesSRGBColours) {
    const Color white = cgColorFromRGBA(-1);
    EXPECT_EQ(white, Color::srgb(1, 1, 1, 1));
    EXPECT_EQ(cgColorFromRGBA(0), Color::srgb(0, 0, 0, 0));
    const Color c = nsColorFromRGBA(makeRGBA(10, 20, 30, 40));
    EXPECT_EQ(c.colorSpace(), ColorSpace::SRGB);
    EXPECT_FLOAT_EQ(float(c.red()), 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(float(c.alpha()), 40.0f / 255.0f);
}

TEST(PackedRGBA, EveryByteSurvivesARoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const KXPackedRGBA packed = makeRGBA(b, 255 - b, b / 2, b);
        ASSERT_EQ(rgbaFromCGColor(cgColorFromRGBA(packed)), packed) << b;
        ASSERT_EQ(rgbaFromNSColor(nsColorFromRGBA(packed)), packed) << b;
    }
}

TEST(PackedRGBA, PackingThenUnpackingNeverRaisesAComponent) {
    for (int i = 0; i <= 1000; ++i) {
        const double c = i / 1000.0;
        const Color back = cgColorFromRGBA(rgbaFromCGColor(Color::srgb(c, c, c, c)));
        // Unpacking divides in single precision, so allow its rounding, but never a step upward.
        ASSERT_LE(back.red(), c + 1e-7) << c;
        ASSERT_LE(back.alpha(), c + 1e-7) << c;
    }
}

TEST(PackedRGBA, OutOfRangeComponentsAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2.0 clamps to 255, -1.0 to 0, NaN to 0 and 1e300 to 255.
    EXPECT_EQ(rgbaFromCGColor(Color::srgb(2.0, -1.0, nan, 1e300)), makeRGBA(255, 0, 0, 255));
    // Integer inputs clamp the same way: 300, 1000 and 256 become 255, and -5 becomes 0.
    EXPECT_EQ(makeRGBA(300, -5, 256, 1000), makeRGBA(255, 0, 255, 255));
}

TEST(PackedRGBA, NullPatternAndGreyColours) {
    EXPECT_EQ(rgbaFromCGColor(Color()), 0);
    EXPECT_EQ(rgbaFromCGColor(Color::pattern()), 0);
    EXPECT_EQ(rgbaFromNSColor(Color::pattern()), 0);
    EXPECT_EQ(rgbaFromCGColor(Color::gray(1.0, 1.0)), -1);
    // A grey of alpha 0.5 gives 127.5, truncated to 127, with its level copied to all three colour
    // channels.
    EXPECT_EQ(rgbaFromNSColor(Color::gray(0.0, 0.5)), makeRGBA(0, 0, 0, 127));
}

TEST(PackedRGB, ReadsRedInTheLowByteAndIsOpaque) {
    EXPECT_EQ(cgColorFromRGB(0x0000FF), Color::srgb(1, 0, 0, 1));
    // Packed RGB reads red, green and blue from the three low bytes, ignores the top byte and
    // gives an opaque colour: here 0xFF lands in green.
    const Color c = cgColorFromRGB(static_cast<KXPackedRGB>(0x7F00FF00u));
    EXPECT_EQ(c.green(), 1.0);
    EXPECT_EQ(c.alpha(), 1.0);
    EXPECT_EQ(cgColorFromRGB(0x336699).blue(), 0x33 / 255.0);
}

TEST(ColourConversions, NullsAndSpaces) {
    EXPECT_TRUE(nsColorFromCGColor(Color()).isNull());
    EXPECT_TRUE(cgColorFromNSColor(Color()).isNull());
    EXPECT_TRUE(cgColorFromNSColor(Color::pattern()).isNull());
    const Color calibrated(ColorSpace::CalibratedRGB, {0.25, 0.5, 0.75, 1});
    const Color drawing = cgColorFromNSColor(calibrated);
    EXPECT_EQ(drawing.colorSpace(), ColorSpace::SRGB);
    EXPECT_EQ(drawing.component(2), 0.75);
    EXPECT_EQ(nsColorFromCGColor(Color::gray(0.5, 1)), Color::srgb(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(createSRGBColor(0.1, 0.2, 0.3, 0.4), Color::srgb(0.1, 0.2, 0.3, 0.4));
}

TEST(FirstPixelColor, ReadsTheTopLeftPixelPremultiplied) {
    QImage q(3, 2, QImage::Format_RGBA8888);
    q.fill(QColor(0, 0, 255, 255));
    q.setPixelColor(0, 0, QColor(255, 0, 0, 128));  // row 0 is the top row
    const Color c = firstPixelColor(kx::Image(q));
    EXPECT_NEAR(c.red(), 128 / 255.0, 1.0 / 255);  // premultiplied as stored, not un-premultiplied
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0);
    EXPECT_EQ(c.alpha(), 128 / 255.0);
    EXPECT_TRUE(firstPixelColor(kx::Image()).isNull());
    // A grey image, with no colour channels of its own, still yields a colour.
    const Color grey = firstPixelColor(kx::Image(QImage(1, 1, QImage::Format_Grayscale8)));
    EXPECT_FALSE(grey.isNull());
}
