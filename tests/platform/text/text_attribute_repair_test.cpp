// Number-valued text attributes set through the programming interface: a font never holds a size that cannot be
// drawn or saved, and attributed strings and text storages repair the other numbers.
#include "platform/text/text_storage.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kx;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
// kUnset is what the readers below return when an optional attribute holds no value, so a case
// that expects kUnset checks that the repair removed the number instead of clamping it.
constexpr double kUnset = -99;

// Each case pairs a size handed to a Font with the size pointSize() must report afterwards.
struct SizeCase {
    double given;
    double kept;
};

// Negative, NaN and both infinite sizes fall back to 12, a finite but huge size is clamped to
// kLargestFontSize, and zero and an ordinary fractional size are kept as given.
const SizeCase kFontSizes[] = {
    {-1, 12}, {kNaN, 12}, {kInf, 12}, {-kInf, 12}, {1e300, kLargestFontSize}, {0, 0}, {7.5, 7.5},
};

}  // namespace

TEST(FontSize, UnusableSizesBecomeTheDrawnSize) {
    for (const SizeCase& c : kFontSizes) {
        EXPECT_EQ(Font("DejaVuSans", "DejaVu Sans", "Book", c.given).pointSize(), c.kept) << c.given;
        // The default font here is 20 points, yet the expected size is the same 12 as for the
        // other two ways of making a font, so an unusable size does not fall back to the size the
        // font had before.
        EXPECT_EQ(Font::defaultFont(20).withSize(c.given).pointSize(), c.kept) << c.given;
        EXPECT_EQ(Font::withFamily("DejaVu Sans", "Bold", c.given).pointSize(), c.kept) << c.given;
    }
}

// A size too small to give a whole pixel is measured at the smallest that does: at none, no face loads at all,
// and every measurement searched the fallback faces again (seconds for one short text).
TEST(FontSize, ATinySizeIsMeasuredWithItsOwnFace) {
    // The sizes run from the smallest positive subnormal double up to 0.3 points, all below one
    // pixel.
    for (const double size : {5e-324, 1e-300, 0.01, 0.3}) {
        const Font font("DejaVuSans", "DejaVu Sans", "Book", size);
        // Compared exactly: the stored size is not rounded up, only the measuring uses a larger
        // one.
        EXPECT_EQ(font.pointSize(), size);  // kept as stored
        const QFontInfo info(font.qfont());
        // QFontInfo names the face that was actually resolved, so a matching family shows that no
        // fallback face took its place.
        EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans")) << size;
        EXPECT_GE(QFontMetricsF(font.qfont(), textPaintDevice()).height(), 1.0) << size;
        EXPECT_GT(font.ascent(), 0.0) << size;
    }
}

