// Colours in the words a person says, as a listener hears a swatch or a well: hue names round the wheel, the
// shades of grey, dark, light and dull variants, brown and pink, translucency, and the value a well reads.
#include "controls/color_names.h"

#include <gtest/gtest.h>

namespace kx::controls {
namespace {

TEST(ColorNames, DescribeAColourByItsHueLightnessAndSaturation) {
    const struct {
        const char* code;
        const char* words;
    } cases[] = {
        // The wheel at full strength.
        {"#ff0000", "red"},
        {"#ff8000", "orange"},
        {"#ffff00", "yellow"},
        {"#aaff00", "yellow green"},
        {"#00ff00", "green"},
        {"#00c0a0", "teal"},
        {"#0000ff", "blue"},
        {"#8000ff", "purple"},
        {"#ff00ff", "magenta"},
        {"#df033f", "red"},
        // Greys, by lightness; a faint tint is still grey.
        {"#000000", "black"},
        {"#565a5d", "dark grey"},
        {"#808080", "grey"},
        {"#c9c9c9", "light grey"},
        {"#ffffff", "white"},
        // Dark and light.
        {"#3e0948", "dark magenta"},
        {"#4d0f6c", "dark purple"},
        {"#864cad", "purple"},
        {"#be9dd4", "light purple"},
        {"#7ad0f5", "light blue"},
        {"#00425a", "dark blue"},
        // Dark orange is brown, light red is pink; neither takes "dark" or "light".
        {"#9f7325", "brown"},
        {"#ac4716", "brown"},
        {"#f199aa", "pink"},
        {"#eec4cb", "pink"},
        // Dull colours.
        {"#8a7a6a", "greyish orange"},
        {"#3b543b", "dark greyish green"},
        // Not opaque.
        {"#80ff0000", "translucent red"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(describedColorName(QColor(QString::fromLatin1(c.code))).toStdString(), c.words);
    }
}

TEST(ColorNames, AWellsValueSaysTheColourInWordsAndExactly) {
    EXPECT_EQ(describedColorValue(QColor(0x86, 0x4c, 0xad)).toStdString(), "purple, #864cad");
    EXPECT_EQ(describedColorValue(QColor(255, 0, 0, 128)).toStdString(), "translucent red, #80ff0000");
}

}  // namespace
}  // namespace kx::controls
