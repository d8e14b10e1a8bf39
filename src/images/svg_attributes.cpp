/*
 * Turns the raw text of one SVG element's attributes into drawing values. Each reader does a
 * single lookup through stringForKey, then uses leadingFloat, colorFromHexString, an exact keyword
 * match or the scanner's number list, and falls back to its own default when the attribute is
 * absent. The readers keep no state, so they may be called in any order.
 */
#include "images/svg_attributes.h"

#include "images/svg_color.h"
#include "images/svg_number_list.h"
#include "images/svg_scanner.h"

namespace {

float leadingFloat(const QString& text) {
    SVGScanner scanner(text);
    // value is preset, so a failed scan returns 0: text with no leading number reads exactly like
    // "0".
    float value = 0;
    return scanner.scanFloat(&value) ? value : 0.0f;
}

}  // namespace

std::optional<QString> stringForKey(const SVGAttributes& attributes, const QString& key) {
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return std::nullopt;
    return *it;
}

float floatForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    return text ? leadingFloat(*text) : 0.0f;
}

// Unlike floatForKey, absence is kept apart so the caller can choose its own default; the value is
// not clamped, so "1.5" stays 1.5 and "abc" gives 0.
std::optional<float> opacityForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    if (!text)
        return std::nullopt;
    return leadingFloat(*text);
}

kx::Color fillColorForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    // A missing fill becomes "#000000", which scans to 0 and so to opaque black, while "none"
    // still gives a null colour.
    return colorFromHexString(text ? *text : QStringLiteral("#000000"));
}

kx::Color strokeColorForKey(const SVGAttributes& attributes, const QString& key) {
    return colorFromHexString(stringForKey(attributes, key));
}

float strokeWeightForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    return text ? leadingFloat(*text) : 1.0f;
}

std::optional<std::vector<float>> dashArrayForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    if (!text)
        return std::nullopt;
    std::vector<float> lengths;
    // Only commas split: "5,3" gives {5, 3}, "5 3" stays one piece and gives {5}, and empty text
    // gives {0} from its single empty piece.
    for (const QString& piece : text->split(QLatin1Char(',')))
        lengths.push_back(leadingFloat(piece));
    return lengths;
}

float miterLimitForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    return text ? leadingFloat(*text) : 10.0f;
}

kx::BezierPath::LineCapStyle lineCapForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    // An empty optional never equals a string, and the match is exact, so "Round" also falls
    // through to the butt cap.
    if (text == QLatin1String("round"))
        return kx::BezierPath::LineCapStyle::Round;
    if (text == QLatin1String("square"))
        return kx::BezierPath::LineCapStyle::Square;
    return kx::BezierPath::LineCapStyle::Butt;
}

kx::BezierPath::LineJoinStyle lineJoinForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    if (text == QLatin1String("round"))
        return kx::BezierPath::LineJoinStyle::Round;
    if (text == QLatin1String("bevel"))
        return kx::BezierPath::LineJoinStyle::Bevel;
    return kx::BezierPath::LineJoinStyle::Miter;
}

std::optional<kx::AffineTransform> transformForKey(const SVGAttributes& attributes, const QString& key) {
    const std::optional<QString> text = stringForKey(attributes, key);
    if (!text)
        return std::nullopt;
    SVGScanner scanner(*text);
    // Whether the prefix matched is not tested; success rests only on scanNumberList reading six
    // numbers, and the closing parenthesis is not checked.
    scanner.scanString(u"matrix(");
    double m[6] = {};
    if (!scanNumberList(scanner, m, 6, NumberPrecision::Single))
        return std::nullopt;
    return kx::AffineTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}