// Each case puts one number into an otherwise empty TextAttributes, applies it to the range {2, 2}
// of "abcdef" over an underlined base, and reads it back at index 3.
TEST(TextAttributeRepair, NumbersSetThroughEditsAreRepairedAndTheRestKept) {
    struct Case {
        const char* name;
        std::function<void(TextAttributes&)> set;
        std::function<double(const TextAttributes&)> read;
        double expected;
    };
    // The readers for optional fields turn an absent value into kUnset, so that "removed" and
    // "repaired to 0" can be told apart; the paragraph-style and shadow readers dereference, so
    // the style or shadow must still be present after the repair.
    const auto stroke = [](const TextAttributes& a) { return a.strokeWidth.value_or(kUnset); };
    const auto baseline = [](const TextAttributes& a) { return a.baselineOffset.value_or(kUnset); };
    const auto expansion = [](const TextAttributes& a) { return a.expansion.value_or(kUnset); };
    const auto spacing = [](const TextAttributes& a) { return a.paragraphStyle->paragraphSpacing; };
    const auto minimum = [](const TextAttributes& a) { return a.paragraphStyle->minimumLineHeight; };
    const auto tail = [](const TextAttributes& a) { return a.paragraphStyle->tailIndent; };
    const auto blur = [](const TextAttributes& a) { return a.shadow->blurRadius; };
    const auto offsetY = [](const TextAttributes& a) { return a.shadow->offsetY; };
    // Builds a setter that stores a default-constructed style with one field changed through the
    // pointer to member, so each case tests a single field while the rest stay at their defaults.
    const auto paragraph = [](double ParagraphStyle::*field, double v) {
        return [=](TextAttributes& a) {
            ParagraphStyle s;
            s.*field = v;
            a.paragraphStyle = s;
        };
    };
    const auto shadow = [](double TextShadow::*field, double v) {
        return [=](TextAttributes& a) {
            TextShadow s;
            s.*field = v;
            a.shadow = s;
        };
    };
    // Non-finite stroke, baseline and expansion values are removed; a finite but huge one is
    // clamped with its sign kept (-1e300 becomes -kLargestTextAttributeValue); an ordinary -3
    // stroke and a -10 tail indent are kept; bad paragraph and shadow numbers become 0.
    const Case cases[] = {
        {"stroke NaN", [](TextAttributes& a) { a.strokeWidth = kNaN; }, stroke, kUnset},
        {"stroke +inf", [](TextAttributes& a) { a.strokeWidth = kInf; }, stroke, kUnset},
        {"stroke huge", [](TextAttributes& a) { a.strokeWidth = -1e300; }, stroke, -kLargestTextAttributeValue},
        {"stroke -3 kept", [](TextAttributes& a) { a.strokeWidth = -3; }, stroke, -3},
        {"baseline -inf", [](TextAttributes& a) { a.baselineOffset = -kInf; }, baseline, kUnset},
        {"expansion NaN", [](TextAttributes& a) { a.expansion = kNaN; }, expansion, kUnset},
        {"paragraph spacing -1", paragraph(&ParagraphStyle::paragraphSpacing, -1), spacing, 0},
        {"paragraph spacing NaN", paragraph(&ParagraphStyle::paragraphSpacing, kNaN), spacing, 0},
        {"minimum line height huge", paragraph(&ParagraphStyle::minimumLineHeight, 1e300), minimum,
         kLargestTextAttributeValue},
        {"tail indent -10 kept", paragraph(&ParagraphStyle::tailIndent, -10), tail, -10},
        {"tail indent -inf", paragraph(&ParagraphStyle::tailIndent, -kInf), tail, 0},
        {"shadow blur -1", shadow(&TextShadow::blurRadius, -1), blur, 0},
        {"shadow offset NaN", shadow(&TextShadow::offsetY, kNaN), offsetY, 0},
    };
    for (const auto& c : cases) {
        TextAttributes bad;
        c.set(bad);
        TextAttributes underlined;
        underlined.underline = kUnderlineSingle;
        // Through an attributed string, added and set, and through a text storage.
        AttributedString added(QStringLiteral("abcdef"), underlined);
        // addAttributes merges into the existing attributes and setAttributes replaces them; both
        // paths must repair.
        added.addAttributes({2, 2}, bad);
        AttributedString set(QStringLiteral("abcdef"), underlined);
        set.setAttributes({2, 2}, bad);
        // The storage path goes through TextStorage::addAttributes and is read back through
        // attributedString().
        TextStorage storage(AttributedString(QStringLiteral("abcdef"), underlined));
        storage.addAttributes({2, 2}, bad);
        for (const AttributedString* text :
             std::initializer_list<const AttributedString*>{&added, &set, &storage.attributedString()}) {
            // For the NaN inputs this EXPECT_EQ can pass only if the repair replaced the NaN,
            // because NaN never compares equal to anything.
            EXPECT_EQ(c.read(text->attributesAt(3)), c.expected) << c.name;
            // Indices 0 and 5 lie outside the edited range and keep their underline, so the repair
            // changes only the bad number.
            EXPECT_EQ(text->attributesAt(0).underline, kUnderlineSingle) << c.name;
            EXPECT_EQ(text->attributesAt(5).underline, kUnderlineSingle) << c.name;
        }
        // Equal texts compare equal once repaired (a value that is not a number never equals itself).
        EXPECT_EQ(AttributedString(QStringLiteral("ab"), bad), AttributedString(QStringLiteral("ab"), bad)) << c.name;
    }
}
