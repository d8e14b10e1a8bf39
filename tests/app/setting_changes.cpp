/*
 * Builds the list of settings a person can change on one page object and proposes a different
 * value for any of them. settingsOf walks the graph, then its fill, stroke and shadow, then, for a
 * shape, its photo (with frame and the three colour-filter parts) and its text (with an advanced
 * text's own fill), and pairs each holder with its keys and a prefixed name. anotherValue reads
 * the holder's current value through valueForKey and picks a new one, first by key and then by
 * value type. All randomness comes from the caller's generator, so one seed replays the same
 * choices. Nothing here writes to a holder.
 */
#include "setting_changes.h"

#include "images/photo_filter.h"
#include "model/background.h"
#include "model/frame.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/shadow.h"
#include "model/shape_text.h"
#include "model/stroke.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/geometry.h"
#include "platform/gfx/filters.h"


#include <cmath>
#include <map>

namespace kxpageroads {

namespace {

// Appends one Setting per key, named as the prefix, a space and the key: prefix "stroke" and key
// "width" give "stroke width". A null holder adds nothing, so callers can pass an absent part
// without testing it first.
void addKeys(std::vector<Setting>& settings, kx::Observable* holder, const QString& prefix, const QStringList& keys) {
    if (!holder)
        return;
    for (const QString& key : keys)
        settings.push_back({holder, key, prefix + u' ' + key});
}

// Draws uniformly from the closed range, so both ends can come out and pick(r, 0, 1) is a fair
// coin; low must not exceed high.
int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Whole-number settings that take only some values: the values they take.
const std::map<QString, std::vector<std::int64_t>>& choices() {
    // Built on the first call and shared by every later call. A key listed here takes its next
    // value from its list and is never stepped as a plain integer. A list of one value, as for
    // fillType, leaves no other value, so anotherValue gives none when the setting already holds
    // it.
    static const std::map<QString, std::vector<std::int64_t>> table{
        {QStringLiteral("filpX"), {1, -1}},          {QStringLiteral("filpY"), {1, -1}},
        {QStringLiteral("flipX"), {1, -1}},          {QStringLiteral("flipY"), {1, -1}},
        {QStringLiteral("style"), {0, 1, 2, 3, 4}},  {QStringLiteral("colorType"), {0, 1, 2}},
        {QStringLiteral("fillType"), {0}},           {QStringLiteral("imageType"), {0, 1}},
        {QStringLiteral("gradientType"), {0, 1}},    {QStringLiteral("verticalAlignment"), {0, 1, 2}},
        {QStringLiteral("firstMonth"), {1, 3, 5, 8, 11}}, {QStringLiteral("monthCount"), {1, 2, 4, 6, 12}},
        {QStringLiteral("yearAlignment"), {0, 1, 2}}, {QStringLiteral("monthAlignment"), {0, 1, 2}},
        {QStringLiteral("monthGap"), {0, 10, 20, 35}}, {QStringLiteral("dayGap"), {0, 10, 20, 35}},
        {QStringLiteral("year"), {2023, 2024, 2025, 2028}}, {QStringLiteral("photoRotation"), {0, 90, 180, 270}},
        {QStringLiteral("roundCornerRadius"), {0, 15, 40}},
    };
    return table;
}

// A colour packed as the model keeps it (KXPackedRGBA), opaque or half see-through.
std::int64_t packedColour(std::mt19937& random) {
    // Each channel is one of nine levels, 0 to 248 in steps of 31 (8 × 31 = 248), so every channel
    // fits in a byte.
    const std::int64_t r = pick(random, 0, 8) * 31, g = pick(random, 0, 8) * 31, b = pick(random, 0, 8) * 31;
    const std::int64_t a = pick(random, 0, 1) ? 255 : 128;
    // Blue goes in the top byte and alpha in the lowest: r = 62, g = 0, b = 31, a = 255 packs as
    // 31<<24 | 0<<16 | 62<<8 | 255.
    return (b << 24) | (g << 16) | (r << 8) | a;
}

}  // namespace

// The order is fixed: graph keys first, then fill, stroke, shadow, photo, frame, filter and text,
// each holder's keys in the order announcedKeys gives them.
std::vector<Setting> settingsOf(KXGraph& graph) {
    std::vector<Setting> settings;
    QStringList own = graph.announcedKeys();
    // removeAll does nothing when the key is not in the list.
    own.removeAll(QStringLiteral("relativeRect"));
    // The contact shadow is not stored: a project opened again shows none, whatever the page showed.
    own.removeAll(QStringLiteral("contactShadowEnabled"));
    addKeys(settings, &graph, QStringLiteral("graph"), own);
    // Each part may be absent, so both the holder and the key list are guarded; an absent part
    // adds no settings.
    addKeys(settings, graph.background(), QStringLiteral("fill"), graph.background() ? graph.background()->announcedKeys() : QStringList());
    addKeys(settings, graph.stroke(), QStringLiteral("stroke"), graph.stroke() ? graph.stroke()->announcedKeys() : QStringList());
    addKeys(settings, graph.shadow(), QStringLiteral("shadow"), graph.shadow() ? graph.shadow()->announcedKeys() : QStringList());
    // Only shapes carry a photo or a text. For any other graph the cast gives null and both
    // branches below are skipped.
    auto* shape = dynamic_cast<KXShape*>(&graph);
    if (KXPhoto* photo = shape ? shape->photo() : nullptr) {
        addKeys(settings, photo, QStringLiteral("photo"), photo->announcedKeys());
        // Only a frame of eight pieces has a scale a person sets: one without a name draws nothing, and a frame
        // of one picture is stretched over the photo.
        if (photo->frame() && !photo->frame()->name().isEmpty() && photo->frame()->style() == KXFrameStyleExpandable)
            addKeys(settings, photo->frame().get(), QStringLiteral("frame"), photo->frame()->announcedKeys());
        // Only the listed input keys are offered for each filter part, all three under the prefix
        // "filter". A part whose getter returns null is skipped by addKeys.
        if (const auto& filter = photo->variableFilter()) {
            addKeys(settings, filter->exposureFilter().get(), QStringLiteral("filter"), {QStringLiteral("inputEV")});
            addKeys(settings, filter->colorControls().get(), QStringLiteral("filter"),
                    {QStringLiteral("inputSaturation"), QStringLiteral("inputBrightness"), QStringLiteral("inputContrast")});
            addKeys(settings, filter->hueFilter().get(), QStringLiteral("filter"), {QStringLiteral("inputAngle")});
        }
    }
    if (KXShapeText* text = shape ? shape->text() : nullptr) {
        addKeys(settings, text, QStringLiteral("text"), text->announcedKeys());
        // Only an advanced text carries a fill of its own; a plain text adds just its own keys.
        if (auto* advanced = dynamic_cast<KXAdvancedText*>(text); advanced && advanced->background())
            addKeys(settings, advanced->background(), QStringLiteral("text fill"), advanced->background()->announcedKeys());
    }
    return settings;
}

// Rules are tried in order: keys handled by name, then colour keys, then the value's type. The
// first rule that matches decides, so a key such as opacity never reaches the general real-number
// step.
std::optional<kx::Value> anotherValue(const Setting& setting, std::mt19937& random) {
    const QString& key = setting.key;
    // The value is read afresh on each call, so the answer differs from what the holder holds now.
    const kx::Value current = setting.holder->valueForKey(key);
    // The reflection's strength is set only while the reflection shows (its slider is off otherwise).
    if (key == QLatin1String("reflectionAlpha") && !setting.holder->valueForKey(QStringLiteral("reflectionEnabled")).toBool())
        return std::nullopt;
    // Fonts, effects and masks alternate between two fixed choices, and any current value other
    // than the first choice becomes the first choice.
    if (key == QLatin1String("fontName"))
        return kx::Value(current.toString() == QLatin1String("DejaVu Serif") ? QStringLiteral("DejaVu Sans")
                                                                             : QStringLiteral("DejaVu Serif"));
    if (key == QLatin1String("effectName"))
        return kx::Value(current.toString() == QLatin1String("Sepia") ? QStringLiteral("Vintage") : QStringLiteral("Sepia"));
    if (key == QLatin1String("maskName")) {
        // The setting holds the full path under the bundle's resource folder, so the comparison is
        // made against the full path too.
        const QString masks = kx::Bundle::main().resourcePath() + QStringLiteral("/Mask/Circle/");
        const QString first = masks + QStringLiteral("circle_001.jpg");
        return kx::Value(current.toString() == first ? masks + QStringLiteral("circle_002.jpg") : first);
    }
    if (key == QLatin1String("cropRect")) {
        const kx::Rect c = current.toRect();
        // A side of 0.2 or less gives none, and so does NaN, because the negated comparison
        // catches it. Repeated shrinking therefore stops once a side is that small.
        if (!(c.size.width > 0.2) || !(c.size.height > 0.2))
            return std::nullopt;
        // Shrinks to 90 or 80 percent, keeping the horizontal centre and taking a third of the
        // lost height from the top. With width and height 1 and k = 0.8, x moves by 0.1, y moves
        // by about 0.067, and both sides become 0.8.
        const double k = pick(random, 0, 1) ? 0.9 : 0.8;
        return kx::Value(kx::Rect(c.origin.x + c.size.width * (1 - k) / 2, c.origin.y + c.size.height * (1 - k) / 3,
                                  c.size.width * k, c.size.height * k));
    }
    // Colour keys are matched by name before the type switch, so an integer colour is never
    // stepped like a count. Drawing again until the colour differs ends quickly, since 9 × 9 × 9 ×
    // 2 = 1458 colours are possible.
    if (key.startsWith(QLatin1String("t_color")) || key.endsWith(QLatin1String("ColorValue"))) {
        std::int64_t colour = packedColour(random);
        while (colour == current.toInteger())
            colour = packedColour(random);
        return kx::Value(colour);
    }
    switch (current.type()) {
    // Booleans flip.
    case kx::Value::Type::Bool: return kx::Value(!current.toBool());
    case kx::Value::Type::Integer: {
        // A listed integer takes one of its other listed values with equal chance: monthCount at 1
        // leaves {2, 4, 6, 12}, each with chance one in four. A current value that is not on the
        // list leaves all of them.
        const auto found = choices().find(key);
        if (found != choices().end()) {
            std::vector<std::int64_t> others;
            for (const std::int64_t v : found->second)
                if (v != current.toInteger())
                    others.push_back(v);
            if (others.empty())
                return std::nullopt;
            return kx::Value(others[std::size_t(pick(random, 0, int(others.size()) - 1))]);
        }
        // Other integers grow by 1 to 5, so they always change; no upper bound is applied.
        return kx::Value(current.toInteger() + pick(random, 1, 5));
    }
    case kx::Value::Type::Real: {
        // Values a control gives and the archive keeps alike (reals are stored in single precision).
        const auto real = [](double x) { return kx::Value(double(float(x))); };
        const double v = current.toDouble();
        // Alternates between 0.65 and 0.85. The comparison is made in float so that it matches a
        // value that was itself stored through float.
        if (key == QLatin1String("opacity") || key == QLatin1String("reflectionAlpha"))
            return real(float(v) == 0.65f ? 0.85 : 0.65);
        // A graph's angle in radians; a shadow's in whole degrees (below), as its control and its archive take it.
        if (setting.name == QLatin1String("graph angle") || key == QLatin1String("inputAngle"))
            return real(v + (pick(random, 0, 1) ? 0.35 : -0.5));
        // Lands on the other side of 1: a value above 1 becomes 0.8, and 1 or below becomes 1.3.
        if (key == QLatin1String("inputSaturation") || key == QLatin1String("inputContrast"))
            return real(v > 1 ? 0.8 : 1.3);
        // Changes sign: a positive value becomes −0.2, and zero or a negative value becomes 0.3.
        if (key == QLatin1String("inputEV") || key == QLatin1String("inputBrightness"))
            return real(v > 0 ? -0.2 : 0.3);
        // Scales multiply by 1.25 or 0.8, which changes any value other than 0.
        if (key == QLatin1String("scale") || key == QLatin1String("imageScale") || key == QLatin1String("fontScale"))
            return real(v * (pick(random, 0, 1) ? 1.25 : 0.8));
        // Widths, blurs, offsets, angles in degrees, margins: a whole step of a person's control.
        return real(std::round(v) + pick(random, 1, 4));
    }
    // Any other type gives none, for example a string whose key is not named above or a rectangle
    // other than cropRect.
    default: return std::nullopt;
    }
}

}  // namespace kxpageroads
